// Frames of the headless display: the screen surface converted to RGB and written as PNG.
#include <png.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/ddraw/display_state.h"
#include "host/drivers/headless/headless_display.h"
#include "host/win/driver.h"
#include "host/win/frame_times.h"
#include "host/win/input_script.h"
#include "host/win/settings.h"

namespace {
// Scales the bits under the mask to 0..255, rounding to the nearest value. With mask 0xF800 the
// shift is 11 and max is 31, so a channel value of 16 gives (16 * 255 + 15) / 31 = 132. An empty
// mask returns early, which also keeps max from being 0 in the division.
uint8_t Channel(uint32_t pixel, DWORD mask) {
  if (!mask) return 0;
  uint32_t max = mask >> MaskShift(mask);
  uint32_t value = (pixel & mask) >> MaskShift(mask);
  return static_cast<uint8_t>((value * 255 + max / 2) / max);
}

// Clips the area to the surface, then writes tightly packed RGB rows from the top down. When
// clipping leaves nothing it returns false before the frame is touched, so the caller keeps what
// it had.
bool Convert(const HostSurfaceView& s, RECT area, HeadlessFrame* frame) {
  RECT bounds{0, 0, s.Width(), s.Height()};
  area = RECT{std::max(area.left, bounds.left), std::max(area.top, bounds.top), std::min(area.right, bounds.right),
              std::min(area.bottom, bounds.bottom)};
  if (area.left >= area.right || area.top >= area.bottom) return false;
  const DDPIXELFORMAT& f = s.Format();
  const int bytes = static_cast<int>(f.dwRGBBitCount / 8);
  frame->width = area.right - area.left;
  frame->height = area.bottom - area.top;
  frame->rgb.assign(static_cast<size_t>(frame->width) * frame->height * 3, 0);
  const PALETTEENTRY* palette = s.PaletteEntries();
  uint8_t* out = frame->rgb.data();
  for (LONG y = area.top; y < area.bottom; ++y) {
    // Rows are stepped by the pitch and not by the width, because a row may carry padding after
    // its last pixel.
    const uint8_t* p = s.Pixels() + static_cast<ptrdiff_t>(y) * s.Pitch() + static_cast<ptrdiff_t>(area.left) * bytes;
    for (LONG x = area.left; x < area.right; ++x, p += bytes, out += 3) {
      // Cleared for each pixel, because a 24-bit pixel fills only three of the four bytes.
      uint32_t v = 0;
      std::memcpy(&v, p, static_cast<size_t>(bytes));
      if (bytes == 1) {
        // Without a palette an 8-bit screen shows its indices as grey.
        PALETTEENTRY e = palette ? palette[v] : PALETTEENTRY{static_cast<BYTE>(v), static_cast<BYTE>(v), static_cast<BYTE>(v), 0};
        out[0] = e.peRed;
        out[1] = e.peGreen;
        out[2] = e.peBlue;
      } else {
        out[0] = Channel(v, f.dwRBitMask);
        out[1] = Channel(v, f.dwGBitMask);
        out[2] = Channel(v, f.dwBBitMask);
      }
    }
  }
  return true;
}

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

// Packs the pixel as 0xRRGGBB. A point outside the frame gives 0, which looks the same as black.
// At width 4 the pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
uint32_t HeadlessFrame::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width || y >= height) return 0;
  const uint8_t* p = &rgb[(static_cast<size_t>(y) * width + x) * 3];
  return static_cast<uint32_t>(p[0]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[2];
}

// Crops the screen to the last presented area; before the first present there is no such area, so
// it fails.
bool HeadlessGetFrame(HeadlessFrame* frame) {
  const HostSurfaceView* s = HostScreenSurface();
  if (!frame || !s || HostDisplay().presentCount == 0) return false;
  return Convert(*s, HostDisplay().lastPresent, frame);
}

bool HeadlessGetScreen(HeadlessFrame* frame) {
  const HostSurfaceView* s = HostScreenSurface();
  if (!frame || !s) return false;
  return Convert(*s, RECT{0, 0, s->Width(), s->Height()}, frame);
}

