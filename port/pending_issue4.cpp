#include "port/pending_issue4.h"

#include <cstring>

void* vramPixels = nullptr;
void* workSpacePixels = nullptr;
void* workSpacePage2 = nullptr;

// Clears the whole description when one is given; out may be null.
int32_t LockVram(DDSURFACEDESC* out) {
  // PLACEHOLDER(LockVram)
  if (out) std::memset(out, 0, sizeof *out);
  return 0;
}

int32_t UnlockVram() {
  // PLACEHOLDER(UnlockVram)
  return 1;
}

void FlipPage(int32_t mode) {
  // PLACEHOLDER(FlipPage)
  (void)mode;
}

void ConvertPicture15ToWorkSpace(const uint16_t* pixels) {
  // PLACEHOLDER(ConvertPicture15ToWorkSpace)
  (void)pixels;
}

void BlitWorkSpaceImageBackbuffer() {
  // PLACEHOLDER(BlitWorkSpaceImageBackbuffer)
}
