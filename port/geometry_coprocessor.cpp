/*
 * Carries out fixed-point vector work on one global register set: callers load registers, run an
 * operation, then store the results. Matrix elements and light factors have 12 fraction bits, so
 * 4096 stands for 1.0. Operations communicate only through the registers, so each one may destroy
 * what an earlier one left: accum, interim and screen slot 1 are overwritten most often and have
 * to be stored or copied before the next operation that writes them. Projection fills the screen
 * slots that the area, depth sorting and packet stores read, and lighting fills the colour queue
 * that the colour stores read.
 */
#include "port/geometry_coprocessor.h"

#include <algorithm>
#include <cstring>

#include "port/wrapping_arithmetic.h"

GeometryRegisterSet GeometryRegisters{};

void ResetGeometryRegisters() { GeometryRegisters = GeometryRegisterSet{}; }

namespace {

GeometryRegisterSet& G = GeometryRegisters;

// (row r of m) . (x, y, z) >> 12, products and sum wrapping at 32 bits.
int32_t RowTimes(const Matrix& m, int r, int32_t x, int32_t y, int32_t z, int shift) {
  // The shift follows the whole sum, so fractions add up before they are dropped: 2048 * 1 + 2048
  // * 1 gives 4096 >> 12 = 1, where shifting each product first would give 0.
  return WrapDot3(m.m[r][0], m.m[r][1], m.m[r][2], x, y, z) >> shift;
}

// Returns a new vector, complete before the caller assigns it, so the result may go into the
// register that supplied v.
Vector MatrixTimes(const Matrix& m, const Vector& v, int shift) {
  return {RowTimes(m, 0, v.x, v.y, v.z, shift), RowTimes(m, 1, v.x, v.y, v.z, shift),
          RowTimes(m, 2, v.x, v.y, v.z, shift)};
}

Vector AddWrapped(const Vector& a, int32_t x, int32_t y, int32_t z) {
  return {WrapAdd(a.x, x), WrapAdd(a.y, y), WrapAdd(a.z, z)};
}

// Gives a reference, so the matrix loads write through it into the live register.
Matrix& MatrixRegister(CopMatrix which) {
  switch (which) {
    case CopMatrix::Light: return G.lightMatrix;
    case CopMatrix::Colour: return G.colourMatrix;
    case CopMatrix::Rotation: break;
  }
  return G.rotation;
}

// Gives a copy, so later register writes don't disturb the operand. The input colour's code word
// is left out.
Vector InputRegister(CopInput input) {
  switch (input) {
    case CopInput::Vector1: return G.vector[1];
    case CopInput::Vector2: return G.vector[2];
    case CopInput::Interim: return G.interim;
    case CopInput::InputColour: return {G.inputColour.red, G.inputColour.green, G.inputColour.blue};
    case CopInput::Vector0: break;
  }
  return G.vector[0];
}

// Rotate, translate and project one vector into slot 1 (x, y and depth); accum keeps the view
// point. A point at or in front of the projection plane is not divided and gets depth 0.
void ProjectIntoSlot1(const Vector& v) {
  // Unlike the screen coordinates, the view point in accum is neither divided nor clamped.
  G.accum = AddWrapped(MatrixTimes(G.rotation, v, 12), G.translation.x, G.translation.y, G.translation.z);
  int32_t sx = G.accum.x;
  int32_t sy = G.accum.y;
  int32_t sz = 0;
  // The comparison is strict. With projection 256 and view point (512, 0, 1024), x becomes 256 *
  // 512 / 1024 = 128 before the offset; at depth 256 the view x and y are used as they are.
  if (G.accum.z > G.projection) {
    // With a non-negative projection the divisor is positive; DivideTruncating keeps a negative
    // projection register (never loaded by the game) from trapping on a zero depth.
    sx = DivideTruncating(WrapMul(G.projection, G.accum.x), G.accum.z);
    sy = DivideTruncating(WrapMul(G.projection, G.accum.y), G.accum.z);
    sz = G.accum.z;
  }
  // The offset is added before the clamp, so the limit holds for the final coordinate, which then
  // fits the 16 bits that the packed and packet stores keep.
  G.screenX[1] = std::clamp(WrapAdd(sx, G.screenOffset.x), -1024, 1024);
  G.screenY[1] = std::clamp(WrapAdd(sy, G.screenOffset.y), -1024, 1024);
  G.screenZ[1] = sz;
}

void CopySlot(int from, int to) {
  G.screenX[to] = G.screenX[from];
  G.screenY[to] = G.screenY[from];
  G.screenZ[to] = G.screenZ[from];
}

// Sign-extends the low half. Loaded screen points are zero-extended, so a stored -1 sits in its
// slot as 65535 and becomes -1 again here.
int32_t Low16(int32_t v) { return static_cast<int16_t>(v); }

// Screen slot of triangle point k, shared by the projection and the packet store so that both use
// the same order.
constexpr int kTriangleSlots[3] = {2, 3, 0};

// Step 1 of the lighting: interim := clamp((lightMatrix x vector) >> 12).
void LightProduct(const Vector& normal) {
  const Vector l = MatrixTimes(G.lightMatrix, normal, 12);
  // Negative products are kept down to -4096, not cut to zero.
  G.interim = {std::clamp(l.x, -4096, 4096), std::clamp(l.y, -4096, 4096), std::clamp(l.z, -4096, 4096)};
}

// Steps 2 to 5: the colour matrix over the input colour plus ambient, then (modulated) the input
// colour times it / 2048 capped at 128; the result goes to accum and queue entry `entry`.
void ColourStep(int entry, bool modulated) {
  const Vector c = MatrixTimes(G.colourMatrix, InputRegister(CopInput::InputColour), 12);
  // Ambient is added after the clamp, so the sum may pass 4096: a clamped 4096 plus ambient 1000
  // stays 5096.
  Vector col = AddWrapped({std::clamp(c.x, -4096, 4096), std::clamp(c.y, -4096, 4096), std::clamp(c.z, -4096, 4096)},
                          G.ambientColour.red, G.ambientColour.green, G.ambientColour.blue);
  if (modulated) {
    // Replaces the light product with the unmodulated colour; without modulation interim is left
    // alone.
    G.interim = col;
    // A light value of 2048 leaves the input unchanged. Input 200 with light 1024 gives 100; input
    // 255 with light 4096 gives 510, capped to 128.
    const auto modulate = [](int32_t input, int32_t light) { return std::min(WrapMul(input, light) / 2048, 128); };
    col = {modulate(G.inputColour.red, col.x), modulate(G.inputColour.green, col.y),
           modulate(G.inputColour.blue, col.z)};
  }
  G.accum = col;
  // The entry's code word is not touched, so the one loaded earlier is still there for
  // CopStoreColours.
  G.colourQueue[entry].red = col.x;
  G.colourQueue[entry].green = col.y;
  G.colourQueue[entry].blue = col.z;
}

void Light(bool triple, bool modulated) {
  // The single form runs once with k = 2, lighting vector 0 into entry 2. The triple form lights
  // vector k into entry k, leaving accum with the last colour only.
  for (int k = triple ? 0 : 2; k < 3; ++k) {
    LightProduct(G.vector[triple ? k : 0]);
    ColourStep(k, modulated);
  }
}

Vector ShortTriple(const int16_t v[3]) { return {v[0], v[1], v[2]}; }

CopQueueColour ByteColour(const uint8_t c[4]) { return {c[0], c[1], c[2], c[3]}; }

void PutInt16(uint8_t* at, int32_t value) {
  const int16_t v = static_cast<int16_t>(value);
  // Copied bytewise because a packet address need not be aligned for int16.
  std::memcpy(at, &v, 2);
}

// Keeps the low 8 bits of each channel without saturating, so 300 is stored as 44.
void PutColourBytes(uint8_t* at, const CopQueueColour& c, int32_t code) {
  at[0] = static_cast<uint8_t>(c.red);
  at[1] = static_cast<uint8_t>(c.green);
  at[2] = static_cast<uint8_t>(c.blue);
  at[3] = static_cast<uint8_t>(code);
}

void PutWords(int32_t out[3], int32_t a, int32_t b, int32_t c) {
  out[0] = a;
  out[1] = b;
  out[2] = c;
}

void PutTransform(Transform* out, const Matrix& m, int32_t x, int32_t y, int32_t z) {
  out->matrix = m;
  out->translation = {x, y, z};
}

}  // namespace

