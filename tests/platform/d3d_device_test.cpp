// Direct3D device choice (scoring, ordering, texture format), the render mode and the page-texture
// cache, on device records built here and on the machine profile's devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/d3d/d3d_devices.h"
#include "host/gl/gl_layer.h"
#include "host/win/faults.h"
#include "platform/d3d_device.h"
#include "platform/memory_blocks.h"
#include "tests/support/game_devices.h"
#include "tests/support/temp_folder.h"

namespace {

// Fields not passed in stay zero. The channel masks matter as much as the flags, since the tests
// tell formats apart by their alpha mask.
DDPIXELFORMAT Pf(DWORD flags, DWORD bits, DWORD r, DWORD g, DWORD b, DWORD a) {
  DDPIXELFORMAT f{};
  f.dwSize = sizeof f;
  f.dwFlags = flags;
  f.dwRGBBitCount = bits;
  f.dwRBitMask = r;
  f.dwGBitMask = g;
  f.dwBBitMask = b;
  f.dwRGBAlphaBitMask = a;
  return f;
}
const DDPIXELFORMAT kPal8 = Pf(DDPF_PALETTEINDEXED8 | DDPF_RGB, 8, 0, 0, 0, 0);
const DDPIXELFORMAT kRgb8 = Pf(DDPF_RGB, 8, 0xE0, 0x1C, 0x03, 0);
const DDPIXELFORMAT k565 = Pf(DDPF_RGB, 16, 0xF800, 0x07E0, 0x001F, 0);
const DDPIXELFORMAT k555 = Pf(DDPF_RGB, 16, 0x7C00, 0x03E0, 0x001F, 0);
const DDPIXELFORMAT k1555 = Pf(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0x8000);
const DDPIXELFORMAT k4444 = Pf(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x0F00, 0x00F0, 0x000F, 0xF000);

// A device record as the enumeration makes it, from the profile's feature words and formats.
ExD3DDevice* MakeDevice(const std::vector<std::string>& features, const std::vector<DDPIXELFORMAT>& formats,
                        ExDriver* driver = nullptr) {
  // The record, its strings and its format nodes all come from ExAlloc, because
  // ExFreeDriverDevices releases them later; stack or new memory must not be put in their place.
  auto* d = static_cast<ExD3DDevice*>(ExAlloc(sizeof(ExD3DDevice)));
  std::memset(d, 0, sizeof *d);
  d->description = static_cast<char*>(ExAlloc(2));
  d->name = static_cast<char*>(ExAlloc(2));
  d->description[0] = d->name[0] = 0;
  d->driver = driver;
  HostD3DDescribeDevice(HostDevice3D{"d", "n", features}, &d->hardware, &d->emulation);
  // Appending through a tail pointer keeps the formats in the order given, which the pruning and
  // choice tests rely on.
  ExTextureFormat** tail = &d->formats;
  for (const DDPIXELFORMAT& f : formats) {
    auto* r = static_cast<ExTextureFormat*>(ExAlloc(sizeof(ExTextureFormat)));
    r->format = f;
    r->next = nullptr;
    *tail = r;
    tail = &r->next;
  }
  return d;
}

// Frees one device by making it the only entry of a temporary driver's list. Its next pointer is
// cleared first, so that the release cannot run on into other devices.
void FreeDevice(ExD3DDevice* d) {
  ExDriver driver{};
  driver.devices = d;
  d->next = nullptr;
  ExFreeDriverDevices(&driver);
}

TEST(D3DDeviceScoring, EachMissingFeatureCostsWhatItsMaskSays) {
  struct Case {
    std::vector<std::string> features;
    std::vector<DDPIXELFORMAT> formats;
    uint32_t preferred;
    int score;
    bool rejected;
    // Changes the hardware description after the record is built, for limits that no feature word
    // expresses.
    void (*adjust)(D3DDEVICEDESC&);
  };
  const std::vector<DDPIXELFORMAT> both = {k565, k1555};
  // A missing feature has a base cost, and more if it is preferred: "nofilter" costs 1, or 3 when
  // the preferred mask has 0x100. Costs add up, so "emulation" (99) with "nodevcaps" (3) gives
  // 102. The rejected flag is separate from the score, as 100 occurs both with and without it.
  // With "notricaps" the missing shading and filter cost nothing. The texture limits must admit
  // 256: a minimum of 256 passes and 257 is rejected, a maximum of 255 is rejected, and a maximum
  // of 0 means no limit.
  const Case cases[] = {
      {{}, both, 0, 0, false, nullptr},
      {{"nofilter"}, both, 0, 1, false, nullptr},
      {{"nofilter"}, both, 0x100, 3, false, nullptr},
      {{"nofilter", "noperspective", "nosubpixel"}, both, 0, 3, false, nullptr},
      {{"emulation"}, both, 0, 99, false, nullptr},
      // A software device with one penalty reaches 100 and is still a device, not a rejection.
      {{"emulation", "nofilter"}, both, 0, 100, false, nullptr},
      {{"emulation", "mono"}, both, 0, 100, true, nullptr},
      {{"emulation", "nodevcaps"}, both, 0, 102, false, nullptr},
      {{"nodevcaps"}, both, 0, 3, false, nullptr},
      {{"nozbuffer"}, both, 0, 2, false, nullptr},  // no comparisons, and so no LESSEQUAL
      {{"noalphablend"}, both, 0, 1, false, nullptr},
      {{"noalphablend"}, both, 0x4000, 3, false, nullptr},
      {{"noshading"}, both, 0, 100, true, nullptr},
      {{"notricaps", "noshading", "nofilter"}, both, 0, 0, false, nullptr},
      {{}, {k565}, 0, 100, true, nullptr},  // every format pruned
      {{}, {kPal8, k4444}, 0, 0, false, nullptr},
      {{}, both, 0, 0, false, [](D3DDEVICEDESC& h) { h.dwMinTextureWidth = 256; }},
      {{}, both, 0, 100, true, [](D3DDEVICEDESC& h) { h.dwMinTextureWidth = 257; }},
      {{}, both, 0, 0, false, [](D3DDEVICEDESC& h) { h.dwMaxTextureWidth = 0; }},
      {{}, both, 0, 100, true, [](D3DDEVICEDESC& h) { h.dwMaxTextureWidth = 255; }},
      {{}, both, 0, 100, true, [](D3DDEVICEDESC& h) { h.dwMinTextureHeight = 257; }},
      {{}, both, 0, 100, true, [](D3DDEVICEDESC& h) { h.dwMaxTextureHeight = 255; }},
      {{}, both, 0, 0, false, [](D3DDEVICEDESC& h) { h.dwMaxTextureHeight = 256; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.features) + " preferred " + std::to_string(c.preferred));
    // Mask 0xC asks for 16-bit formats with alpha. Scoring prunes the others, so a device that
    // offers only 5-6-5 is left with an empty list and is rejected.
    d3dRequiredCaps = 0xC;
    d3dPreferredCaps = c.preferred;
    ExD3DDevice* d = MakeDevice(c.features, c.formats);
    if (c.adjust) c.adjust(d->hardware);
    ExScoreDevice(d);
    EXPECT_EQ(d->score, c.score);
    EXPECT_EQ(d->rejected != 0, c.rejected);
    // The log line is compared for accepted devices only.
    if (!c.rejected) {
      EXPECT_EQ(ExD3DLogLines().back(), "DRIVER ACCEPTED  Score : " + std::to_string(c.score));
    }
    FreeDevice(d);
  }
  // The masks are globals and would otherwise carry over into later tests.
  d3dRequiredCaps = d3dPreferredCaps = 0;
}

TEST(D3DDeviceScoring, PruningKeepsTheSixteenBitFormatsWithAlphaInTheirOrder) {
  d3dRequiredCaps = 0xC;
  // Three unsuitable formats stand ahead of the two good ones, so pruning has to replace the head
  // of the list. The survivors are recognised by their alpha masks, 0x8000 and then 0xF000.
  ExD3DDevice* d = MakeDevice({}, {kPal8, kRgb8, k565, k1555, k4444});
  ExScoreDevice(d);
  ASSERT_NE(d->formats, nullptr);
  EXPECT_EQ(d->formats->format.dwRGBAlphaBitMask, 0x8000u);
  ASSERT_NE(d->formats->next, nullptr);
  EXPECT_EQ(d->formats->next->format.dwRGBAlphaBitMask, 0xF000u);
  EXPECT_EQ(d->formats->next->next, nullptr);
  FreeDevice(d);
  d3dRequiredCaps = 0;
}

TEST(D3DDeviceScoring, OrderingIsByScoreAndDropsRejectedDevices) {
  struct Case {
    std::vector<int> scores;  // -1: rejected
    std::vector<int> order;   // indexes of the list that remains
    bool twoDrivers = false;  // odd indexes belong to the second driver, whose list comes after
  };
  // Lower scores come first and equal scores keep their order: {5, 5, 2} gives 2, 0, 1. A rejected
  // device is dropped only while another follows it, so three rejected ones leave the last, and
  // the list never becomes empty.
  const Case cases[] = {
      {{5, 5, 2}, {2, 0, 1}},
      {{-1, 3, -1, 1}, {3, 1}},
      {{-1, -1, -1}, {2}},
      // A rejected device with nothing after it stays as the last entry, and is not swapped ahead.
      {{102, -1}, {0, 1}},
      {{3, -1}, {0, 1}},
      {{-1, 3}, {1}},
      {{-1}, {0}},
      {{99, 100, 3}, {2, 0, 1}},
      {{7}, {0}},
      {{4, 4, 4}, {0, 2, 1}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.scores));
    ExDriver first{}, second{};
    first.next = &second;
    std::vector<ExD3DDevice*> made;
    for (size_t i = 0; i < c.scores.size(); ++i) {
      // With two drivers, devices 0 and 2 go to the first and 1 to the second. All scores are
      // equal in that case, so the result 0, 2, 1 is simply one driver's list after the other's.
      ExDriver* owner = c.twoDrivers && i % 2 ? &second : &first;
      ExD3DDevice* d = MakeDevice({}, {}, owner);
      // A rejected device gets 100, as the scorer gives it. In the case {102, -1} it therefore has
      // the lower score, and still must not move ahead of the accepted device.
      d->score = c.scores[i] < 0 ? 100 : c.scores[i];
      d->rejected = c.scores[i] < 0;
      // The first character of the description carries the device's index through the sort. One
      // digit is enough for up to ten devices.
      d->description[0] = static_cast<char>('0' + i);
      ExD3DDevice** tail = &owner->devices;
      while (*tail) tail = &(*tail)->next;
      *tail = d;
    }
    // The two drivers are locals, so the global list must be put back before they go out of scope.
    ExDriver* saved = driverList;
    driverList = &first;
    d3dDeviceList = nullptr;
    ExSortDevices();
    std::vector<int> order;
    for (ExD3DDevice* d = d3dDeviceList; d; d = d->next) order.push_back(d->description[0] - '0');
    EXPECT_EQ(order, c.order);
    ExFreeDriverDevices(&first);
    ExFreeDriverDevices(&second);
    // Releasing the devices of both drivers must also empty the sorted list, which would otherwise
    // point to freed records. The order is read out before that.
    EXPECT_EQ(d3dDeviceList, nullptr);
    driverList = saved;
  }
}

