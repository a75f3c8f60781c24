/*
 * Runs the whole game: start-up pictures and movie, language choice, then an endless alternation
 * of front end and race session. The functions steer one another through shared globals, above all
 * raceState, which says what the session runs next and, once it ends, what is shown before the
 * front end returns. Pictures and the front-end and main-game blocks are all read into one load
 * buffer, so each read replaces the last. A block must therefore be read after any loading picture
 * and before the code that uses it.
 */
#include "game/shell/game_loop.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/frontend/best_times.h"
#include "game/frontend/front_end.h"
#include "game/frontend/front_end_pages.h"
#include "game/frontend/picture.h"
#include "game/frontend/save_slots.h"
#include "game/frontend/startup_data.h"
#include "game/shell/data_files.h"
#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/game_sound.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "platform/movie.h"
#include "port/config_files.h"

uint8_t* loadBuffer = nullptr;

namespace {
const char* const kLanguageFolders[6] = {"ENG", "FRE", "GER", "SPA", "ITA", "POR"};

// Pictures are decoded into a buffer of their own: a picture read into the track load area
// (627000 bytes) would be decoded past that area's end 480000 bytes in, and a compressed
// picture longer than 480000 bytes would be overwritten while it is decoded.
constexpr size_t kDecodedPictureBytes = 640 * 480 * 2;
// Shared by every decode, so a picture stays valid only until the next one is decoded.
alignas(4) uint8_t decodedPicture[kDecodedPictureBytes];

// False whenever the front end is up, whichever renderer is active; DisplayPicture then falls
// through to its plain 640x480 upload.
bool RaceRendering(int32_t kind) { return !frontEndMode && activeRenderer == kind; }

// Returns -1 while there is no load buffer. Callers pass the result on as the picture size, and
// Decode rejects sizes of zero or less.
int32_t ReadIntoLoadBuffer(const char* name, bool pathRule) {
  char path[kDataPathCapacity];
  if (pathRule)
    ApplyDataPathRule(name, path, sizeof path);
  else
    std::snprintf(path, sizeof path, "%s", name);
  return loadBuffer ? ReadCdFileRetry(path, loadBuffer, kLoadBufferCapacity) : -1;
}

void ReadFrontEndData() {
  FileReadPrologue(0);
  ReadIntoLoadBuffer("\\FRONTEND.BIN;1", false);
}

void ReadMainGameData() { ReadIntoLoadBuffer("\\MAINGAME.BIN;1", false); }

void PlayOutro() {
  ShutdownGameSound();
  InitGameSound();
  PlayMovie(1, "\\AVI\\E_AVI\\OUTRO.AVI", 240);
}

// A negative result means there is nothing to show. The buffer is cleared first so that a picture
// that decodes short leaves zeros, not the rest of the previous picture.
int32_t Decode(const uint8_t* picture, int32_t size) {
  if (!picture || size <= 0) return -1;
  std::memset(decodedPicture, 0, sizeof decodedPicture);
  return DecompressPicture(picture, static_cast<size_t>(size), decodedPicture, sizeof decodedPicture);
}

// Entry numbers have a gap: 0 to 127 are stored as they are, 144 to 285 move down by 16. Entry 144
// lands at index 128 and 285 at 269, while 130 is ignored.
void SetProgressEntry(int32_t entry, uint32_t value) {
  if (entry >= 0 && entry < 128) switchProgress[entry] = value;
  if (entry >= 144 && entry <= 285) switchProgress[entry - 16] = value;
}

void SetProgressRange(int32_t first, int32_t last, uint32_t value) {
  for (int32_t e = first; e <= last; ++e) SetProgressEntry(e, value);
}

// Keeps the two tables inverse to each other, place to vehicle and vehicle to place. Neither
// argument is checked, so both must be valid indices.
void OfferVehicle(int32_t place, int32_t vehicle) {
  vehicleRoster[place] = static_cast<int8_t>(vehicle);
  vehicleRosterIndex[vehicle] = static_cast<int8_t>(place);
}

// The front end until it starts a race session: the outro when chosen, and a network guest's
// start request to the host.
void FrontEnd() {
  for (;;) {
    RunFrontEnd();
    if (menuExitCode == -2) {
      PlayOutro();
      continue;
    }
    ShowLoadingScreen(-1);
    if (!netGameActive) return;
    // A leave request left from an earlier session would make NetWaitFor give up at once.
    netLeaveRequest = 0;
    if (netIsHost) return;
    NetSendStartRequest();
    netStartReplied = 0;
    netHostRunning = 0;
    // No answer in time counts as a refusal; the guest then goes round the loop to the front end
    // again.
    if (!NetWaitFor(netStartReplied)) netStartAllowed = 0;
    if (netStartAllowed != 0) return;
    raceState = 0;
  }
}

void SetChosenCameraModes() {
  raceArena.views[0].chosenCameraMode = 1;
  raceArena.views[1].chosenCameraMode = 1;
}

void RaceSession() {
  // 0, 12 and 13 end the session. GameLoop tells them apart afterwards: 12 plays the outro and 13
  // shows loading picture 4.
  while (raceState != 0 && raceState != 12 && raceState != 13) {
    switch (raceState) {
      case 6:
        aiAggression = 7;
        twoViews = splitScreen;
        if (netGameActive && !netIsHost) {
          netHostRunning = 0;
          // On a timeout the leave request is raised, but RunRace is still called.
          if (!NetWaitFor(netHostRunning)) netLeaveRequest = 1;
        }
        RunRace();
        break;
      case 1:
      case 2:
        twoViews = 0;
        trackIndex = 16;
        RunRace();
        break;
      case 10:
        // The loading picture goes first because it is read into the same buffer as the front-end
        // data the save screen follows. The same order holds below for the main-game data.
        ShowLoadingScreen(-1);
        ReadFrontEndData();
        RunRaceSaveScreen();
        ShowLoadingScreen(-1);
        ReadMainGameData();
        raceState = 11;
        twoViews = 0;
        trackIndex = 16;
        chosenVehicle = -1;
        SetChosenCameraModes();
        RunRace();
        break;
      default:
        // No race run ends in another state; should one, the session ends rather than spin.
        raceState = 0;
        break;
    }
  }
}
}  // namespace