void CopMultiply(CopMatrix matrix, CopInput input, CopAddend addend) {
  Vector a = MatrixTimes(MatrixRegister(matrix), InputRegister(input), 12);
  // The addend joins after the shift, in the units of the result: a translation of 10 moves it by
  // 10.
  switch (addend) {
    case CopAddend::Translation: a = AddWrapped(a, G.translation.x, G.translation.y, G.translation.z); break;
    case CopAddend::Ambient: a = AddWrapped(a, G.ambientColour.red, G.ambientColour.green, G.ambientColour.blue); break;
    case CopAddend::Fog: a = AddWrapped(a, G.fogColour.red, G.fogColour.green, G.fogColour.blue); break;
    case CopAddend::None: break;
  }
  G.accum = a;
  G.interim = a;
}

void CopMultiplyRotationInterimUnshifted() {
  G.accum = MatrixTimes(G.rotation, G.interim, 0);
  G.interim = G.accum;
}

// Slot 0 receives no depth here. Its x and y are overwritten, so after CopProjectTriangle the
// third point must be stored before this call.
void CopProjectPoint() {
  ProjectIntoSlot1(G.vector[0]);
  G.screenX[0] = G.screenX[1];
  G.screenY[0] = G.screenY[1];
}

// Each projection reuses slot 1, so the copy must come before the next turn. Afterwards slot 1 and
// accum still describe the third point, and CopSortDepth4 gives the same as CopSortDepth3 until
// slot 1 gets another depth.
void CopProjectTriangle() {
  for (int k = 0; k < 3; ++k) {
    ProjectIntoSlot1(G.vector[k]);
    CopySlot(1, kTriangleSlots[k]);
  }
}