TEST(D3DDeviceScoring, TextureFormatChoice) {
  struct Case {
    std::vector<DDPIXELFORMAT> formats;
    uint32_t mask;
    int chosen;  // index, -1 none
  };
  // Mask 0xC takes 1-5-5-5 over 4-4-4-4 wherever it stands in the list, and 0x4 takes the first
  // 16-bit format without alpha. Mask 0x2 passes over the palette format and takes the 8-bit RGB
  // one. The last case shows that the alpha flag is not enough: the alpha mask must have bits too.
  const Case cases[] = {
      {{k4444, k1555}, 0xC, 1},
      {{k1555, k4444}, 0xC, 0},
      {{k565}, 0xC, -1},
      {{k555, k565}, 0x4, 0},
      {{k1555, k565}, 0x4, 1},
      {{kPal8, kRgb8}, 0x2, 1},
      {{Pf(DDPF_RGB | DDPF_ALPHAPIXELS, 16, 0x7C00, 0x03E0, 0x001F, 0)}, 0xC, -1},  // alpha flag, no alpha bits
  };
  for (const Case& c : cases) {
    ExD3DDevice* d = MakeDevice({}, c.formats);
    ExTextureFormat* f = ExChooseTextureFormat(d, c.mask);
    // The index stays -1 when nothing was chosen, since no node of the list equals a null result.
    int index = -1, i = 0;
    for (ExTextureFormat* g = d->formats; g; g = g->next, ++i)
      if (g == f) index = i;
    EXPECT_EQ(index, c.chosen) << "mask " << c.mask;
    FreeDevice(d);
  }
  EXPECT_EQ(ExChooseTextureFormat(nullptr, 0xC), nullptr);
}

