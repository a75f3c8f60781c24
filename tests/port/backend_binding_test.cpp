// Back-end binding and renderer control against the recording back-end installed under the four
// library names, with fake device answers.
#include <string>
#include <vector>

#include "game/frontend/picture.h"
#include "game/shell/net_game.h"
#include "game/shell/net_game.h"
#include "game/world/race_views.h"
#include "host/d3d/d3d_devices.h"
#include "host/ddraw/machine_profile.h"
#include "platform/display.h"
#include "tests/port/port_test_support.h"

namespace {

// A Direct3D device that records its render states.
struct RecordingDevice : D3DDeviceStub {
  // Kept in call order with repeats, so a test can look up the first value given to a state.
  std::vector<std::pair<DWORD, DWORD>> states;
  HRESULT SetRenderState(DWORD state, DWORD value) override {
    states.emplace_back(state, value);
    return S_OK;
  }
};

// Starts each test in full screen at 16 bits; several tests rely on that 1 to see whether a
// shutdown or a failed start puts fullScreenMode back. The counting helpers read the entry point
// table as it stands after a load.
class BackendBindingTest : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    fullScreenMode = 1;
    displayBitDepth = 16;
  }
  // Bound entries among the first 24 (common) and the 16 after them (the kinds' extras).
  static int Bound(int first, int count) {
    // Views the table as 40 plain pointers, 24 common ones and then 16 extras. A new or moved
    // entry in the table changes these counts and must be followed here.
    void* slots[40];
    std::memcpy(slots, &rendererEntryPoints, sizeof slots);
    int n = 0;
    for (int i = first; i < first + count; ++i) n += slots[i] != nullptr;
    return n;
  }
  int CommonBound() const { return Bound(0, 24); }
  int ExtrasBound() const { return Bound(24, 16); }
  std::vector<HostMessageBox> Boxes() const { return HeadlessMessageBoxes(); }
};

TEST_F(BackendBindingTest, LoadDllBindsTheCommonExportsAndTheExtrasOfItsKind) {
  struct Case {
    int32_t kind;
    const char* file;
    const char* variant;  // nullptr: no library installed
    int32_t result;
    int extras;
  };
  // LoadDll answers 1 when everything is bound, -2 when the library lacks an export it needs and 0
  // when there is no library. A variant named "no_X" lacks the export X: a common one in the
  // software rows, one of the kind's own extras in the others.
  const Case cases[] = {
      {RENDERER_SOFTWARE, "swraster.dll", "recording_backend", 1, 0},
      {RENDERER_D3D, "d3draster.dll", "recording_backend", 1, 1},
      {RENDERER_PVR, "sglraster.dll", "recording_backend", 1, 6},
      {RENDERER_3DFX, "glideraster.dll", "recording_backend", 1, 9},
      {RENDERER_SOFTWARE, "swraster.dll", "recording_backend_no_InitSurfaces", -2, 0},
      {RENDERER_SOFTWARE, "swraster.dll", "recording_backend_no_DrawLineGouraud", -2, 0},
      {RENDERER_SOFTWARE, "swraster.dll", "recording_backend_no_pause_render", -2, 0},
      {RENDERER_D3D, "d3draster.dll", "recording_backend_no_D3DBlitScreen", -2, 0},
      {RENDERER_PVR, "sglraster.dll", "recording_backend_no_pvrBlitScreen", -2, 0},
      {RENDERER_3DFX, "glideraster.dll", "recording_backend_no_fxGlideShutdown", -2, 0},
      {RENDERER_SOFTWARE, "swraster.dll", nullptr, 0, 0},
  };
  // The fixture's folder is reassigned for each case; the root is kept so that the case folders
  // lie side by side and not inside one another.
  const std::string root = folder;
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + (c.variant ? c.variant : "missing"));
    // Drops what the previous case bound, so that the counts below belong to this case alone.
    ResetRendererState();
    // A folder per case: a library once loaded is found again by its path.
    folder = root + "/case" + std::to_string(number++);
    ::mkdir(folder.c_str(), 0755);
    HostSetSetting("DUNEX_MODULES", folder);
    if (c.variant) Install(c.file, c.variant);
    activeRenderer = c.kind;
    EXPECT_EQ(LoadDll(), c.result);
    if (c.result == 1) {
      EXPECT_EQ(CommonBound(), 24);
      EXPECT_EQ(ExtrasBound(), c.extras);
      // One load, the game's own: the library was put in place with Install, and the test holds no
      // handle of its own as it does after InstallRecording.
      EXPECT_EQ(HostModuleLoadCount(c.file), 1);
    } else {
      // Nothing stays bound or loaded after a failed binding.
      EXPECT_EQ(CommonBound() + ExtrasBound(), 0);
      EXPECT_EQ(rendererLibrary, nullptr);
      EXPECT_EQ(HostModuleLoadCount(c.file), 0);
    }
  }
}