// Points (0, 0), (10, 0), (0, 10) give 10 * (10 - 0) = 100, twice the area of 50. Swapping two
// points flips the sign, and points on one line give 0.
void CopSignedArea() {
  const int32_t x0 = Low16(G.screenX[2]), y0 = Low16(G.screenY[2]);
  const int32_t x1 = Low16(G.screenX[3]), y1 = Low16(G.screenY[3]);
  const int32_t x2 = Low16(G.screenX[0]), y2 = Low16(G.screenY[0]);
  G.signedArea =
      WrapAdd(WrapAdd(WrapMul(x0, WrapSub(y1, y2)), WrapMul(x1, WrapSub(y2, y0))), WrapMul(x2, WrapSub(y0, y1)));
}

// Takes the farthest point, not an average: depths 100, 200 and 403 give 403 >> 2 = 100.
void CopSortDepth3() { G.sortDepth = std::max({G.screenZ[2], G.screenZ[3], G.screenZ[0]}) >> 2; }

void CopSortDepth4() { G.sortDepth = std::max({G.screenZ[2], G.screenZ[3], G.screenZ[0], G.screenZ[1]}) >> 2; }

namespace {

void Square(int shift) {
  // The largest square, 32768 * 32768 = 2^30, fits in 32 bits, so plain multiplication is enough.
  const auto sq = [shift](int32_t v) { return (Low16(v) * Low16(v)) >> shift; };
  G.accum = {sq(G.interim.x), sq(G.interim.y), sq(G.interim.z)};
}

// Uses row 0 of the rotation as a plain vector. With row (4096, 0, 0), interim (0, 0, 100) and
// shift 12 the result is (0, 100, 0). Interim is replaced only after all three components are
// computed.
void OuterProduct(int shift) {
  const int32_t r11 = G.rotation.m[0][0], r12 = G.rotation.m[0][1], r13 = G.rotation.m[0][2];
  const Vector& i = G.interim;
  G.accum = {WrapSub(WrapMul(r13, i.y), WrapMul(r12, i.z)) >> shift,
             WrapSub(WrapMul(r11, i.z), WrapMul(r13, i.x)) >> shift,
             WrapSub(WrapMul(r12, i.x), WrapMul(r11, i.y)) >> shift};
  G.interim = G.accum;
}

}  // namespace

void CopSquare() { Square(12); }
void CopSquareUnshifted() { Square(0); }
void CopOuterProduct() { OuterProduct(12); }
void CopOuterProductUnshifted() { OuterProduct(0); }

void CopTranslationFromInterim() { G.translation = G.interim; }

void CopNegateRotationRow0() {
  // -32768 has no positive int16 counterpart and stays -32768.
  for (int16_t& e : G.rotation.m[0]) e = static_cast<int16_t>(-e);
}

void CopNegateTranslationX() { G.translation.x = WrapNeg(G.translation.x); }