TEST(PageTextureCache, HalvingAveragesBlocksAndBlackBecomesTransparent) {
  struct Case {
    uint16_t texels[4];
    uint16_t result;
  };
  // Each channel is summed over the four texels and divided by 4, rounding down. In the first case
  // (31 + 31 + 0 + 0) / 4 = 15 in every channel, which is 0x3DEF, and bit 15 is set because the
  // result is not black: 0xBDEF.
  const Case cases[] = {
      {{0x7FFF, 0x7FFF, 0x0000, 0x0000}, 0xBDEF},
      {{0x0000, 0x0000, 0x0000, 0x0000}, 0x0000},
      {{0x8000, 0x8000, 0x8000, 0x8000}, 0x0000},  // bit 15 is not used: four opaque blacks give 0
      {{0x8003, 0x8000, 0x8000, 0x8000}, 0x0000},  // blue 3 / 4 = 0
      {{0x0004, 0x0000, 0x0000, 0x0000}, 0x8001},  // blue 4 / 4 = 1, transparent sources or not
      {{0x0001, 0x0000, 0x0000, 0x0000}, 0x0000},  // averages to nothing
      {{0x7C00, 0x7C00, 0x7C00, 0x7C00}, 0xFC00},
  };
  for (const Case& c : cases) {
    std::vector<uint16_t> source(16 * 16, 0), out(8 * 8, 0xFFFF);
    source[0] = c.texels[0];
    source[1] = c.texels[1];
    // Rows are 16 texels wide, so indexes 0, 1, 16 and 17 make up the top left 2 x 2 block, which
    // becomes out[0].
    source[16] = c.texels[2];
    source[17] = c.texels[3];
    ExHalveTexture(source.data(), out.data(), 1);
    EXPECT_EQ(out[0], c.result);
    // The output starts as 0xFFFF, so a zero here shows that the neighbouring block was written as
    // well.
    EXPECT_EQ(out[1], 0);
  }
  HeadlessCatchExit();
  std::vector<uint16_t> big(256 * 256), small(128 * 128);
  // Size codes 0 and 6 end the program. HeadlessCatchExit turns that into an exception the test
  // can catch, and is switched off again afterwards.
  for (int code : {0, 6}) EXPECT_THROW(ExHalveTexture(big.data(), small.data(), code), HeadlessExit);
  HeadlessCatchExit(false);
}

