/*
 * Runs the whole start-up through GameMain on a temporary data set with the headless host, up to
 * the quit page that ends it. The test first resets global state, fills the surfaces and one text
 * buffer with marker bytes, and installs a driver whose present callback inspects memory at the
 * first present. The exit arrives as a HeadlessExit exception, after which the pointers, buffers
 * and files left behind are compared. The surfaces must exist and be marked before GameMain is
 * called, since the checks compare against those addresses and bytes.
 */
#include "game/shell/startup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "game/frontend/startup_data.h"
#include "game/render/model_drawing.h"
#include "game/render/near_landscape_tiles.h"
#include "game/render/sky.h"
#include "game/shell/game_loop.h"
#include "host/drivers/headless/headless.h"
#include "host/win/driver.h"
#include "platform/app_shell.h"
#include "platform/fatal_errors.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/console_sound.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/sound_startup.h"
#include "port/video_memory.h"
#include "host/ddraw/display_state.h"
#include "tests/fixtures/data_set.h"
#include "tests/support/game_devices.h"
#include "tests/support/quit_route.h"
#include "tests/support/temp_folder.h"

namespace {
// Returns the surface's memory, or null if the lock fails. A successful lock is still held on
// return, so the caller has to unlock.
uint8_t* SurfaceMemory(int32_t (*lock)(DDSURFACEDESC*)) {
  DDSURFACEDESC d;
  return lock(&d) ? static_cast<uint8_t*>(d.lpSurface) : nullptr;
}

bool AllBytes(const uint8_t* p, size_t n, uint8_t value) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != value) return false;
  return true;
}

TEST(StartupTest, GameMainRunsToTheGameLoopOnTheMadeDataSet) {
  // These resets drop what earlier tests in the same process left in the globals.
  // HeadlessCatchExit turns the game's exit into an exception; otherwise the catch below would
  // have nothing to receive.
  ReleaseGameDevices();
  HeadlessReset();
  HeadlessCatchExit();
  ResetAppShellState();
  ResetConfigState();
  ResetFatalErrorState();
  ResetStartupDataState();
  ResetVideoMemoryState();
  ResetConsoleGraphicsState();
  ResetSoundStartupState();
  ResetConsoleSoundState();
  ResetConsolePadsState();
  TempFolder folder;
  ASSERT_TRUE(WriteDataSet(folder.path()));
  // The credits file is taken away here, and the in-game text is made 40000 bytes long below, to
  // bring about the missing and the overlong file checked at the end.
  std::filesystem::remove(folder.path() + "/grabs/cred.bin");
  std::filesystem::create_directories(folder.path() + "/dest");
  std::ofstream(folder.path() + "/config.ini", std::ios::app) << "DestinationPath=" << folder.path() << "/dest\r\n";
  TempFolder::Write("tbls/ingame.bin", std::string(40000, 'T'));
  // What WinMain has brought up when it hands over to GameMain.
  UseOwnHostFiles(folder.path());
  BringUpDisplay();
  BringUpInput();

  // The surfaces' memory holds old bytes: start-up clears exactly its areas.
  CreateVramSurface();
  CreateWorkSpaceSurface();
  uint8_t* vram = SurfaceMemory(LockVram);
  uint8_t* work = SurfaceMemory(LockWorkSpace);
  // Held locks would refuse the front end's blits.
  UnlockVram();
  UnlockWorkSpace();
  ASSERT_NE(vram, nullptr);
  ASSERT_NE(work, nullptr);
  // Two bytes per pixel. A byte still 0xAA later was not cleared.
  std::memset(vram, 0xAA, size_t{kVramWidth} * kVramHeight * 2);
  std::memset(work, 0xAA, size_t{kWorkSpaceWidth} * kWorkSpaceHeight * 2);
  std::memset(creditsData, 0x5A, sizeof creditsData);

  // The front end runs in the destination folder, where it finds its pictures.
  ASSERT_TRUE(PrepareQuitAtThePages(folder.path() + "/dest"));
  // What start-up leaves in the surfaces, as the first present (the first loading picture's,
  // before its upload) finds it: exactly its areas cleared.
  bool firstPresent = true;
  HostDriver watcher;
  watcher.present = [&](const RECT&) {
    // Later presents come after pictures have been uploaded, so only the first can still see the
    // cleared areas.
    if (!firstPresent) return;
    firstPresent = false;
    EXPECT_EQ(reinterpret_cast<uint8_t*>(vramPixels), vram);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(workSpacePixels), work);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(workSpacePage2), work + 1228800);
    EXPECT_TRUE(AllBytes(work, 131072, 0));
    // The byte just behind each cleared area must keep its marker, which catches a clear that runs
    // too far.
    EXPECT_EQ(work[131072], 0xAA);
    EXPECT_TRUE(AllBytes(vram, 4194304, 0));
    EXPECT_EQ(vram[4194304], 0xAA);
    EXPECT_TRUE(AllBytes(work + 1228800, 262144, 0));
    EXPECT_EQ(work[1228800 + 262144], 0xAA);
    for (const ConsoleVoice& v : consoleVoices) {
      EXPECT_EQ(v.state, -1);
      EXPECT_EQ(v.volume, -1);
      // The cast compares the 16 bits alone, so -1 matches whether the field is signed or not.
      EXPECT_EQ(static_cast<uint16_t>(v.attributes.volumeLeft), 0xFFFF);
      EXPECT_EQ(static_cast<uint16_t>(v.attributes.volumeRight), 0xFFFF);
    }
  };
  HostSetDriver(watcher);
  // Stays -1 if GameMain returns without the exit exception, and the status check then fails.
  int status = -1;
  try {
    GameMain();
  } catch (const HeadlessExit& e) {
    status = e.status;
  }
  // The callback holds references to locals of this test, so it must be replaced before they go
  // out of scope.
  HostSetDriver(HostDriver{});
  // Proves that the callback ran; its expectations would otherwise be skipped unnoticed.
  EXPECT_FALSE(firstPresent);
  EXPECT_EQ(status, 0) << "the quit page ends the run through the shut-down road\n" << TempFolder::Read(folder.path() + "/dest/debug.txt");
  EXPECT_EQ(loadBuffer, work);
  EXPECT_EQ(menuScratch[0], work + 1280);
  EXPECT_EQ(menuScratch[1], work + 1280);
  // The three drawing cursors start 32768 bytes apart, all inside the 131072 bytes cleared at the
  // start of the work space.
  EXPECT_EQ(skyCellCursor, work);
  EXPECT_EQ(tileTextureCursor, work + 32768);
  EXPECT_EQ(primitiveListCursor, work + 65536);
  EXPECT_EQ(frontEndMode, 1);
  EXPECT_EQ(rendererLoaded, 0);
  EXPECT_EQ(installMode, 2);

  EXPECT_EQ(std::string(reinterpret_cast<const char*>(messageText)), "DUNEX");
  EXPECT_TRUE(AllBytes(creditsData, sizeof creditsData, 0x5A)) << "a missing file leaves its buffer as it was";
  EXPECT_TRUE(AllBytes(inGameText, sizeof inGameText, 'T')) << "a longer file is cut at the buffer's end";
  EXPECT_EQ(saveScreenPicture[0], MakeStartupFile("grabs\\backdnx2.mgl")[0]);

  // Files read before the change of folder came from the start folder; config.dat, written on
  // the way out, went to the destination.
  EXPECT_TRUE(std::filesystem::exists(folder.path() + "/dest/config.dat"));
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/config.dat"));
  ReleaseGameDevices();
  HeadlessCatchExit(false);
}
}  // namespace