TEST_F(BackendBindingTest, ChoiceKindAndDetailTables) {
  // Choices outside 0 to 3 fall back to 103, the kind of choice 0.
  const std::pair<int32_t, int32_t> kinds[] = {{0, 103}, {1, 101}, {2, 102}, {3, 105}, {4, 103}, {-1, 103}};
  for (auto [choice, kind] : kinds) EXPECT_EQ(RendererKindOfChoice(choice), kind) << choice;
  EXPECT_STREQ(RendererLibraryName(104), nullptr);

  InstallRecording("swraster.dll");
  // A distance outside 0-2 is the default, far.
  const std::pair<int32_t, int32_t> details[] = {{0, 0}, {1, 3}, {2, 6}, {9, 6}};
  // The detail level is three times the distance, so 1 gives 3, and 9 counts as 2 and gives 6. The
  // level is set during the start, hence a full start and shutdown for each value.
  for (auto [distance, detail] : details) {
    viewDistance = distance;
    ASSERT_EQ(StartRenderer(), 1);
    EXPECT_EQ(detailLevel, detail) << distance;
    ShutdownRenderer();
  }
}

TEST_F(BackendBindingTest, SoftwareStartAndShutdownRunThroughTheBackEnd) {
  RecordingBackend sw = InstallRecording("swraster.dll");
  rendererChoice = 0;
  resolutionIndex = 4;
  lightingEffects = 0;
  bilinearFiltering = 0;
  ASSERT_EQ(StartRenderer(), 1);
  // The log gives the back end's calls in order, so this also fixes that the variables are set
  // before the surfaces and the Gouraud tables.
  EXPECT_EQ(sw.Log(), "InitVariables(0) InitSurfaces InitGouraud(1,1)");
  EXPECT_EQ(sw.Init().callbackA, reinterpret_cast<BackendCallback>(ExLoadPageTexture));
  EXPECT_EQ(sw.Init().callbackB, ExHalveTexture);
  EXPECT_EQ(frontEndMode, 0);
  EXPECT_EQ(rendererLoaded, 1);
  // It was 0 before the start: the software renderer turns the setting on whatever was chosen.
  EXPECT_EQ(bilinearFiltering, 1);
  EXPECT_EQ(systemMemorySurfaces, 1);
  EXPECT_EQ(effectsEnabled, 0);
  // The scales are measured against 320 x 256: 800 / 320 = 2.5 and 600 / 256 = 2.34375.
  EXPECT_FLOAT_EQ(displayScaleX, 2.5f);
  EXPECT_FLOAT_EQ(displayScaleY, 2.34375f);
  EXPECT_EQ(HostModuleLoadCount("swraster.dll"), 2);  // the game's and the test's

  EXPECT_EQ(PresentFrame(), 1);
  // While paused, PresentFrame does not reach the back end: two calls leave a single RenderScene
  // in the log.
  renderPaused = 1;
  PresentFrame();
  renderPaused = 0;
  EXPECT_EQ(sw.Log(), "InitVariables(0) InitSurfaces InitGouraud(1,1) RenderScene");

  fullScreenMode = 0;  // the race changed it; the front end returns to the saved choice
  ShutdownRenderer();
  EXPECT_EQ(frontEndMode, 1);
  EXPECT_EQ(rendererLoaded, 0);
  EXPECT_EQ(fullScreenMode, 1);
  EXPECT_EQ(HostModuleLoadCount("swraster.dll"), 1);
  EXPECT_EQ(rendererEntryPoints.RenderScene, nullptr);
  // Back in the front end the scale is measured against a width of 640, no longer 320.
  EXPECT_FLOAT_EQ(displayScaleX, static_cast<float>(screenWidth) / 640.0f);

  // In the front end a shut-down changes nothing more.
  fullScreenMode = 0;
  ShutdownRenderer();
  // A second restore of the saved choice would have made this 1.
  EXPECT_EQ(fullScreenMode, 0);
}