// With the game's devices and the machine's 3D device open.
class RenderModeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ReleaseGameDevices();
    HeadlessReset(1000);
    HostClearFailures();
    UseOwnHostFiles(folder_.path());
    BringUpDisplay();
    d3dRequiredCaps = 0xC;
    // The order matters from here on: scoring fills the device list, the chosen device is its
    // head, and the texture format is picked from what pruning left on that device.
    ExScoreDevices();
    d3dChosenDevice = d3dDeviceList;
    d3dTextureFormat = ExChooseTextureFormat(d3dChosenDevice, 0xC);
  }
  void TearDown() override {
    // Injected failures are cleared first, so that none of them hits the calls that close things.
    // The cache is emptied while the device is still open.
    HostClearFailures();
    ExResetTextureCache();
    D3DRenderModeClose();
    ResetD3DDeviceState();
    ReleaseGameDevices();
  }
  // Returns false when OpenGL cannot start, without trying to open the mode.
  bool Open() { return GlStart() && D3DRenderModeOpen(chosenMode, 0) == 0 && d3dDevice; }
  TempFolder folder_;
};

TEST_F(RenderModeTest, TheMachinesDeviceOpensOnTheBackBufferAndCloses) {
  ASSERT_NE(d3dChosenDevice, nullptr);
  EXPECT_EQ(d3dChosenDevice->score, 0);
  ASSERT_NE(d3dTextureFormat, nullptr);
  EXPECT_EQ(d3dTextureFormat->format.dwRGBAlphaBitMask, 0x8000u);  // 1-5-5-5 over 4-4-4-4
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  // Set to 1 so that both changes can be seen: opening the mode clears the flag, and closing it
  // has to bring back the earlier value.
  systemMemorySurfaces = 1;
  ASSERT_EQ(D3DRenderModeOpen(chosenMode, 0), 0);
  EXPECT_NE(d3dDevice, nullptr);
  EXPECT_NE(d3dViewport, nullptr);
  EXPECT_NE(d3dBackgroundMaterial, nullptr);
  EXPECT_EQ(surfacesFor3D, 1);
  EXPECT_EQ(systemMemorySurfaces, 0);
  EXPECT_EQ(ExD3DLogLines().back(), "D3DRenderModeOpen complete");
  EXPECT_EQ(D3DRenderModeClose(), 0);
  EXPECT_EQ(d3dDevice, nullptr);
  EXPECT_EQ(surfacesFor3D, 0);
  EXPECT_EQ(systemMemorySurfaces, 1);
  EXPECT_EQ(currentDriver, driverList);
}

