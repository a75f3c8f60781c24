// The start-up files the menus and the race text read, loaded one at a time by the start-up's own
// load of its table (the first byte of the input chooses the file, or from 240 on leaves it
// missing; an empty file, a short one and one longer than its buffer take the load's own paths),
// the in-race texts then indexed as the start-up indexes them. Then the file's readers, as the game uses them:
//   tbls\ingame.bin, tbls\chars1.tab, tbls\chars2.tab: one race frame's overlay (the next two
//      bytes choose its state: language, race state, game type, the race's end, the messages up,
//      the pause menu's place, and which of five situations the frame shows): the HUD panels and
//      the prompts, the pause menu, the save offer and the race-again question, the initials
//      entry, or the vehicle choice, each by its own callers, draw their texts with the HUD fonts
//      and sprites into the frame's overlay table. The table is not walked into the software
//      back-end: its clipping and set-up of every glyph's quad took three quarters of a run;
//   grabs\chars.tab, grabs\charssm.tab: every character measured by the menu fonts;
//   grabs\messages.bin: every menu message of every language found.
// The other files hold the data set's (so a text is drawn with real glyphs); the pictures, font
// images and credits are drawn in fuzz_front_end_files.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fuzz/seeds.h"
#include "fuzz/target_support.h"
#include "game/frontend/end_of_race_dialogs.h"
#include "game/frontend/front_end.h"
#include "game/frontend/in_game_text.h"
#include "game/frontend/menu_kit.h"
#include "game/frontend/pause_menu.h"
#include "game/frontend/race_hud.h"
#include "game/frontend/startup_data.h"
#include "game/render/race_drawing_setup.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/shell/race_view_setup.h"
#include "game/shell/startup.h"
#include "game/sim/race_progress.h"
#include "game/world/level_tables.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "port/console_graphics.h"
#include "tests/fixtures/hud_data.h"