// Install mode 2 takes the name as it stands; otherwise a backslash and the source path go in
// front, so a source path of DATA turns \A.BIN into \DATA\A.BIN. A result longer than the capacity
// is cut, still terminated.
void ApplyDataPathRule(const char* name, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  if (installMode == 2)
    std::snprintf(out, capacity, "%s", name);
  else
    std::snprintf(out, capacity, "\\%s%s", sourcePath, name);
}

int32_t ShowLoadingScreen(int32_t n) {
  // This draws from the game's own random sequence, so adding or removing a call shifts the
  // numbers that later callers get.
  if (n < 0) n = GameRand() & 3;
  // The low-resolution set goes with the 320x256 rectangle DisplayPicture uses for Direct3D races;
  // the two choices must agree.
  const char* folder = RaceRendering(RENDERER_D3D) ? "\\LOADINGS\\LORES\\" : "\\LOADINGS\\HIRES\\";
  const char* languageFolder = kLanguageFolders[language >= 0 && language < 6 ? language : 0];
  char name[96];
  // Language 1 and n 2 outside a Direct3D race give \LOADINGS\HIRES\FRE\LOAD2.MGL;1.
  std::snprintf(name, sizeof name, "%s%s%s%d%s", folder, languageFolder, "\\LOAD", n, ".MGL;1");
  FileReadPrologue(0);
  int32_t size = ReadIntoLoadBuffer(name, true);
  return DisplayPicture(loadBuffer, size);
}