TEST_F(RenderModeTest, FailuresCloseWhatOpenedAndRestoreTheFlags) {
  if (!GlStart()) GTEST_SKIP() << "no OpenGL here";
  struct Case {
    const char* failing;
    bool fullScreenRefused;
    int32_t result;  // 0: any failure other than -7
  };
  const Case cases[] = {{nullptr, true, -7}, {"CreateDevice", false, 0}, {"CreateViewport", false, 0},
                        {"SetCurrentViewport", false, 0}, {"CreateMaterial", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing ? c.failing : "full screen");
    // Makes the named call fail, so that each case stops the opening at a later point and leaves
    // more to undo.
    if (c.failing) HostFailCall(c.failing);
    if (c.fullScreenRefused) HostFailCall("SetDisplayMode");
    systemMemorySurfaces = 1;
    const int32_t r = D3DRenderModeOpen(chosenMode, 0);
    if (c.result) EXPECT_EQ(r, c.result);
    else EXPECT_NE(r, 0);
    EXPECT_EQ(d3dDevice, nullptr);
    EXPECT_EQ(d3dViewport, nullptr);
    EXPECT_EQ(systemMemorySurfaces, 1);
    EXPECT_EQ(surfacesFor3D, 0);
    EXPECT_EQ(currentDriver, driverList);
    EXPECT_EQ(ExD3DLogLines().back(), "D3DRenderModeOpen FAILED");
    // This comes before ExSetVideoMode, which would otherwise meet the same refusal of
    // SetDisplayMode. The next case then starts from full screen again.
    HostClearFailures();
    fullScreenMode = 1;
    ExSetVideoMode();
  }
}

TEST_F(RenderModeTest, ZBufferTakesTheFirstDepthThatAttaches) {
  if (!Open()) GTEST_SKIP() << "no OpenGL here";
  // With the 16-bit depth buffer refused, the next depth tried is 24, and the function returns the
  // depth it got.
  HostFailCall("CreateZBuffer16");
  EXPECT_EQ(ExCreateZBuffer(), 24);
  HostClearFailures();
}