// The flags passed to Light are triple, then modulated.
void CopLight() { Light(false, true); }
void CopLightTriple() { Light(true, true); }
void CopLightUnmodulated() { Light(false, false); }
void CopLightTripleUnmodulated() { Light(true, false); }
// Skips the light product, but still overwrites interim with the unmodulated colour.
void CopColourStep() { ColourStep(2, true); }

// --- Loads ---------------------------------------------------------------------------------------

void CopLoadVector(int index, const int16_t v[3]) { G.vector[index] = ShortTriple(v); }

void CopLoadVectors(const int16_t v0[3], const int16_t v1[3], const int16_t v2[3]) {
  G.vector[0] = ShortTriple(v0);
  G.vector[1] = ShortTriple(v1);
  G.vector[2] = ShortTriple(v2);
}

void CopLoadVectorsFromRecord(const int16_t record[12]) { CopLoadVectors(record, record + 4, record + 8); }

void CopLoadVectorsSame(const int16_t v[3]) { CopLoadVectors(v, v, v); }

// Vector 2 keeps its old value, which a following triple operation would still use.
void CopLoadTwoVectors(const int16_t v0[3], const int16_t v1[3]) {
  G.vector[0] = ShortTriple(v0);
  G.vector[1] = ShortTriple(v1);
}

void CopLoadTwoVectorsFromRecord(const int16_t record[8]) { CopLoadTwoVectors(record, record + 4); }

// Takes full 32-bit components, where the other vector loads widen int16 values.
void CopLoadVector0Long(const int32_t v[3]) { G.vector[0] = {v[0], v[1], v[2]}; }

void CopLoadInputColour(const uint8_t colour[4]) { G.inputColour = ByteColour(colour); }

void CopLoadColourQueue(const uint8_t c0[4], const uint8_t c1[4], const uint8_t c2[4]) {
  G.colourQueue[0] = ByteColour(c0);
  G.colourQueue[1] = ByteColour(c1);
  G.colourQueue[2] = ByteColour(c2);
  // Makes the third colour the input of the next colour step, and its code the one CopStoreColours
  // writes with the first colour.
  G.inputColour = G.colourQueue[2];
}

void CopLoadColourQueueBytes(const uint8_t bytes[12]) { CopLoadColourQueue(bytes, bytes + 4, bytes + 8); }

void CopLoadInterim(const int32_t v[3]) { G.interim = {v[0], v[1], v[2]}; }
void CopLoadInterimShort(const int16_t v[3]) { G.interim = ShortTriple(v); }
void CopLoadInterimBytes(const uint8_t v[3]) { G.interim = {v[0], v[1], v[2]}; }

void CopLoadInterimXYBytes(const uint8_t v[2]) {
  G.interim.x = v[0];
  G.interim.y = v[1];
}

// Together with a CopMultiply by the rotation and CopStoreInterimColumn, this transforms one
// matrix column.
void CopLoadInterimColumn(const Matrix* m) { G.interim = {m->m[0][0], m->m[1][0], m->m[2][0]}; }

void CopLoadScreenPoint(int slot, uint32_t packed) {
  G.screenX[slot] = static_cast<int32_t>(packed & 0xFFFF);
  G.screenY[slot] = static_cast<int32_t>(packed >> 16);
}

void CopLoadScreenPoints(uint32_t p0, uint32_t p1, uint32_t p2) {
  CopLoadScreenPoint(2, p0);
  CopLoadScreenPoint(3, p1);
  CopLoadScreenPoint(0, p2);
}

void CopLoadScreenDepths3(int32_t z3, int32_t z0, int32_t z1) {
  G.screenZ[3] = z3;
  G.screenZ[0] = z0;
  G.screenZ[1] = z1;
}

void CopLoadScreenDepths4(int32_t z2, int32_t z3, int32_t z0, int32_t z1) {
  G.screenZ[2] = z2;
  CopLoadScreenDepths3(z3, z0, z1);
}

// Overwrites the live rotation, so reload row 0 after using it as an outer product operand and
// before projecting again.
void CopLoadRotationRow0(int32_t r11, int32_t r12, int32_t r13) {
  G.rotation.m[0][0] = static_cast<int16_t>(r11);
  G.rotation.m[0][1] = static_cast<int16_t>(r12);
  G.rotation.m[0][2] = static_cast<int16_t>(r13);
}

