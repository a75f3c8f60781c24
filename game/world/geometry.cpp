/*
 * Builds rotation matrices from angles, scales vectors to a fixed length, and handles projected
 * points. The normalising functions differ only in the unit and destination they pass to
 * ScaleToLength.
 */
#include "game/world/geometry.h"

#include "game/world/fixed_point.h"
#include "game/world/race_views.h"

Matrix* BuildRotationMatrix(int32_t angleX, Matrix* matrix, int32_t angleY, int32_t angleZ) {
  *matrix = Matrix{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
  // Rotations do not commute, so changing this order changes the result for the same angles.
  RotateMatrixAboutX(angleX, matrix);
  RotateMatrixAboutY(angleY, matrix);
  RotateMatrixAboutZ(angleZ, matrix);
  return matrix;
}

Matrix* BuildRotationMatrixFromVector(const int16_t angles[3], Matrix* matrix) {
  return BuildRotationMatrix(angles[0], matrix, angles[1], angles[2]);
}

namespace {

uint32_t ScaleToLength(const Vector* source, Vector* destination, int64_t unit) {
  uint32_t length = VectorLength(source);
  // A zero vector stays zero and reports length 1. Otherwise quotients truncate: (3, 0, 4) at unit
  // 4096 gives (2457, 0, 3276).
  if (length == 0) length = 1;
  const auto scale = [&](int32_t c) { return static_cast<int32_t>(c * unit / int64_t{length}); };
  const Vector scaled{scale(source->x), scale(source->y), scale(source->z)};
  *destination = scaled;
  return length;
}

}  // namespace

uint32_t NormalizeVectorTo(const Vector* source, Vector* destination) {
  return ScaleToLength(source, destination, 4096);
}

uint32_t NormalizeVector(Vector* vector) { return ScaleToLength(vector, vector, 4096); }

uint32_t NormalizeVectorPrecise(Vector* vector) { return ScaleToLength(vector, vector, int64_t{1} << 28); }

int32_t IsQuadOnScreen(uint32_t p0, uint32_t p1, uint32_t p2, uint32_t p3) {
  const uint32_t points[4] = {p0, p1, p2, p3};
  int32_t width = screenWidthLimit >> 16, height = screenHeightLimit >> 16;
  bool left = true, above = true, right = true, below = true;
  for (uint32_t p : points) {
    int32_t x = static_cast<int16_t>(p & 0xFFFF), y = static_cast<int16_t>(p >> 16);
    left = left && x < 0;
    above = above && y < 0;
    right = right && x >= width;
    below = below && y >= height;
  }
  // Rejects only a quad whose four corners all lie beyond the same edge, so one passing diagonally
  // outside a screen corner can still return 1.
  return left || above || right || below ? 0 : 1;
}

void TransposeMatrix(const Matrix* source, Matrix* destination) {
  Matrix t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.m[r][c] = source->m[c][r];
  *destination = t;
}

void DivideVectorByW(int32_t vector[4]) {
  int64_t w = vector[3];
  // A zero w leaves the vector undivided. Otherwise (10, -7, 4) with w = 2 becomes (5, -3, 2), and
  // w itself stays.
  if (w == 0) return;
  for (int i = 0; i < 3; ++i) vector[i] = static_cast<int32_t>(static_cast<int64_t>(vector[i]) / w);
}