TEST_F(BackendBindingTest, MissingLibraryIsAFatalError) {
  rendererChoice = 0;
  // A missing library ends the program, which the headless host turns into an exception. A device
  // that will not start is milder: StartRenderer returns 0 and the front end goes on.
  EXPECT_THROW(StartRenderer(), HeadlessExit);
  EXPECT_NE(ReadDebugText().find("Dll initialization Failed"), std::string::npos);
}

TEST_F(BackendBindingTest, FailedDirect3DStartKeepsItsLibraryAndAnotherKindLoadsItsOwn) {
  RecordingBackend d3d = InstallRecording("d3draster.dll");
  RecordingBackend sw = InstallRecording("swraster.dll");
  rendererChoice = 1;
  // No Direct3D device has been chosen, so the start fails after the library is loaded. That is
  // why rendererLoaded stays 1 below while frontEndMode is 1 again.
  EXPECT_EQ(StartRenderer(), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Dunex");
  EXPECT_EQ(Boxes()[0].text, "D3D Failed Please Try Another Resolution");
  EXPECT_EQ(frontEndMode, 1);
  EXPECT_EQ(d3dStarted, 0);
  EXPECT_EQ(systemMemorySurfaces, 1);
  EXPECT_EQ(rendererLoaded, 1);
  EXPECT_EQ(HostModuleLoadCount("d3draster.dll"), 2);

  // The same kind again uses the library still loaded.
  EXPECT_EQ(StartRenderer(), 0);
  // Still the game's load and the test's; a repeated LoadLibrary without a release would show as
  // 3.
  EXPECT_EQ(HostModuleLoadCount("d3draster.dll"), 2);

  // Another kind frees it and binds its own.
  rendererChoice = 0;
  ASSERT_EQ(StartRenderer(), 1);
  EXPECT_EQ(HostModuleLoadCount("d3draster.dll"), 1);
  EXPECT_EQ(HostModuleLoadCount("swraster.dll"), 2);
  // The failure came before any call into the back end, at both attempts.
  EXPECT_EQ(d3d.Log(), "");
  EXPECT_EQ(sw.Log(), "InitVariables(0) InitSurfaces InitGouraud(1,1)");
}

TEST_F(BackendBindingTest, Direct3DStartSetsTheRenderStatesInOrder) {
  RecordingBackend d3d = InstallRecording("d3draster.dll");
  // The machine's device opens; the capabilities the flags come from are the test's.
  d3dRequiredCaps = 12;
  ExScoreDevices();
  ASSERT_NE(d3dDeviceList, nullptr);
  d3dTextureFormat = ExChooseTextureFormat(d3dDeviceList, 12);
  // The driver and GUID come from the listed device, so a real open succeeds, while the zeroed
  // capabilities are filled in by hand to make the states below predictable.
  ExD3DDevice chosen{};
  chosen.driver = d3dDeviceList->driver;
  chosen.guid = d3dDeviceList->guid;
  chosen.hardware.dpcTriCaps.dwSrcBlendCaps = 0x10;
  chosen.hardware.dpcTriCaps.dwDestBlendCaps = 0x20;
  chosen.hardware.dpcTriCaps.dwShadeCaps = 0x8000;
  d3dChosenDevice = &chosen;
  rendererChoice = 1;
  bilinearFiltering = 0;
  lightingEffects = 0;
  ASSERT_EQ(StartRenderer(), 1);
  EXPECT_EQ(d3dStarted, 1);
  EXPECT_EQ(systemMemorySurfaces, 0);
  // Set although lightingEffects is 0; the software start with the same setting leaves it 0.
  EXPECT_EQ(effectsEnabled, 1);
  EXPECT_EQ(alphaBlendSupported, 1);
  EXPECT_EQ(colourBlendSupported, 0);
  ASSERT_NE(d3dDevice, nullptr);
  EXPECT_EQ(d3d.Init().d3dDevice, static_cast<void*>(d3dDevice));
  EXPECT_EQ(d3d.Init().callbackA, reinterpret_cast<BackendCallback>(ExLoadPageTexture));
  // The whole log is compared, so a state added, dropped or moved in the start fails here. States
  // 17, 18, 21 and 33 depend on the filter setting and the capabilities given above; the next test
  // varies them.
  const std::vector<std::pair<DWORD, DWORD>> expected = {
      {7, 0},  {23, 8}, {41, 1}, {44, 1}, {45, 1}, {26, 0}, {29, 0},      {2, 0},  {28, 0}, {22, 3}, {4, 1}, {17, 2},
      {18, 2}, {33, 1}, {9, 2},  {15, 1}, {25, 5}, {24, 0x3000}, {21, 2}, {19, 5}, {20, 6}, {27, 1}};
  std::vector<std::pair<DWORD, DWORD>> states;
  for (const HostRenderStateChange& c : HostD3DRenderStateLog()) states.emplace_back(c.state, c.value);
  EXPECT_EQ(states, expected);

  ShutdownRenderer();
  EXPECT_EQ(d3dStarted, 0);
  EXPECT_EQ(d3dDevice, nullptr);
  // The global points at a local of this test and must not outlive it.
  d3dChosenDevice = nullptr;
}

TEST_F(BackendBindingTest, CapabilitiesDecideTheBlendFlagsAndStates) {
  struct Case {
    DWORD src, dest, shade, textureBlend;
    int32_t filter;
    int alpha, colour;
    bool stippled;
    DWORD mapBlend, texFilter;
  };
  // In the second row the extra destination bit 0x04 and the texture blend bit 0x8 bring colour
  // blending, and state 21 goes from 2 to 4. The last row has 0x2000 alone in its shade bits and
  // gets stippling; the third has 0x1000 beside it and does not. Filter 0 gives 2 for states 17
  // and 18, and 1 gives 1.
  const Case cases[] = {
      {0x10, 0x20, 0, 0, 0, 1, 0, false, 2, 2},
      {0x10, 0x24, 0, 0x8, 1, 1, 1, false, 4, 1},
      {0x00, 0x24, 0x1000 | 0x2000, 0, 0, 0, 0, false, 2, 2},
      {0x10, 0x00, 0x2000, 0, 0, 0, 0, true, 2, 2},
  };
  for (const Case& c : cases) {
    RecordingDevice device;
    ExD3DDevice chosen{};
    chosen.hardware.dpcTriCaps.dwSrcBlendCaps = c.src;
    chosen.hardware.dpcTriCaps.dwDestBlendCaps = c.dest;
    chosen.hardware.dpcTriCaps.dwShadeCaps = c.shade;
    chosen.hardware.dpcTriCaps.dwTextureBlendCaps = c.textureBlend;
    d3dChosenDevice = &chosen;
    // With the recorder in the global, CheckD3DCaps runs by itself, without a renderer start.
    d3dDevice = &device;
    bilinearFiltering = c.filter;
    EXPECT_EQ(CheckD3DCaps(), 1);
    EXPECT_EQ(alphaBlendSupported, c.alpha);
    EXPECT_EQ(colourBlendSupported, c.colour);
    // Judges by the first value recorded for a state. A state that was never set also gives false,
    // so a case without stippling passes whether state 33 is left alone or set to 0.
    auto has = [&](DWORD state, DWORD value) {
      for (auto s : device.states)
        if (s.first == state) return s.second == value;
      return false;
    };
    EXPECT_EQ(has(33, 1), c.stippled);
    EXPECT_TRUE(has(21, c.mapBlend));
    EXPECT_TRUE(has(17, c.texFilter) && has(18, c.texFilter));
    d3dDevice = nullptr;
  }
}

TEST_F(BackendBindingTest, PowerVRStartsWhenItsCardAnswersAndReturnsToTheFrontEndWhenNot) {
  RecordingBackend pvr = InstallRecording("sglraster.dll");
  rendererChoice = 2;
  resolutionIndex = 3;
  ASSERT_EQ(StartRenderer(), 1);
  EXPECT_EQ(pvrStarted, 1);
  // The card is asked first and the common setup follows, so a card that refuses leaves only the
  // pvrInit call in the log, as checked at the end.
  EXPECT_EQ(pvr.Log(), "pvrInit(640,480,0) InitVariables(0) InitSurfaces InitGouraud(1,1)");
  EXPECT_EQ(pvr.Init().callbackA, reinterpret_cast<BackendCallback>(GetBackBufferPointer));
  ShutdownRenderer();
  EXPECT_EQ(pvrStarted, 0);
  EXPECT_NE(pvr.Log().find("pvrShutdown"), std::string::npos);

  pvr.Clear();
  // Set after Clear, because Clear also forgets the answers given before.
  pvr.SetAnswer("pvrInit", 0);
  EXPECT_EQ(StartRenderer(), 0);
  EXPECT_EQ(pvrStarted, 0);
  EXPECT_EQ(frontEndMode, 1);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "PowerVR Failed Please Try Another Resolution");
  EXPECT_EQ(pvr.Log(), "pvrInit(640,480,0)");
}