void CopLoadRotationRow0Short(const int16_t row[3]) { CopLoadRotationRow0(row[0], row[1], row[2]); }

void CopLoadMatrix(CopMatrix which, const int16_t elements[9]) {
  // The byte count comes from Matrix, so its size must stay that of nine int16 to match the source
  // array.
  std::memcpy(MatrixRegister(which).m, elements, sizeof(Matrix));
}

void CopLoadMatrixRow0(CopMatrix which, const int16_t row[3]) {
  std::memcpy(MatrixRegister(which).m[0], row, 3 * sizeof(int16_t));
}

void CopLoadTranslation(const Transform* t) { G.translation = t->translation; }
void CopLoadTranslationLong(int32_t x, int32_t y, int32_t z) { G.translation = {x, y, z}; }

void CopLoadAmbientColour(int32_t red, int32_t green, int32_t blue) { G.ambientColour = {red, green, blue}; }

void CopLoadAmbientColourShifted(int32_t red, int32_t green, int32_t blue) {
  // Scales byte colours to the light range: 128 becomes 2048, the value at which modulation leaves
  // the input unchanged.
  G.ambientColour = {WrapMul(red, 16), WrapMul(green, 16), WrapMul(blue, 16)};
}

void CopLoadFogColour(int32_t red, int32_t green, int32_t blue) { G.fogColour = {red, green, blue}; }

void CopLoadFogColourShifted(int32_t red, int32_t green, int32_t blue) {
  G.fogColour = {WrapMul(red, 16), WrapMul(green, 16), WrapMul(blue, 16)};
}

void CopLoadFogColourBytes(const uint8_t rgb[3]) { G.fogColour = {rgb[0], rgb[1], rgb[2]}; }

void CopLoadFogColourRedGreen(const uint8_t rg[2]) {
  G.fogColour.red = rg[0];
  G.fogColour.green = rg[1];
}

// Takes effect at the next projection; points already in the slots do not move.
void CopLoadScreenOffset(int32_t x, int32_t y) { G.screenOffset = {x, y}; }
void CopLoadProjection(int32_t d) { G.projection = d; }
void CopLoadSpareWord(int32_t a) { G.spareLoaded = a; }

void CopLoadSparePair(int32_t a, int32_t b) {
  G.sparePair[0] = a;
  G.sparePair[1] = b;
}

// --- Stores --------------------------------------------------------------------------------------

uint32_t CopPackScreenPoint(int slot) {
  // x is masked so that its sign bits don't spill into y: (-1, 2) packs to 0x0002FFFF. y is made
  // unsigned before the shift.
  return (static_cast<uint32_t>(G.screenX[slot]) & 0xFFFF) | (static_cast<uint32_t>(G.screenY[slot]) << 16);
}

void CopStoreScreenPoint(int slot, uint32_t* out) { *out = CopPackScreenPoint(slot); }

void CopStoreScreenPoints(uint32_t* p0, uint32_t* p1, uint32_t* p2) {
  *p0 = CopPackScreenPoint(2);
  *p1 = CopPackScreenPoint(3);
  *p2 = CopPackScreenPoint(0);
}

void CopStoreScreenPointsTwo(uint32_t* p0, uint32_t* p1) {
  *p0 = CopPackScreenPoint(2);
  *p1 = CopPackScreenPoint(3);
}

void CopStoreTriangleToPacket(uint8_t* packet, int stride) {
  for (int k = 0; k < 3; ++k) {
    uint8_t* at = packet + 8 + k * stride;
    PutInt16(at, G.screenX[kTriangleSlots[k]]);
    PutInt16(at + 2, G.screenY[kTriangleSlots[k]]);
  }
}

void CopStoreColoursToPacket(uint8_t* packet, int stride) {
  // Each colour lies four bytes before its point's coordinates: with stride 8 the colours are at
  // 4, 12, 20 and the points at 8, 16, 24.
  CopStoreColours(packet + 4, packet + 4 + stride, packet + 4 + 2 * stride);
}

void CopStoreColours(uint8_t c0[4], uint8_t c1[4], uint8_t c2[4]) {
  PutColourBytes(c0, G.colourQueue[0], G.inputColour.code);
  PutColourBytes(c1, G.colourQueue[1], G.colourQueue[1].code);
  PutColourBytes(c2, G.colourQueue[2], G.colourQueue[2].code);
}

