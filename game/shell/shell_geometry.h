#pragma once

// The shell's small geometry helpers shared by drawing and simulation: rotation matrices built
// from three angles, and vectors scaled to unit length (4096, or 2^28 for 4.28 values).

#include <cstdint>

#include "port/console_maths.h"

// matrix := identity, then turned about x by angleX, about y by angleY, about z by angleZ (each
// through RotateMatrixAboutX/Y/Z, in this order); returns the matrix.
Matrix* BuildRotationMatrix(int32_t angleX, Matrix* matrix, int32_t angleY, int32_t angleZ);
// The same with the angles x, y, z taken from three int16.
Matrix* BuildRotationMatrixFromVector(const int16_t angles[3], Matrix* matrix);

// length := VectorLength(source), 1 when it is 0; each destination component := source component
// x 4096 / length (64-bit product, truncating). Returns the length. source may be destination.
uint32_t NormalizeVectorTo(const Vector* source, Vector* destination);
// The same in place.
uint32_t NormalizeVector(Vector* vector);
// The same in place with 2^28 (1.0 in 4.28) instead of 4096.
uint32_t NormalizeVectorPrecise(Vector* vector);
