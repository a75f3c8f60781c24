#pragma once

// The console's geometry coprocessor as a set of global registers and the integer operations on
// them. Drawing, collision and simulation code may read and write the registers directly and do
// the same arithmetic itself; the functions here are the reference for what each operation
// computes. Rules: products are 32-bit and wrap around, sums are 32-bit, ">> 12" and ">> 2" are
// arithmetic shifts (toward minus infinity), divisions truncate toward zero.
//
// Screen slots: points 0, 1, 2 of a triangle live in slots 2, 3, 0; slot 1 is the working slot of
// the projection (and the fourth depth where one is used). A packed screen word has x in its low
// and y in its high 16 bits.

#include <cstdint>

#include "port/console_maths.h"

struct CopColour {
  int32_t red, green, blue;
};

// A colour of four 32-bit words holding byte values.
struct CopQueueColour {
  int32_t red, green, blue, code;
};

struct CopScreenOffset {
  int32_t x, y;
};

struct GeometryRegisterSet {
  Matrix rotation;
  Vector translation;
  Matrix lightMatrix;   // row k: direction of light k
  Matrix colourMatrix;  // column k: colour of light k
  CopColour ambientColour;
  CopColour fogColour;
  Vector vector[3];
  CopQueueColour inputColour;
  CopQueueColour colourQueue[3];  // single results go to entry 2
  Vector accum;                   // raw result of the last operation
  Vector interim;                 // intermediate or final vector result
  CopScreenOffset screenOffset;
  int32_t projection;
  int32_t screenX[4];
  int32_t screenY[4];
  int32_t screenZ[4];
  int32_t signedArea;
  int32_t sortDepth;
  uint32_t flags;  // no operation writes it
  int32_t spareLoaded;   // written by a load, never read
  int32_t spareStored;   // read by a store, never written
  int32_t sparePair[2];  // written by one load, read by one store
};

extern GeometryRegisterSet GeometryRegisters;

// All registers back to zero, as at program start.
void ResetGeometryRegisters();

// --- Matrix times vector -------------------------------------------------------------------------
// accum := (M x v) >> 12 (+ addend); interim := accum. The colour matrix takes vectors 0-2 or the
// input colour's red, green, blue; the rotation and light matrices vectors 0-2 or interim.
enum class CopMatrix { Rotation, Light, Colour };
enum class CopInput { Vector0, Vector1, Vector2, Interim, InputColour };
enum class CopAddend { None, Translation, Ambient, Fog };

void CopMultiply(CopMatrix matrix, CopInput input, CopAddend addend);
// accum := rotation x interim without the shift; interim := accum.
void CopMultiplyRotationInterimUnshifted();

// --- Projection ----------------------------------------------------------------------------------
// Vector 0 rotated, translated and projected into slot 1; slot 0's x and y take the point too.
void CopProjectPoint();
// Vectors 0, 1, 2 projected in turn, each copied from slot 1 into slot 2, 3 and 0.
void CopProjectTriangle();
// signedArea := twice the signed area over slots 2, 3, 0 (signed low 16 bits of each coordinate).
void CopSignedArea();
// sortDepth := largest depth of slots 2, 3, 0 (and 1 for four points) >> 2.
void CopSortDepth3();
void CopSortDepth4();

// --- Other vector operations ---------------------------------------------------------------------
// accum := squares of the signed low 16 bits of interim (>> 12, or not); interim unchanged.
void CopSquare();
void CopSquareUnshifted();
// accum := interim x (R11, R12, R13) (>> 12, or not); interim := accum.
void CopOuterProduct();
void CopOuterProductUnshifted();
void CopTranslationFromInterim();
void CopNegateRotationRow0();
void CopNegateTranslationX();

// --- Lighting ------------------------------------------------------------------------------------
// interim := clamp((lightMatrix x vector) >> 12); col := clamp((colourMatrix x input colour) >> 12)
// + ambient; modulated: out := input colour x col / 2048, capped at 128 (no lower bound); the
// result goes to accum and the colour queue (entry 2, or entries 0-2 for the triple forms).
// The colour step reads the input colour, not the light product. (The lit model drawer does its
// own lighting inline, with the colour matrix over the light intensities; it does not call these.)
void CopLight();              // vector 0, modulated, into entry 2
void CopLightTriple();        // vectors 0, 1, 2, modulated, into entries 0, 1, 2
void CopLightUnmodulated();   // vector 0, col into entry 2; interim keeps the light product
void CopLightTripleUnmodulated();
void CopColourStep();         // the modulated colour step alone, into entry 2