TEST_F(RenderModeTest, CacheSlotsHoldPagesAndTheirHandles) {
  if (!Open()) GTEST_SKIP() << "no OpenGL here";
  std::vector<uint16_t> page(256 * 256, 0x7FFF);
  auto size = [](IDirectDrawSurface* s) {
    DDSURFACEDESC d{};
    // GetSurfaceDesc needs the structure's size filled in before the call.
    d.dwSize = sizeof d;
    s->GetSurfaceDesc(&d);
    return static_cast<int>(d.dwWidth);
  };
  const uint32_t h3 = ExLoadPageTexture(3, 0, 256, 256, page.data());
  EXPECT_NE(h3, 0u);
  EXPECT_EQ(size(textureSlots[3].staging), 256);
  // The halving flag turns the 256 x 256 page into a 128 x 128 texture, as the staging surface
  // shows.
  const uint32_t h0 = ExLoadPageTexture(0, PAGE_TEXTURE_HALVE, 256, 256, page.data());
  EXPECT_NE(h0, 0u);
  EXPECT_NE(h0, h3);
  EXPECT_EQ(size(textureSlots[0].staging), 128);
  const uint32_t again = ExLoadPageTexture(3, 0, 256, 256, page.data());  // a new texture, a new handle
  EXPECT_NE(again, 0u);
  EXPECT_NE(again, h3);
  EXPECT_NE(again, h0);
  EXPECT_EQ(ExLoadPageTexture(29, 0, 256, 256, page.data()) != 0, true);
  // Slots run from 0 to 29. An index just outside either end yields handle 0 and no texture.
  EXPECT_EQ(ExLoadPageTexture(30, 0, 256, 256, page.data()), 0u);
  EXPECT_EQ(ExLoadPageTexture(-1, 0, 256, 256, page.data()), 0u);
  EXPECT_EQ(textureRingHead, -1);  // nothing evictable

  // Evictable slots 3, 5, 7 form the ring in the order they joined.
  for (int slot : {3, 5, 7}) ExLoadPageTexture(slot, PAGE_TEXTURE_EVICTABLE, 256, 256, page.data());
  // Loading slot 5 a second time must not add it to the ring twice or move it: the order stays 3,
  // 5, 7 and back to 3.
  ExLoadPageTexture(5, PAGE_TEXTURE_EVICTABLE, 256, 256, page.data());
  EXPECT_EQ(textureRingHead, 3);
  EXPECT_EQ(textureSlots[3].next, 5);
  EXPECT_EQ(textureSlots[5].next, 7);
  EXPECT_EQ(textureSlots[7].next, 3);
  EXPECT_EQ(textureSlots[3].previous, 7);
  EXPECT_EQ(textureSlots[7].previous, 5);

  EXPECT_EQ(ExResetTextureCache(), 1);
  // After the reset, -1 marks a slot that is not in the ring; 0 would not do, as it is a valid
  // slot number.
  for (const ExTextureSlot& s : textureSlots) {
    EXPECT_EQ(s.staging, nullptr);
    EXPECT_EQ(s.texture, nullptr);
    EXPECT_EQ(s.handle, 0u);
    EXPECT_EQ(s.next, -1);
    EXPECT_EQ(s.previous, -1);
  }
  EXPECT_EQ(textureRingHead, -1);
  EXPECT_EQ(ExResetTextureCache(), 1);  // an empty cache again: harmless
}

TEST_F(RenderModeTest, StagingTexelsFollowTheTextureFormat) {
  if (!Open()) GTEST_SKIP() << "no OpenGL here";
  struct Case {
    DDPIXELFORMAT format;
    uint16_t texel;
    uint16_t stored;
  };
  // For 1-5-5-5, any texel other than 0 becomes opaque: 0x0421 turns into 0x8421. For 5-6-5, green
  // gains a low zero bit, so 31 becomes 62 and 0x03E0 becomes 0x07C0. For 4-4-4-4, each channel
  // loses its lowest bit: 0x0421 has 1 in every channel and ends as 0x0000, while 0x8421 has bit
  // 15 set and ends as opaque black, 0xF000.
  const Case cases[] = {
      {k1555, 0x0000, 0x0000}, {k1555, 0x8000, 0x8000}, {k1555, 0x7FFF, 0xFFFF}, {k1555, 0x0421, 0x8421},
      {k565, 0x7FFF, 0xFFDF},  {k565, 0x03E0, 0x07C0}, {k4444, 0x0421, 0x0000}, {k4444, 0x8421, 0xF000},
      {k4444, 0x7FFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    ExTextureFormat format{c.format, nullptr};
    d3dTextureFormat = &format;
    // The whole page has one value, so any texel of the surface will do for the check.
    std::vector<uint16_t> page(256 * 256, c.texel);
    ExLoadPageTexture(9, 0, 256, 256, page.data());
    ASSERT_NE(textureSlots[9].staging, nullptr);
    DDSURFACEDESC d{};
    d.dwSize = sizeof d;
    ASSERT_EQ(textureSlots[9].staging->Lock(nullptr, &d, DDLOCK_WAIT, nullptr), DD_OK);
    // The pitch is in bytes and the pointer steps in 16-bit texels, hence the division by 2. It
    // may be larger than the width, so it has to be used to reach row 100.
    const auto* row = static_cast<const uint16_t*>(d.lpSurface) + 100 * (d.lPitch / 2);
    EXPECT_EQ(row[77], c.stored) << std::hex << c.texel << " into " << c.format.dwRBitMask;
    textureSlots[9].staging->Unlock(nullptr);
  }
  // The global still points to the loop's local format, so it must be set back to the device's own
  // before the test ends.
  d3dTextureFormat = ExChooseTextureFormat(d3dChosenDevice, 0xC);
}

}  // namespace