void CopStoreColour(uint8_t out[4]) { PutColourBytes(out, G.colourQueue[2], G.inputColour.code); }

void CopStoreDepth(int32_t* z1) { *z1 = G.screenZ[1]; }

void CopStoreDepths3(int32_t* z3, int32_t* z0, int32_t* z1) {
  *z3 = G.screenZ[3];
  *z0 = G.screenZ[0];
  *z1 = G.screenZ[1];
}

void CopStoreDepths4(int32_t* z2, int32_t* z3, int32_t* z0, int32_t* z1) {
  *z2 = G.screenZ[2];
  CopStoreDepths3(z3, z0, z1);
}

// Division rounds toward zero, unlike the shift in the sort depths: -3 / 4 is 0, while -3 >> 2 is
// -1.
int32_t CopDepthQuarter() { return G.screenZ[1] / 4; }
int32_t CopSortDepth() { return G.sortDepth; }
int32_t CopSignedAreaResult() { return G.signedArea; }
uint32_t CopFlags() { return G.flags; }
// The bit stays in place, so the result is 0 or 0x40000, not 0 or 1.
uint32_t CopFlagsBit18() { return G.flags & 0x40000; }

void CopStoreAccum(int32_t out[3]) { PutWords(out, G.accum.x, G.accum.y, G.accum.z); }

void CopStoreInterim(int32_t out[3]) { PutWords(out, G.interim.x, G.interim.y, G.interim.z); }

void CopStoreInterimShort(int16_t out[3]) {
  // Keeps the low 16 bits without saturating: 70000 is stored as 4464.
  out[0] = static_cast<int16_t>(G.interim.x);
  out[1] = static_cast<int16_t>(G.interim.y);
  out[2] = static_cast<int16_t>(G.interim.z);
}

void CopStoreInterimColumn(Matrix* m) {
  m->m[0][0] = static_cast<int16_t>(G.interim.x);
  m->m[1][0] = static_cast<int16_t>(G.interim.y);
  m->m[2][0] = static_cast<int16_t>(G.interim.z);
}

void CopStoreInterimBytes(uint8_t out[3]) {
  out[0] = static_cast<uint8_t>(G.interim.x);
  out[1] = static_cast<uint8_t>(G.interim.y);
  out[2] = static_cast<uint8_t>(G.interim.z);
}

void CopStoreInterimXYBytes(uint8_t out[2]) {
  out[0] = static_cast<uint8_t>(G.interim.x);
  out[1] = static_cast<uint8_t>(G.interim.y);
}

// `component` must be 0 to 2, since it indexes both arrays; the other two words of the record stay
// as they are.
void CopStoreInterimComponent(int component, int32_t record[3]) {
  const int32_t values[3] = {G.interim.x, G.interim.y, G.interim.z};
  record[component] = values[component];
}

void CopStoreRotation(Transform* out) {
  PutTransform(out, G.rotation, G.translation.x, G.translation.y, G.translation.z);
}

// The ambient colour travels in the translation field. Restoring both takes CopLoadMatrix and
// CopLoadAmbientColour, as CopLoadTranslation would put it in the translation register.
void CopStoreLightMatrix(Transform* out) {
  PutTransform(out, G.lightMatrix, G.ambientColour.red, G.ambientColour.green, G.ambientColour.blue);
}

void CopStoreColourMatrix(Transform* out) {
  PutTransform(out, G.colourMatrix, G.fogColour.red, G.fogColour.green, G.fogColour.blue);
}

void CopStoreTranslation(int32_t out[3]) { PutWords(out, G.translation.x, G.translation.y, G.translation.z); }

void CopStoreAmbientColour(int32_t out[3]) {
  PutWords(out, G.ambientColour.red, G.ambientColour.green, G.ambientColour.blue);
}

void CopStoreFogColour(int32_t out[3]) { PutWords(out, G.fogColour.red, G.fogColour.green, G.fogColour.blue); }

void CopStoreScreenOffset(int32_t* x, int32_t* y) {
  *x = G.screenOffset.x;
  *y = G.screenOffset.y;
}

int32_t CopProjection() { return G.projection; }
int32_t CopSpareWord() { return G.spareStored; }

void CopStoreSparePair(int32_t* a, int32_t* b) {
  *a = G.sparePair[0];
  *b = G.sparePair[1];
}
