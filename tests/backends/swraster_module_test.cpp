// swraster.so loaded by name and bound by its exports, as the game binds a back-end, drawing a
// frame of packets into a 640 x 480 RGB565 back buffer; the picture is compared with a reference
// image painted from the same scene description.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "backends/common/backend_interface.h"
#include "tests/backends/sw_fixture.h"

namespace {

struct Module {
  void* handle = nullptr;
  RendererEntryPoints ep{};
  CalcShiftsFn calcShifts = nullptr;
  Module() {
    const char* dir = std::getenv("DUNEX_BIN_DIR");
    const std::string path = std::string(dir != nullptr ? dir : ".") + "/swraster.so";
    handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;
    void** slots = reinterpret_cast<void**>(&ep);
    for (int i = 0; i < 24; ++i) slots[i] = dlsym(handle, RENDERER_COMMON_EXPORTS[i]);
    calcShifts = reinterpret_cast<CalcShiftsFn>(dlsym(handle, "CalcShifts"));
  }
  ~Module() {
    if (handle != nullptr) dlclose(handle);
  }
};

uint16_t Pixel565(int r, int g, int b) { return uint16_t((r << 11) | (g << 6) | b); }
uint16_t Half(uint16_t s, uint16_t d) { return uint16_t(((s & 0xE79C) >> 1) + ((d >> 1) & (0xE79C >> 1))); }

// The scene: axis-aligned shapes in console pixels, each drawn within a draw window.
enum class Kind { Tile, Flat4, Textured, SemiTextured, Line };
struct Shape {
  Kind kind;
  int x, y, w, h;  // a line: from (x, y) to (x + w, y)
  int r, g, b;     // packet colour (Tile, Flat4, Line)
};
struct View {
  int clipX, clipY, clipW, clipH;
  std::vector<Shape> shapes;
};

// The texture: page 0 all texel 1, colour-table row 3 slot 1 = this console colour.
constexpr int TEX_R = 20, TEX_G = 25, TEX_B = 6;

// The reference: every shape painted as the rectangle it covers, with the fill rule's far edges
// left out, clipped to its window, scaled by 2 and 1.875.
std::vector<uint16_t> PaintReference(const std::vector<View>& views) {
  std::vector<uint16_t> img(640 * 480, 0);
  auto level = [](int c) { return std::min(2 * c, 255) >> 3; };
  for (const View& view : views) {
    const int offY = view.clipY > 255 ? view.clipY - 256 : view.clipY;
    const int left = view.clipX, top = offY, right = left + view.clipW, bottom = top + view.clipH;
    for (const Shape& s : view.shapes) {
      if (s.kind == Kind::Line) {
        const int y = int((s.y + offY) * 1.875f);
        for (int x = int((s.x + left) * 2.0f); x < int((s.x + s.w + left) * 2.0f); ++x)
          img[size_t(y * 640 + x)] = Pixel565(s.r >> 3, s.g >> 3, s.b >> 3);
        continue;
      }
      const int x0 = std::max(s.x + left, left), x1 = std::min(s.x + s.w + left, right);
      const int y0 = std::max(s.y + top, top), y1 = std::min(s.y + s.h + top, bottom);
      for (int y = int(y0 * 1.875f); y < int(y1 * 1.875f); ++y) {
        for (int x = int(x0 * 2.0f); x < int(x1 * 2.0f); ++x) {
          uint16_t& p = img[size_t(y * 640 + x)];
          const uint16_t tex = Pixel565(TEX_R, TEX_G, TEX_B);
          switch (s.kind) {
            case Kind::Tile:
            case Kind::Flat4: p = Pixel565(level(s.r) | 1, level(s.g) | 1, level(s.b) | 1); break;
            case Kind::Textured: p = tex; break;
            case Kind::SemiTextured: p = Half(tex, p); break;
            case Kind::Line: break;
          }
        }
      }
    }
  }
  return img;
}

void DrawScene(const RendererEntryPoints& ep, const std::vector<View>& views) {
  for (const View& view : views) {
    const auto env = DrawEnvBytes(view.clipX, view.clipY, view.clipW, view.clipH);
    ep.PutDrawEnv(env.data());
    ep.LoadTextures();
    for (const Shape& s : view.shapes) {
      switch (s.kind) {
        case Kind::Tile: {
          auto t = TilePacket(s.x, s.y, s.w, s.h, uint8_t(s.r), uint8_t(s.g), uint8_t(s.b));
          ep.DrawTile(t.data(), 0);
          break;
        }
        case Kind::Flat4: {
          PacketBuilder p(LAYOUT_FLAT4, 0x28, uint8_t(s.r), uint8_t(s.g), uint8_t(s.b));
          p.xy(0, s.x, s.y).xy(1, s.x + s.w, s.y).xy(2, s.x, s.y + s.h).xy(3, s.x + s.w, s.y + s.h);
          ep.DrawFlat4(p.data(), 0);
          break;
        }
        case Kind::Textured:
        case Kind::SemiTextured: {
          PacketBuilder p(LAYOUT_GOURAUD_TEXTURE4, s.kind == Kind::Textured ? 0x3C : 0x3E);
          p.xy(0, s.x, s.y).xy(1, s.x + s.w, s.y).xy(2, s.x, s.y + s.h).xy(3, s.x + s.w, s.y + s.h);
          p.uv(0, 0, 0).uv(1, 100, 0).uv(2, 0, 100).uv(3, 100, 100);
          for (int k = 1; k < 4; ++k) p.rgb(k, 128, 128, 128);
          p.tpage(PageWord(5, 0, 1)).palette(uint16_t(3 << 6));
          ep.DrawGouraudTexture4(p.data(), 0);
          break;
        }
        case Kind::Line: {
          PacketBuilder p(LAYOUT_LINE_FLAT2, 0x40, uint8_t(s.r), uint8_t(s.g), uint8_t(s.b));
          p.xy(0, s.x, s.y).xy(1, s.x + s.w, s.y);
          ep.DrawLineFlat2(p.data(), 0);
          break;
        }
      }
    }
  }
  ep.RenderScene();
}

}  // namespace