int32_t DecodeAndUpload(const ConsoleRect* rect, const uint8_t* picture, int32_t size) {
  if (Decode(picture, size) < 0) return 0;
  const int16_t r[4] = {rect->x, rect->y, rect->w, rect->h};
  return UploadImage(r, decodedPicture);
}

int32_t DecodeAndShowStill(const ConsoleRect* rect, const uint8_t* picture, int32_t size) {
  if (Decode(picture, size) < 0) return 0;
  return ShowStillPicture(rect, reinterpret_cast<const uint16_t*>(decodedPicture));
}

// The display is off while the picture is replaced and comes on again at the end. If decoding
// fails, the picture is skipped but the remaining steps still run, and the result is 0 either way.
int32_t DisplayPicture(const uint8_t* picture, int32_t size) {
  pictureChanged = 1;
  SetDisplayEnabled(1);
  SetDisplayEnabled(0);
  DrawEnv draw;
  DefaultDrawEnv(&draw, 0, 0, 320, 256);
  draw.clear = 1;
  draw.clearRed = draw.clearGreen = draw.clearBlue = 0;
  ApplyDrawEnv(&draw);
  DisplayEnv display;
  DefaultDisplayEnv(&display, 0, 0, 320, 256);
  display.screenX = static_cast<int16_t>(screenOffsetX);
  display.screenY = static_cast<int16_t>(screenOffsetY);
  display.screenWidth = 256;
  display.screenHeight = 256;
  ApplyDisplayEnv(&display);
  WaitDrawingDone(0);
  FrameSync(1);
  if (RaceRendering(RENDERER_PVR)) {
    const ConsoleRect rect{0, 0, 640, 480};
    DecodeAndShowStill(&rect, picture, size);
  } else if (RaceRendering(RENDERER_D3D)) {
    const ConsoleRect rect{0, 0, 320, 256};
    DecodeAndUpload(&rect, picture, size);
    PresentPictureIfPending();
  } else if (RaceRendering(RENDERER_SOFTWARE)) {
    // The software back-end keeps the console's columns from 320 on at four times their column
    // (its texture layout), so a 640-wide picture uploaded into its video memory would show only
    // its left half. The picture goes through the work surface instead, scaled to the race
    // resolution, and the video memory's texture pages stay as they were.
    if (Decode(picture, size) >= 0) {
      ConvertPicture15ToWorkSpace(reinterpret_cast<const uint16_t*>(decodedPicture));
      BlitWorkSpaceScaled(ConsoleRect{0, 0, 640, 480});
    }
  } else {
    const ConsoleRect rect{0, 0, 640, 480};
    DecodeAndUpload(&rect, picture, size);
  }
  ApplyDisplayEnv(&display);
  FrameSync(204);
  WaitDrawingDone(0);
  SetDisplayEnabled(1);
  return 0;
}

// Later writes override earlier ones, so the order matters: everything is set to 1 first, then the
// exceptions.
void ResetGameProgress() {
  SetProgressRange(0, 127, 1);
  SetProgressRange(144, 285, 1);
  for (int32_t e : {26, 94, 95, 118}) SetProgressEntry(e, 0);
  // Takes back part of the range set above: 144 to 189 become 0, and 190 to 285 stay at 1.
  SetProgressRange(144, 189, 0);
  SetProgressEntry(8, 2);
  SetProgressRange(96, 98, 0);
  SetProgressRange(99, 102, kSwitchOn);
  std::memset(vehicleRoster, -1, sizeof vehicleRoster);
  std::memset(vehicleRosterIndex, -1, sizeof vehicleRosterIndex);
  // Place 0 gets vehicle 2, which GameLoop then gives to the first racer after a reset.
  const int32_t firstFour[4] = {2, 3, 0, 1};
  for (int p = 0; p < 4; ++p) OfferVehicle(p, firstFour[p]);
  if (netGameActive) {
    // Cleared before the split-screen test below, so a network game never gets the split-screen
    // switches.
    splitScreen = 0;
    SetProgressRange(103, 114, kSwitchOn);
    for (int p = 4; p < kRosterSize; ++p) OfferVehicle(p, p);
  }
  if (splitScreen) {
    SetProgressRange(10, 18, kSwitchOn);
    SetProgressEntry(25, kSwitchOn);
    SetProgressEntry(115, kSwitchOn);
  }
}

