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
  // A text of every kind of character drawn into a small 8-bit surface: below the font, in it
  // (digits, capitals, small letters drawn as capitals), its last glyph and past it; then a
  // number, as the debug lines show them. (Every one of the 255 characters took most of a run and
  // reaches no other branch: the glyph's bits only choose the pixels' value.)
  static uint8_t pixels[8 * 1024];
  DDSURFACEDESC d{};
  d.dwSize = sizeof d;
  d.dwWidth = 1024;
  d.dwHeight = 8;
  d.lPitch = 1024;
  d.lpSurface = pixels;
  d.ddpfPixelFormat.dwRGBBitCount = 8;
  backPitch = 1024;  // the rows of a glyph step by the back buffer's pitch
  ExDebugText(0, 0, "\x01\x1f 09:AZaz{~\x7f\x80\xff", d);
  ExDebugNumber(512, 0, -2147483647 - 1, d);
  return 0;
}