// --- Loads ---------------------------------------------------------------------------------------
void CopLoadVector(int index, const int16_t v[3]);  // vector 0, 1 or 2 := three int16
void CopLoadVectors(const int16_t v0[3], const int16_t v1[3], const int16_t v2[3]);
void CopLoadVectorsFromRecord(const int16_t record[12]);  // three (x, y, z, spare) groups
void CopLoadVectorsSame(const int16_t v[3]);
void CopLoadTwoVectors(const int16_t v0[3], const int16_t v1[3]);
void CopLoadTwoVectorsFromRecord(const int16_t record[8]);
void CopLoadVector0Long(const int32_t v[3]);
void CopLoadInputColour(const uint8_t colour[4]);
// Queue entries 0, 1, 2 := three colours of four bytes; then inputColour := entry 2.
void CopLoadColourQueue(const uint8_t c0[4], const uint8_t c1[4], const uint8_t c2[4]);
void CopLoadColourQueueBytes(const uint8_t bytes[12]);
void CopLoadInterim(const int32_t v[3]);
void CopLoadInterimShort(const int16_t v[3]);
void CopLoadInterimBytes(const uint8_t v[3]);
void CopLoadInterimXYBytes(const uint8_t v[2]);  // z unchanged
void CopLoadInterimColumn(const Matrix* m);      // elements 0, 3 and 6
void CopLoadScreenPoint(int slot, uint32_t packed);  // slot 2, 3 or 0; both halves zero-extended
void CopLoadScreenPoints(uint32_t p0, uint32_t p1, uint32_t p2);  // slots 2, 3, 0
void CopLoadScreenDepths3(int32_t z3, int32_t z0, int32_t z1);    // slots 3, 0, 1
void CopLoadScreenDepths4(int32_t z2, int32_t z3, int32_t z0, int32_t z1);
void CopLoadRotationRow0(int32_t r11, int32_t r12, int32_t r13);  // low 16 bits kept
void CopLoadRotationRow0Short(const int16_t row[3]);
void CopLoadMatrix(CopMatrix which, const int16_t elements[9]);
void CopLoadMatrixRow0(CopMatrix which, const int16_t row[3]);  // light or colour matrix
void CopLoadTranslation(const Transform* t);
void CopLoadTranslationLong(int32_t x, int32_t y, int32_t z);
void CopLoadAmbientColour(int32_t red, int32_t green, int32_t blue);
void CopLoadAmbientColourShifted(int32_t red, int32_t green, int32_t blue);  // each << 4
void CopLoadFogColour(int32_t red, int32_t green, int32_t blue);
void CopLoadFogColourShifted(int32_t red, int32_t green, int32_t blue);  // each << 4
void CopLoadFogColourBytes(const uint8_t rgb[3]);
void CopLoadFogColourRedGreen(const uint8_t rg[2]);
void CopLoadScreenOffset(int32_t x, int32_t y);
void CopLoadProjection(int32_t d);
void CopLoadSpareWord(int32_t a);
void CopLoadSparePair(int32_t a, int32_t b);

// --- Stores --------------------------------------------------------------------------------------
uint32_t CopPackScreenPoint(int slot);
void CopStoreScreenPoint(int slot, uint32_t* out);
void CopStoreScreenPoints(uint32_t* p0, uint32_t* p1, uint32_t* p2);  // slots 2, 3, 0
void CopStoreScreenPointsTwo(uint32_t* p0, uint32_t* p1);             // slots 2, 3
// Slots 2, 3, 0 as int16 x, y at packet bytes 8, 8 + stride, 8 + 2 stride (stride 4, 8 or 12:
// the flat, the Gouraud or flat-textured, and the Gouraud-textured triangle layouts).
void CopStoreTriangleToPacket(uint8_t* packet, int stride);
// Queue entries 0, 1, 2 as red, green, blue, code bytes at packet bytes 4, 4 + stride, 4 + 2 stride
// (stride 8 or 12); entry 0 takes inputColour's code, entries 1 and 2 their own.
void CopStoreColoursToPacket(uint8_t* packet, int stride);
void CopStoreColours(uint8_t c0[4], uint8_t c1[4], uint8_t c2[4]);
void CopStoreColour(uint8_t out[4]);  // entry 2 with inputColour's code
void CopStoreDepth(int32_t* z1);
void CopStoreDepths3(int32_t* z3, int32_t* z0, int32_t* z1);
void CopStoreDepths4(int32_t* z2, int32_t* z3, int32_t* z0, int32_t* z1);
int32_t CopDepthQuarter();  // slot 1's depth / 4, truncating
int32_t CopSortDepth();
int32_t CopSignedAreaResult();
uint32_t CopFlags();
uint32_t CopFlagsBit18();  // flags & 0x40000
void CopStoreAccum(int32_t out[3]);
void CopStoreInterim(int32_t out[3]);
void CopStoreInterimShort(int16_t out[3]);
void CopStoreInterimColumn(Matrix* m);  // elements 0, 3 and 6
void CopStoreInterimBytes(uint8_t out[3]);
void CopStoreInterimXYBytes(uint8_t out[2]);
void CopStoreInterimComponent(int component, int32_t record[3]);  // interim x, y or z alone
void CopStoreRotation(Transform* out);      // rotation and translation
void CopStoreLightMatrix(Transform* out);   // lightMatrix and ambientColour
void CopStoreColourMatrix(Transform* out);  // colourMatrix and fogColour
void CopStoreTranslation(int32_t out[3]);
void CopStoreAmbientColour(int32_t out[3]);
void CopStoreFogColour(int32_t out[3]);
void CopStoreScreenOffset(int32_t* x, int32_t* y);
int32_t CopProjection();
int32_t CopSpareWord();
void CopStoreSparePair(int32_t* a, int32_t* b);