bool NetWaitFor(const int32_t& flag) {
  int32_t waited = 0;
  while (!flag) {
    // The flag is tested first, so an answer that has already arrived wins over a leave request or
    // an expired wait.
    if (netLeaveRequest || waited >= kNetWaitTicks) return false;
    FrameSync(0);
    // Counting at least one tick a frame makes the wait end even if the tick count stays at 0.
    waited += std::max(ticksThisFrame, 1);
  }
  return true;
}

void GameLoop() {
  // The console library's start-up; only the first call does anything here.
  FrameSync(0);
  SetDisplayEnabled(0);
  StartupNoOpA(0);
  StartupNoOpB();
  StartupNoOpC(0);
  StartupNoOpD(0);
  StartupNoOpE(0);
  StartupNoOpF(0);
  StartupNoOpG(2);
  ResetCDAudio();
  StartupNoOpH();
  RegisterPadBuffers(&padBuffers[0], 34, &padBuffers[1], 34);
  StartPadReading();
  GameSrand(kGameRandomSeed);
  StartupNoOpI(1);
  // Set before the first picture, because DisplayPicture copies the offset into its display
  // settings.
  screenOffsetY = 16;
  FileReadPrologue(0);

  // Read without a language folder, since the language is not chosen until after the movie.
  DisplayPicture(loadBuffer, ReadIntoLoadBuffer("\\LOADINGS\\HIRES\\LOAD0.MGL;1", true));
  if (pvrAvailable) DisplayPicture(loadBuffer, ReadIntoLoadBuffer("\\LOADINGS\\LOADP.MGL;1", true));
  ReadFrontEndData();
  PlayMovie(1, "\\AVI\\E_AVI\\DUNEX.AVI", 240);
  SelectLanguage();
  raceState = 0;
  ResetTrackRecords();
  for (RacerSlot& racer : racerSlots) racer.points = 0;

  for (;;) {
    ShutdownRenderer();
    if (raceState == 13) {
      ShowLoadingScreen(4);
      FrameSync(100);
    } else {
      ShowLoadingScreen(-1);
    }
    ReadFrontEndData();
    if (raceState == 12) PlayOutro();
    FrontEnd();
    // If the renderer does not start, the loop returns to the front end and no session begins.
    if (!StartRenderer()) continue;
    // Progress is reset when exit code -1 comes with no game in progress, or when another exit
    // comes with a new game chosen. Otherwise the existing tables are kept.
    if ((menuExitCode == -1 && gameInProgress == 0) || (menuExitCode != -1 && newGameChosen == 1)) ResetGameProgress();
    // Must follow the reset, which rewrites the roster.
    racerSlots[0].vehicleIndex = vehicleRoster[0];
    for (int s = 1; s < kRacerSlotCount; ++s) racerSlots[s].vehicleIndex = -1;
    racerSlots[0].player = 0;
    racerSlots[1].player = 1;
    racerSlots[2].player = racerSlots[3].player = -1;
    // The front end's block is no longer needed here, so the main-game block may replace it in the
    // load buffer.
    ReadMainGameData();
    // Chooses the session's first run: 6 keeps the track already set, while 1 makes RaceSession
    // set track 16 with a single view.
    raceState = menuExitCode == -1 ? 6 : 1;
    freshFromFrontEnd = 1;
    chosenVehicle = -1;
    SetChosenCameraModes();
    unlockFanfareTimer = 0;
    RaceSession();
  }
}