TEST_F(BackendBindingTest, ThreeDfxRoads) {
  RecordingBackend fx = InstallRecording("glideraster.dll");
  rendererChoice = 3;
  resolutionIndex = 5;

  // A desktop that is not 16-bit: the box, the front end's window choice again.
  HostMachineProfile deepDesktop = HostDefaultMachineProfile();
  deepDesktop.desktopBits = 32;
  HostSetMachineProfile(deepDesktop);
  // The desktop depth is checked before the back end is called at all, as the empty log shows.
  EXPECT_EQ(StartRenderer(), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Please Select a 16Bit Windows Depth for your desktop");
  EXPECT_EQ(Boxes()[0].caption, "Dunex");
  EXPECT_EQ(fullScreenMode, 1);
  EXPECT_EQ(fx.Log(), "");

  // The card refuses to start.
  HostSetMachineProfile(HostDefaultMachineProfile());
  fx.SetAnswer("fxInit", 0);
  EXPECT_EQ(StartRenderer(), 0);
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[1].text, "3dfx Failed Please Try Another Resolution");
  // Here the common setup runs before the card is asked, the reverse of the PowerVR order, and a
  // refused fxInit is still followed by fxShutdown. The resolution index 5 is passed on to
  // InitVariables and fxInit.
  EXPECT_EQ(fx.Log(), "InitVariables(5) InitSurfaces InitGouraud(1,1) fxInit(0,5,0) fxShutdown");
  EXPECT_EQ(glideStarted, 0);
  EXPECT_EQ(frontEndMode, 1);
  EXPECT_EQ(fullScreenMode, 1);

  // It starts: a 320 x 200 window, both blend abilities, a zeroed description.
  fx.Clear();
  // Succeeds because Clear has dropped the refusing answer as well as the log.
  ASSERT_EQ(StartRenderer(), 1);
  EXPECT_EQ(glideStarted, 1);
  EXPECT_EQ(fullScreenMode, 0);
  EXPECT_EQ(alphaBlendSupported, 1);
  EXPECT_EQ(colourBlendSupported, 1);
  EXPECT_EQ(fx.Init().lastWord, 5);
  EXPECT_EQ(fx.Init().backBuffer.dwWidth, 0u);
  EXPECT_EQ(fx.Init().backBuffer.lpSurface, nullptr);
  EXPECT_EQ(fx.Init().callbackA, reinterpret_cast<BackendCallback>(GetBackBufferPointer));
  EXPECT_FLOAT_EQ(displayScaleX, 1024.0f / 320.0f);
  EXPECT_FLOAT_EQ(displayScaleY, 3.0f);
  ShutdownRenderer();
  EXPECT_EQ(glideStarted, 0);
  EXPECT_EQ(fullScreenMode, 1);
  // The same calls as in the refused start, but now fxShutdown comes from ShutdownRenderer.
  EXPECT_EQ(fx.Log(), "InitVariables(5) InitSurfaces InitGouraud(1,1) fxInit(0,5,0) fxShutdown");
}