namespace {
volatile uint32_t sink;  // unsigned: sums of outside values wrap

uint32_t spriteWords[4][4096];
// Bytes of each buffer the data set's file or the last input filled.
int32_t filled[kStartupFileCount];

void Start() {
  frontEndMode = 0;
  for (int i = 0; i < kStartupFileCount; ++i) filled[i] = FuzzPutDataSetStartupFile(i, startupFiles[i].capacity);
  IndexInGameText();
  ResetRaceViewsState();
  SetupRaceViews(0, 0);
  // The HUD's sprite models as the race set-up leaves them (each sprite's texture turned).
  for (int m = 68; m <= 71; ++m) {
    const std::vector<uint32_t> words = MakeHudSpriteModel(m).primitives;
    if (words.size() > 4096) __builtin_trap();
    std::memcpy(spriteWords[m - 68], words.data(), words.size() * 4);
    modelTable[m].primitives = reinterpret_cast<uint8_t*>(spriteWords[m - 68]);
    RotateQuadTexture(modelTable[m].primitives + 28);
  }
  for (int s = 0; s < kRacerSlotCount; ++s) {
    racerSlots[s].vehicle = &vehicles[s];
    racerSlots[s].vehicleIndex = s;
    vehicles[s].slotNumber = s;
  }
  raceArena.views[0].racer = raceArena.views[0].controlledRacer = &racerSlots[0];
  raceArena.views[0].slotNumber = 0;
}

// The situations a race frame's overlay shows, each drawn by its own callers in the race frame's
// order: racing (the controller prompt, the HUD panels), paused, at a save point and after the
// race (the save offer, the race-again question), a new best time (the initials), choosing a
// vehicle.
void Racing(uint8_t a, uint8_t) {
  RaceView* view = &raceArena.views[0];
  DrawBlinkPrompt(view, a & 1);
  DrawPowerUpPanel(view);
  DrawLapCounter(view);
  DrawPointsPanel(view);
  DrawTimesPanel(view);
}
void Paused(uint8_t, uint8_t) { RunPauseMenu(0); }
void Asking(uint8_t, uint8_t) {
  CheckSavePoint();
  sink = sink + static_cast<uint32_t>(RunRetryRaceDialog());
}
void Initials(uint8_t, uint8_t) {
  static char initials[4];
  sink = sink + static_cast<uint32_t>(RunInitialsEntry(initials));
}
void ChoosingVehicle(uint8_t, uint8_t b) {
  DrawSelectPrompts(b % 3);
  DrawVehicleSelect();
  DrawSelectPrompt();
}
constexpr void (*kSituations[5])(uint8_t, uint8_t) = {Racing, Paused, Asking, Initials, ChoosingVehicle};

// One race frame's overlay in the state that the two bytes choose.
void DrawRaceFrame(uint8_t a, uint8_t b) {
  static const int32_t kStates[4] = {7, 6, 2, 7};
  static const uint32_t kControl[4] = {0, CONTROL_FINISHED | CONTROL_BEST_LAP, CONTROL_CROSSED_START,
                                       CONTROL_FINISHED | CONTROL_RECORD_ENTRY0};
  language = a % kLanguageCount;
  raceState = kStates[(a >> 3) & 3];
  gameType = (a >> 5) % 6;
  raceOver = b & 1;
  raceEndStep = (b >> 1) & 7;
  raceEndTimer = 20 + (b & 0x70);
  raceEndFade = 2048;
  menuItem = 1 + (b >> 4) % 6;
  pauseConfirmOpen = pauseConfirmSlide = b >> 7;
  pauseSliderOpen = menuItem >> 2 & 1;
  pauseSliderSlide = (b & 0x40) * 2;
  saveOfferChoice = retryRaceChoice = 1 + (a & 1);
  saveOfferOpen = 1;
  initialsLetter = 1 + b % 27;
  initialsOkStage = a >> 7;
  initialsTimer = (a & 2) * 15;
  racerSlots[0].vehicleIndex = b & 15;
  selectNameScale = 4096, selectNameBrightness = 0;  // the name of the vehicle before not drawn
  hudCycle50 = hudCycle25 = promptCycle50 = 0;
  Vehicle& v = vehicles[0];
  v.racePosition = static_cast<int16_t>(a & 3);
  v.lapsDone = static_cast<int16_t>((b >> 2) & 3);
  v.controlWord = kControl[(b >> 2) & 3];
  v.hudLevel = 4096;
  v.lapMessageTimer = (a & 4) * 20;
  v.wrongWayCount = 100;
  v.wrongWayLevel = 24;
  v.comboIndex = static_cast<int16_t>(b % kPowerUpComboCount);
  v.comboPulse[0] = static_cast<int16_t>(a & 31), v.comboPulse[1] = 1;
  // A switch message up: texts 64 to 109.
  v.switchMessage[0] = 1;
  v.switchMessage[1] = static_cast<uint16_t>(144 + (a ^ b) % 46);
  v.switchMessageTimer = 75;
  SwapFrameBlocks();
  ClearDepthSortTableReverse(currentFrameBlock->overlayTable, kOverlayTableSize);  // the views' tables unused
  kSituations[(a ^ b >> 3) % 5](a, b);
  language = 0;
}

void ReadMenuGlyphs(uint8_t, uint8_t) {
  char all[256];
  for (int i = 0; i < 255; ++i) all[i] = static_cast<char>(i + 1);
  all[255] = 0;
  sink = sink + static_cast<uint32_t>(FontTextWidth(all, 0) + FontTextWidth(all, 4));
}

void FindMenuMessages(uint8_t, uint8_t) {
  for (language = 0; language < languageCount; ++language)
    for (int32_t m = 0; m < kMenuMessages; ++m) sink = sink + static_cast<uint32_t>(std::strlen(MenuMessage(m)));
  language = 0;
}

void NoReader(uint8_t, uint8_t) {}

constexpr void (*kReaders[kStartupFileCount])(uint8_t, uint8_t) = {
    FindMenuMessages, NoReader, ReadMenuGlyphs, NoReader,      NoReader,      NoReader,
    ReadMenuGlyphs,   NoReader, NoReader,       DrawRaceFrame, DrawRaceFrame, DrawRaceFrame};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  (void)started;
  const uint8_t choice = FuzzSelector(data, size);
  const int index = choice % kStartupFileCount;
  const uint8_t a = FuzzSelector(data, size), b = FuzzSelector(data, size);
  const StartupFile& file = startupFiles[index];
  // Choices from 240 on write the bytes under another name: the start-up finds the file missing.
  const char* path = choice >= 240 ? "missing.bin" : file.name;
  FuzzWriteFile(path, data, size);
  // The buffer as the start-up finds it (empty, as far as the data set's file filled it: the
  // pictures' buffers are large), the file loaded and the texts indexed.
  std::memset(file.buffer, 0, static_cast<size_t>(filled[index]));
  const int32_t got = LoadStartupFile(file);
  if (got > file.capacity) __builtin_trap();
  IndexInGameText();
  // An indexed text ends inside the loaded bytes.
  for (const auto& row : inGameTextOffsets)
    for (int32_t offset : row)
      if (offset >= 0 && (offset >= inGameTextBytes ||
                          !std::memchr(inGameText + offset, 0, static_cast<size_t>(inGameTextBytes - offset))))
        __builtin_trap();
  kReaders[index](a, b);
  FuzzRemoveFile(path);
  // The data set's file back for the next run.
  filled[index] = FuzzPutDataSetStartupFile(index, std::max(got, filled[index]));
  return 0;
}
