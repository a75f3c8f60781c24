// The real software back-end (swraster.so) bound in place of the recording one, drawing the views'
// tables into an RGB565 picture in memory (640 x 480 unless bound to another display size), with
// a track texture in its video memory.
#pragma once
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/world/race_views.h"
#include "host/drivers/headless/headless_display.h"
#include "port/console_graphics.h"
#include "port/renderer.h"
#include "tests/support/software_backend.h"

struct SoftwarePicture {
  void* handle = nullptr;
  int width = 640, height = 480;
  std::vector<uint16_t> pixels = std::vector<uint16_t>(640 * 480, 0);
  std::vector<uint16_t> vram = std::vector<uint16_t>(size_t{4096} * 768, 0);

  bool Bind(int displayWidth = 640, int displayHeight = 480) {
    width = displayWidth, height = displayHeight;
    pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0);
    const char* dir = std::getenv("DUNEX_BIN_DIR");
    handle = dlopen((std::string(dir ? dir : ".") + "/swraster.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return false;
    if (!BindSoftwareBackEnd(handle, pixels.data(), vram.data(), width, height)) return false;
    frontEndMode = 0;
    return true;
  }
  ~SoftwarePicture() {
    rendererEntryPoints = RendererEntryPoints{};
    if (handle) dlclose(handle);
  }

  // Image words (x, y, w, h in video-memory words) through the back-end's upload.
  void Upload(int x, int y, int w, int h, const std::vector<uint16_t>& words) {
    std::vector<uint8_t> bytes(16 + 2 * words.size(), 0);
    for (size_t i = 0; i < words.size(); ++i) {
      bytes[16 + 2 * i] = static_cast<uint8_t>(words[i]);
      bytes[17 + 2 * i] = static_cast<uint8_t>(words[i] >> 8);
    }
    const int16_t rect[4] = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(w),
                             static_cast<int16_t>(h)};
    rendererEntryPoints.LoadImagePC(rect, bytes.data() + 16);
  }
  // A 4-bit texture of texels 1-15 at page 5 (320, 0) with its palette at (0, 480), the track
  // texture word layout the tests use (palette 0x7800, page 5).
  void UploadTrackTexture() {
    std::vector<uint16_t> palette(16);
    for (int i = 0; i < 16; ++i) palette[i] = static_cast<uint16_t>(0x8000 | (4 + i) | ((10 + i) << 5) | (3 << 10));
    Upload(0, 480, 16, 1, palette);
    // Checks of 8 texels in two shades, brighter toward larger u.
    std::vector<uint16_t> texels(64 * 256);
    for (int v = 0; v < 256; ++v)
      for (int u = 0; u < 256; ++u) {
        const int index = 1 + ((u >> 3) + (v >> 3)) % 2 * 7 + (u >> 5) % 8;
        texels[static_cast<size_t>(v * 64 + u / 4)] |= static_cast<uint16_t>(std::min(index, 15) << (4 * (u % 4)));
      }
    Upload(320, 0, 64, 256, texels);
  }
  // The view's table drawn in its draw environment, then the batch.
  void Draw(RaceView* view) {
    ApplyDrawEnv(&view->currentDrawBlock->drawEnv);
    DrawDepthSortTable(&view->currentDrawBlock->depthSortTable[depthSortTableLast + 1]);
    rendererEntryPoints.RenderScene();
  }
  // Written as a PNG into the folder named by DUNEX_RENDER_PICTURES, when it is set (to look at).
  void Keep(const std::string& name) const {
    const char* folder = std::getenv("DUNEX_RENDER_PICTURES");
    if (!folder) return;
    HeadlessFrame frame;
    frame.width = width, frame.height = height;
    for (uint16_t p : pixels) {
      frame.rgb.push_back(static_cast<uint8_t>((p >> 11) << 3));
      frame.rgb.push_back(static_cast<uint8_t>(((p >> 5) & 63) << 2));
      frame.rgb.push_back(static_cast<uint8_t>((p & 31) << 3));
    }
    HeadlessWritePng(std::string(folder) + "/" + name + ".png", frame);
  }
  uint16_t At(int x, int y) const {
    return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
  }
  // Share of the pixels of row y that are not black.
  double RowFilled(int y) const {
    int n = 0;
    for (int x = 0; x < width; ++x) n += At(x, y) != 0;
    return static_cast<double>(n) / width;
  }
  // The first row from the top with at least half of it drawn, or -1.
  int FirstFilledRow() const {
    for (int y = 0; y < height; ++y)
      if (RowFilled(y) >= 0.5) return y;
    return -1;
  }
};