TEST_F(BackendBindingTest, UncheckedResolutionIndexStartsTheFirstMode) {
  RecordingBackend fx = InstallRecording("glideraster.dll");
  rendererChoice = 3;
  resolutionIndex = 6;
  ASSERT_EQ(StartRenderer(), 1);
  // Index 6 is turned into mode 0, whose width of 320 gives a scale of exactly 1.
  EXPECT_EQ(fx.Init().lastWord, 0);
  EXPECT_FLOAT_EQ(displayScaleX, 1.0f);
}

TEST_F(BackendBindingTest, DetectRenderersProbesTheHardwareLibraries) {
  // Nothing installed: software, and Direct3D through the machine's 3D device.
  DetectRenderers();
  EXPECT_EQ(pvrAvailable + glideAvailable, 0);
  EXPECT_EQ(d3dAvailable, 1);
  EXPECT_EQ(activeRenderer, RENDERER_SOFTWARE);

  RecordingBackend pvr = InstallRecording("sglraster.dll");
  RecordingBackend fx = InstallRecording("glideraster.dll");
  bilinearFiltering = 1;
  DetectRenderers();
  EXPECT_EQ(pvrAvailable, 1);
  EXPECT_EQ(glideAvailable, 1);
  // PowerVR is probed by really starting the card and shutting it down again, while the 3dfx
  // library is only asked through fxDetect.
  EXPECT_EQ(pvr.Log(), "pvrInit(640,480,1) pvrShutdown");
  EXPECT_EQ(fx.Log(), "fxDetect");
  EXPECT_EQ(HostModuleLoadCount("sglraster.dll"), 1);  // the probes freed theirs
  EXPECT_EQ(HostModuleLoadCount("glideraster.dll"), 1);
  EXPECT_EQ(activeRenderer, RENDERER_SOFTWARE);

  pvr.Clear();
  fx.Clear();
  pvr.SetAnswer("pvrInit", 0);
  fx.SetAnswer("fxDetect", 0);
  DetectRenderers();
  EXPECT_EQ(pvrAvailable + glideAvailable, 0);
  // A card that refused to start is not shut down.
  EXPECT_EQ(pvr.Log(), "pvrInit(640,480,1)");
}

TEST_F(BackendBindingTest, ShutdownClosesTheNetworkGame) {
  InstallRecording("swraster.dll");
  ASSERT_EQ(StartRenderer(), 1);
  netGameActive = netIsHost = netNextSlot = netLocalSlot = 1;
  // The sum can stand for four checks because these values do not go below 0; one left at 1 would
  // show.
  ShutdownRenderer();
  EXPECT_EQ(netGameActive + netIsHost + netNextSlot + netLocalSlot, 0);
}

TEST_F(BackendBindingTest, FocusLossAndReturnGoThroughTheBoundLibrary) {
  RecordingBackend sw = InstallRecording("swraster.dll");
  ASSERT_EQ(StartRenderer(), 1);
  // Forgets the calls of the start, so the log holds just the pause and the return.
  sw.Clear();
  PauseRendering();
  ResumeRendering();
  // The return repeats the whole setup before unpause_render, so a back end must bear being set up
  // twice without a shutdown in between.
  EXPECT_EQ(sw.Log(), "pause_render InitVariables(0) InitSurfaces InitGouraud(1,1) unpause_render");
}

}  // namespace
