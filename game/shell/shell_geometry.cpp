/*
 * Builds rotation matrices from three angles and scales vectors to a fixed length. The normalizing
 * calls differ only in the unit and destination they hand to ScaleToLength.
 */
#include "game/shell/shell_geometry.h"

#include "game/sim/fixed_point.h"

Matrix* BuildRotationMatrix(int32_t angleX, Matrix* matrix, int32_t angleY, int32_t angleZ) {
  *matrix = Matrix{{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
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
  if (length == 0) length = 1;
  const auto scale = [&](int32_t c) { return static_cast<int32_t>(c * unit / int64_t{length}); };
  // All three components are worked out before the store, which is what allows scaling in place.
  // With unit 4096, (3, 0, 4) has length 5 and becomes (2457, 0, 3276). A zero vector stays zero
  // and returns 1.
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
