// The picture decoder on any byte stream, then the decoded picture put where the game puts it,
// through the software back-end's upload into video memory. The first byte of the input picks
// the use (bits 0-1):
//   0  a loading picture: decoded into a 640 x 480 picture and uploaded at the top left of video
//      memory, as for the Direct3D renderer (320 x 256 of it: its first rows)
//   1  a menu picture (as the slot screen's background): decoded and uploaded in a rectangle the
//      other bits give
//   2  a console-style image file (the warning screen): decoded, then read as an image file with
//      its colour table and uploaded
//   3  the decoder alone, into an output of a size taken from the input (the small outputs find
//      the overruns)
// After an upload the back-end brings its texture pages up to date, as before the next drawing.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/target_support.h"
#include "game/frontend/console_front_end.h"
#include "game/frontend/picture.h"
#include "port/console_graphics.h"
#include "port/renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool bound = FuzzUseSoftwareBackEnd();
  if (!bound) __builtin_trap();
  frontEndMode = 0;
  activeRenderer = RENDERER_SOFTWARE;
  const uint8_t choice = FuzzSelector(data, size);
  std::vector<uint8_t> copy(data, data + size);  // exactly the input: a read past it is seen
  switch (choice & 3) {
    case 0: {
      static std::vector<uint8_t> picture(640 * 480 * 2);
      const int32_t n = DecompressPicture(copy.data(), copy.size(), picture.data(), picture.size());
      if (n < 0) return 0;
      // The rows the picture reaches, at most 16 (the rest would be the last run's picture again,
      // and every row takes the upload's same branches: uploading it whole was most of a run).
      const int16_t rect[4] = {0, 0, 320, static_cast<int16_t>(std::min(16, n / 640 + 1))};
      UploadImage(rect, picture.data());
      break;
    }
    case 1: {
      // Small rectangles (the upload's cost grows with the size, its branches do not), inside
      // video memory or across its edge (refused).
      const ConsoleRect rect{static_cast<int16_t>((choice >> 2 & 3) * 320), static_cast<int16_t>((choice >> 4 & 1) * 500),
                             static_cast<int16_t>(choice & 0x20 ? 32 : 8), static_cast<int16_t>(choice & 0x40 ? 16 : 4)};
      if (!ShowMenuPicture(rect, copy.data(), copy.size())) return 0;
      break;
    }
    case 2:
      if (!ShowTimPicture(copy.data(), copy.size())) return 0;
      break;
    case 3: {
      std::vector<uint8_t> out((choice * 37u) % 4096);
      DecompressPicture(copy.data(), copy.size(), out.data(), out.size());
      return 0;
    }
  }
  rendererEntryPoints.LoadTextures();
  return 0;
}
