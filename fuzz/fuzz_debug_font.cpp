// debug.fnt, the comma-separated numbers of the debug text's 8 x 8 font, read and drawn with.
#include <cstdint>
#include <cstring>

#include "fuzz/target_support.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("debug.fnt", data, size);
  std::memset(debugFont, 0, sizeof debugFont);
  ExLoadDebugFont();
  // Every character drawn into a small 8-bit surface: 256 characters of 4 pixels, 8 rows.
  static uint8_t pixels[8 * 1024];
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwWidth = 1024;
  d.dwHeight = 8;
  d.lPitch = 1024;
  d.lpSurface = pixels;
  d.ddpfPixelFormat.dwRGBBitCount = 8;
  char text[257];
  for (int i = 0; i < 255; ++i) text[i] = static_cast<char>(i + 1);
  text[255] = 0;
  backPitch = 1024;  // the rows of a glyph step by the back buffer's pitch
  ExDebugText(0, 0, text, d);
  return 0;
}
