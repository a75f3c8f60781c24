/*
 * Brings the game from process start to its main loop. GameMain reads the settings, starts input
 * and sound, creates the two memory surfaces, divides the work surface among its users, loads the
 * table of start-up files and the save data, and then enters GameLoop. The order matters: the
 * surfaces must exist before their addresses are taken and cleared, and the in-game text must be
 * loaded before it is indexed.
 */
#include "game/shell/startup.h"

#include <cstring>

#include "game/frontend/in_game_text.h"
#include "game/frontend/save_slots.h"
#include "game/frontend/startup_data.h"
#include "game/render/model_drawing.h"
#include "game/render/near_landscape_tiles.h"
#include "game/render/sky.h"
#include "game/shell/game_loop.h"
#include "host/win/files.h"
#include "host/win/window.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "port/config_files.h"
#include "port/file_access.h"
#include "port/console_graphics.h"
#include "port/console_sound.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/sound_startup.h"
#include "port/video_memory.h"
#include "port/renderer.h"

// The array takes its size from kStartupFileCount, so a new row needs the constant raised too. A
// count above the number of rows would leave entries with a null name for the loading loop.
const StartupFile startupFiles[kStartupFileCount] = {
    {"grabs\\messages.bin", messageText, kMessageTextSize},
    {"grabs\\cred.bin", creditsData, kCreditsDataSize},
    {"grabs\\charssm.tab", smallFontGlyphs, kFontGlyphsSize},
    {"grabs\\charssm.tim", smallFontImage, kFontImageSize},
    {"grabs\\backdnx2.mgl", saveScreenPicture, kPictureBufferSize},
    {"grabs\\chars.tim", menuFontImage, kFontImageSize},
    {"grabs\\chars.tab", menuFontGlyphs, kFontGlyphsSize},
    {"grabs\\padbuts.grb", padButtonGraphics, kPadButtonGraphicsSize},
    {"grabs\\warning.mgl", warningPicture, kPictureBufferSize},
    {"tbls\\chars1.tab", hudFontGlyphs[0], kFontGlyphsSize, &hudFontGlyphBytes[0]},
    {"tbls\\chars2.tab", hudFontGlyphs[1], kFontGlyphsSize, &hudFontGlyphBytes[1]},
    {"tbls\\ingame.bin", inGameText, kInGameTextSize, &inGameTextBytes},
};

namespace {
// A work surface row is 1280 bytes, or 640 pixels of 16 bits, so row 960 starts at 960 * 1280 =
// 1228800.
constexpr size_t kWorkSpacePage2Offset = 1228800;  // row 960: picture page 2
constexpr size_t kVramClearedBytes = 4194304;      // rows 0 to 511
constexpr size_t kWorkSpaceClearedBytes = 131072;
constexpr size_t kPage2ClearedBytes = 262144;

uint8_t* LockedAddress(int32_t (*lock)(DDSURFACEDESC*), int32_t (*unlock)(), const char* code) {
  DDSURFACEDESC description;
  // A lock that succeeds but gives no address is as fatal as a failed one. The code below counts
  // on ExFatalError not returning.
  if (!lock(&description) || !description.lpSurface) ExFatalError("GameMain:", code);
  auto* address = static_cast<uint8_t*>(description.lpSurface);
  unlock();
  return address;
}
}  // namespace

int32_t LoadStartupFile(const StartupFile& file) {
  // A missing file leaves its buffer as it was; a longer one is cut at the buffer's end.
  int32_t got = LoadFile(file.name, file.buffer, file.capacity);
  // The kept size is never negative, so readers can use it as a length, while the caller still
  // gets the raw result.
  if (file.loadedBytes) *file.loadedBytes = got > 0 ? got : 0;
  return got;
}

void GameMain() {
  SetWindowTextA(mainWindow, kWindowTitle);
  // Before the settings are read: the PowerVR probe sees the built-in filtering choice.
  DetectRenderers();
  rendererLoaded = 0;
  debugTextX = debugTextY = 0;
  ReadConfigIni();
  ReadControlBindings();
  // config.dat, then the best times from its records staging block.
  LoadConfigDat();

  soundEnabled = 0;
  DetectJoysticks();
  StartSoundOutput();
  for (ConsoleVoice& voice : consoleVoices) {
    voice.state = -1;
    voice.volume = -1;
    // 0xFFFF in an int16 is -1, the same mark as in state and volume.
    voice.attributes.volumeLeft = voice.attributes.volumeRight = static_cast<int16_t>(0xFFFF);
  }

  CreateVramSurface();
  CreateWorkSpaceSurface();
  // The addresses stay valid while the surfaces live; the memory is used without locking.
  uint8_t* vram = LockedAddress(LockVram, UnlockVram, "Couldn't lock Vram ");
  uint8_t* workSpace = LockedAddress(LockWorkSpace, UnlockWorkSpace, "Couldn't lock WorkSpace ");
  vramPixels = reinterpret_cast<uint16_t*>(vram);
  workSpacePixels = reinterpret_cast<uint16_t*>(workSpace);
  workSpacePage2 = reinterpret_cast<uint16_t*>(workSpace + kWorkSpacePage2Offset);

  // The offsets below are byte offsets into the work surface.
  std::memset(workSpace, 0, kWorkSpaceClearedBytes);
  std::memset(vram, 0, kVramClearedBytes);
  std::memset(workSpace + kWorkSpacePage2Offset, 0, kPage2ClearedBytes);
  // These areas share the first 131072 bytes, which were cleared above. loadBuffer and
  // skyCellCursor both start at byte 0 and menuScratch one row later, so data loaded through one
  // overwrites what another left there.
  loadBuffer = workSpace;
  menuScratch[0] = menuScratch[1] = workSpace + 1280;
  skyCellCursor = workSpace;
  tileTextureCursor = workSpace + 32768;
  primitiveListCursor = workSpace + 65536;

  // The factors are 1/640 and 1/480, so the scales are relative to a 640 by 480 screen: 1280 by
  // 960 gives 2.0 both ways.
  displayScaleX = static_cast<float>(screenWidth) * 0.0015625f;
  displayScaleY = static_cast<float>(screenHeight) * 0.0020833333f;

  for (const StartupFile& file : startupFiles) LoadStartupFile(file);
  IndexInGameText();

  LoadSaveData();
  ResetTickBase();

  frontEndMode = 1;
  // From here relative file names resolve against destinationPath. The start-up table, whose names
  // are relative, has been read by now. An empty path keeps the current directory.
  if (destinationPath[0]) SetCurrentDirectoryA(destinationPath);
  HideMouseCursor();
  CalcDisplayShifts();
  GameLoop();
}