bool HeadlessWritePng(const std::string& path, const HeadlessFrame& frame) {
  // The size check keeps the row pointers below inside the buffer. It comes before the open, so an
  // unusable frame does not truncate a file that is already there.
  if (frame.width <= 0 || frame.height <= 0 || frame.rgb.size() != static_cast<size_t>(frame.width) * frame.height * 3)
    return false;
  std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero, so a
  // failure in the calls below ends here. The file's owner closes it on return.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, static_cast<png_uint_32>(frame.width), static_cast<png_uint_32>(frame.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y)
    png_write_row(png, const_cast<png_bytep>(&frame.rgb[static_cast<size_t>(y) * frame.width * 3]));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

bool HeadlessReadPng(const std::string& path, HeadlessFrame* frame) {
  if (!frame) return false;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Must be set before PNG_IMAGE_SIZE, which takes the bytes per pixel from it.
  image.format = PNG_FORMAT_RGB;
  // The size comes from the file, so it is bounded before memory is taken for it: 16384 x 16384
  // pixels already need 805306368 bytes.
  if (image.width == 0 || image.height == 0 || image.width > 16384 || image.height > 16384) {
    png_image_free(&image);
    return false;
  }
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  // The caller's frame changes only after a complete read.
  frame->width = static_cast<int>(image.width);
  frame->height = static_cast<int>(image.height);
  frame->rgb = std::move(rgb);
  return true;
}

bool HeadlessSaveFrame(const std::string& path) {
  HeadlessFrame frame;
  return HeadlessGetFrame(&frame) && HeadlessWritePng(path, frame);
}

uint64_t HeadlessPresentCount() { return HostDisplay().presentCount; }

void HeadlessLoseSurfaces() { HostLoseSurfaces(); }

void HostNotePresent(const RECT& area) {
  HostDisplayState& s = HostDisplay();
  // Count and area are stored first, because HeadlessSaveFrame below reads both through
  // HeadlessGetFrame.
  ++s.presentCount;
  s.lastPresent = area;
  if (HostActiveDriver().present) HostActiveDriver().present(area);
  HostFrameTimesPresent(s.presentCount, static_cast<int>(area.right - area.left),
                        static_cast<int>(area.bottom - area.top));
  const std::string snap =
      HostInputScriptPoll(static_cast<int>(area.right - area.left), static_cast<int>(area.bottom - area.top));
  if (!snap.empty() && !HeadlessSaveFrame(snap)) std::fprintf(stderr, "display: cannot write %s\n", snap.c_str());
  std::string every = HostSetting("DUNEX_CAPTURE_EVERY");
  if (every.empty()) return;
  char* end = nullptr;
  unsigned long n = std::strtoul(every.c_str(), &end, 10);
  // Zero cannot be used as the divisor below, and a number with text after it, such as "10x", is
  // refused; both leave periodic capture off.
  if (n == 0 || *end != 0) return;
  // A step of the script said since the last present: this picture is its first.
  const std::vector<std::string> steps = HostInputScriptTakeSaid();
  // With n = 30, presents 30 and 60 are captured, and present 47 as well if a step was said before
  // it.
  if (s.presentCount % n != 0 && steps.empty()) return;
  char name[32];
  std::snprintf(name, sizeof name, "/frame%06llu.png", static_cast<unsigned long long>(s.presentCount));
  std::string folder = HostSetting("DUNEX_CAPTURE_FOLDER", "captures");
  // The folder is made on the first capture (its parent must exist).
  ::mkdir(folder.c_str(), 0755);
  if (!HeadlessSaveFrame(folder + name)) std::fprintf(stderr, "display: cannot write %s%s\n", folder.c_str(), name);
  if (steps.empty()) return;
  if (std::FILE* file = std::fopen((folder + "/steps.txt").c_str(), "a")) {
    // A step becomes a line such as "47 text", which ties it to frame000047.png; append mode keeps
    // earlier lines.
    for (const std::string& step : steps)
      std::fprintf(file, "%llu %s\n", static_cast<unsigned long long>(s.presentCount), step.c_str());
    std::fclose(file);
  }
}