TEST(SwrasterModule, ExportsEveryEntryPoint) {
  Module m;
  ASSERT_NE(m.handle, nullptr) << dlerror();
  const void* const* slots = reinterpret_cast<const void* const*>(&m.ep);
  for (int i = 0; i < 24; ++i) EXPECT_NE(slots[i], nullptr) << RENDERER_COMMON_EXPORTS[i];
  EXPECT_NE(m.calcShifts, nullptr);
  // No extra exports of the hardware kinds.
  EXPECT_EQ(dlsym(m.handle, "fxInit"), nullptr);
  EXPECT_EQ(dlsym(m.handle, "D3DBlitScreen"), nullptr);
}

// The plain span variant (the game's) and the MMX one draw the same frame: its textured polygons
// sample one texel and its shades are flat. So do one drawing thread, three, and one per core
// (the setting unset).
// Parameters: span variant, drawing threads (0: the setting unset).
class SwrasterModuleFrame : public ::testing::TestWithParam<std::tuple<int32_t, int>> {};
INSTANTIATE_TEST_SUITE_P(SpanVariantsAndThreads, SwrasterModuleFrame,
                         ::testing::Combine(::testing::Values(0, 1), ::testing::Values(1, 3, 0)));

TEST_P(SwrasterModuleFrame, MatchesTheReferencePicture) {
  const auto [variant, threads] = GetParam();
  if (threads > 0) ::setenv("DUNEX_RASTER_THREADS", std::to_string(threads).c_str(), 1);
  else ::unsetenv("DUNEX_RASTER_THREADS");
  Module m;
  ASSERT_NE(m.handle, nullptr) << dlerror();
  const RendererEntryPoints& ep = m.ep;
  TestTarget back(640, 480);
  TestVram vram;
  ep.InitVariables(vram.words.data(), nullptr, nullptr, back.desc(), nullptr, nullptr, nullptr, variant);
  ep.InitSurfaces(vram.desc());
  ep.InitGouraud(1, 1);
  // A colour table and a 4-bit image filling page 0 with texel 1.
  std::vector<uint16_t> table(16, uint16_t(TEX_R | (TEX_G << 5) | (TEX_B << 10)));
  const ImageData clut(table);
  const int16_t clutRect[4] = {0, 3, 16, 1};
  EXPECT_EQ(ep.LoadImagePC(clutRect, clut.data()), 0);
  const ImageData texels(std::vector<uint16_t>(64 * 256, 0));
  const int16_t pageRect[4] = {320, 0, 64, 256};
  EXPECT_EQ(ep.LoadImagePC(pageRect, texels.data()), 0);

  const std::vector<View> views = {
      {0, 0, 320, 128,
       {
           {Kind::Tile, 0, 0, 320, 256, 0, 0, 40},         // background, clipped by the window
           {Kind::Flat4, 20, 10, 120, 60, 200, 30, 10},   // red
           {Kind::Textured, 100, 40, 90, 70, 0, 0, 0},    // crosses the window's bottom
           {Kind::SemiTextured, 60, 30, 100, 40, 0, 0, 0},
           {Kind::Line, 10, 100, 250, 0, 255, 255, 255},
       }},
      {0, 384, 320, 128,  // the second display buffer's lower half: offset y 128
       {
           {Kind::Tile, 0, 0, 320, 128, 60, 60, 60},
           {Kind::Textured, 200, 20, 60, 50, 0, 0, 0},
           {Kind::SemiTextured, 230, 40, 120, 60, 0, 0, 0},  // crosses the window's right side
           {Kind::Tile, 40, 30, 30, 20, 0, 0, 0},            // black, as the components make it
       }},
  };
  DrawScene(ep, views);
  const std::vector<uint16_t> reference = PaintReference(views);
  int mismatches = 0, first = -1;
  for (size_t i = 0; i < reference.size(); ++i)
    if (reference[i] != back.pixels[i]) {
      if (first < 0) first = int(i);
      ++mismatches;
    }
  EXPECT_EQ(mismatches, 0) << "first at (" << first % 640 << ", " << first / 640 << "): got " << std::hex
                           << (first >= 0 ? back.pixels[size_t(first)] : 0) << " expected "
                           << (first >= 0 ? reference[size_t(first)] : 0);
}
