/*
 * Handles the menu pages one frame at a time: a page reads the mouse, changes shared settings or
 * menu globals, draws the background, then puts knobs, buttons and texts over it. A page stays up
 * while menuExitCode is 0; handlers set that code, often with menuItem, to leave. mouseLeftClick
 * stays set while the button is held, so clicks that step or toggle a value wait for the release,
 * while the volume sliders follow the held mouse. Settings words may be out of range, so they are
 * checked before they index a text table.
 */
#include "game/frontend/front_end_pages.h"

#include <cstdio>

#include "game/frontend/best_times.h"
#include "game/frontend/front_end.h"
#include "game/frontend/menu_kit.h"
#include "game/frontend/mouse_waits.h"
#include "game/frontend/music_volume.h"
#include "game/sim/track_records.h"
#include "game/world/race_state.h"
#include "platform/app_shell.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/input_mapping.h"
#include "port/renderer.h"
#include "port/video_memory.h"

int32_t bestTimesTrack = 0;

namespace {
// The pages' texts as stored: the lower-case letters are the page font's accented capitals.
LanguageTexts kLanguageNames = {"ENGLISH", "FRANCAIS", "DEUTSCH", "ESPAoOL", "ITALIANO", "PORTUGUiS"};
LanguageTexts kMusicOrder0 = {"NORMAL", "NORMAL", "NORMAL", "NORMAL", "NORMALE", "NORMAL"};
LanguageTexts kMusicOrder1 = {"RANDOM", "ALiATOIRE", "ZUFfLLIG", "CASUALE", "ALEATORIO", "AO ACASO"};
LanguageTexts kMoreButton = {"MORE...", "OPTIONS...", "OPTIONEN...", "OPCIONES...", "OPZIONI...", "OPfsES..."};
LanguageTexts kGraphicsTitle = {"GRAPHICAL OPTIONS", "OPTIONS GRAPHIQUES", "GRAFIKOPTIONEN",
                                "OPCIONES GRcFICAS", "OPZIONI GRAFICI",    "OPfsES GRbFICAS"};
LanguageTexts kViewDistanceLabel = {"VIEW DISTANCE", "PERSPECTIVE", "SICHTWEITE",
                                    "PERSPECTIVA",   "PROSPETTIVA", "PERSPECTIVA"};
LanguageTexts kLightingLabel = {"LIGHTING EFFECTS",  "ECLAIRAGES",    "LICHTEFFEKTE",
                                "EFECTOS LUMINOSOS", "ILLUMINAZIONE", "ILUMINAfAO"};
LanguageTexts kFilteringLabel = {"BILINEAR FILTERING", "BILINEAR FILTERING", "BILINEAR FILTERING",
                                 "BILINEAR FILTERING", "BILINEAR FILTERING", "BILINEAR FILTERING"};
LanguageTexts kQuitQuestion = {"ARE YOU SURE YOU WANT TO QUIT ?", "ETES-VOUS SwR DE VOULOIR QUITTER ?",
                               "MtCHTEN SIE WIRKLICH VERLASSEN?", "QUERIA SALIR DEL JUEGO?",
                               "DESIDERA SALIRE DEL GIOCO?",      "VOCi QUER SAIR DO JOGO?"};
LanguageTexts kQuitLabel = {"QUIT", "QUITTER", "VERLASSEN", "ABANDONAR", "ESCI", "ABANDONAR"};
// Three words per language, near to far, picked by Language() * 3 + distance: language 2 with
// distance 1 gives entry 7, MITTEL.
const char* const kViewDistances[languageCount * 3] = {
    "NEAR",  "MEDIUM", "FAR",   "PROCHE", "MOYENNE", "LOINTAIN", "NAH",   "MITTEL", "WEIT",
    "CERCA", "MEDIA",  "LEJOS", "VICINA", "MEDIA",   "LONTANA",  "PERTO", "MiDIA",  "DISTANTE"};
// Yes comes first in each pair, so a setting stored as 0 reads as yes and 1 as no: language 2 with
// value 1 gives entry 5, NEIN.
const char* const kYesNo[languageCount * 2] = {"YES", "NO", "OUI", "NON", "JA", "NEIN",
                                               "Sl",  "NO", "Sl",  "NO",  "SIM", "NdO"};
// Indexed by resolutionIndex. The step functions below move entry 0 to 1 for any renderer but
// software.
const char* const kResolutions[6] = {" 320 X 200 ", " 512 X 384 ", " 640 X 400 ",
                                     " 640 X 480 ", " 800 X 600 ", "1024 X 768 "};
const char* const kRendererNames[4] = {" SOFTWARE ", " DIRECT 3D", " POWER VR ", "   3DFX   "};

int32_t Language() { return language >= 0 && language < languageCount ? language : 0; }
const char* Text(LanguageTexts& texts) { return texts[Language()]; }
// A settings word from config.dat may hold anything: texts are picked only for values in range.
const char* YesNo(int32_t value) { return value == 0 || value == 1 ? kYesNo[Language() * 2 + value] : "?"; }

ConsoleRect Rect(const GlyphRect& g) { return ConsoleRect{g.x, g.y, g.width, g.height}; }

// True on every frame the button is held inside the rectangle, not just the first, so a caller
// that toggles something must wait for the release itself.
bool Clicked(int32_t x, int32_t y, int32_t w, int32_t h) { return mouseLeftClick && MouseInRect(x, y, w, h); }

// ---- Standard pages ----
constexpr Hotspot kPlayersHotspots[4] = {
    {204, 138, 247, 74, 0, 2}, {198, 215, 258, 74, 1, 2}, {108, 294, 439, 74, 2, 2}, {14, 368, 72, 72, 99, 1}};
constexpr int32_t kPlayersHighlights[3] = {0, 1, 7};
constexpr Hotspot kOptionsHotspots[4] = {
    {222, 138, 210, 74, 0, 2}, {120, 216, 415, 74, 1, 2}, {165, 294, 325, 74, 2, 2}, {14, 368, 72, 72, 99, 1}};
constexpr int32_t kOptionsHighlights[3] = {9, 5, 2};
constexpr Hotspot kGameTypeHotspots[4] = {
    {189, 92, 277, 74, 0, 2}, {166, 170, 322, 74, 1, 2}, {234, 249, 187, 73, 2, 2}, {14, 368, 72, 72, 99, 1}};
constexpr int32_t kGameTypeHighlights[4] = {8, 11, 6, 3};
constexpr Hotspot kMainHotspots[2] = {{235, 135, 187, 74, 0, 2}, {190, 216, 322, 74, 1, 2}};
constexpr Hotspot kSpareHotspots[3] = {{204, 138, 247, 74, 0, 0}, {198, 215, 258, 74, 1, 0}, {108, 294, 439, 74, 2, 0}};
constexpr Hotspot kFlagHotspots[6] = {{104, 16, 169, 120, 0, 2},  {104, 160, 185, 136, 1, 2},
                                      {104, 304, 185, 128, 2, 2}, {400, 16, 183, 119, 3, 2},
                                      {400, 161, 175, 127, 4, 2}, {401, 304, 175, 128, 5, 2}};
// Hotspot n shows the flag of language kFlagLanguage[n].
constexpr int32_t kFlagLanguage[6] = {0, 2, 1, 4, 3, 5};
// The flag sheets as pages 1 to 6 take them.
const char* const kFlagSheets[6] = {"grabs\\flag00.grb", "grabs\\flag02.grb", "grabs\\flag01.grb",
                                    "grabs\\flag03.grb", "grabs\\flag04.grb", "grabs\\flag05.grb"};

// Handed to StandardPageStep by the game type page. With no game in progress, item 0 is swapped
// for 99 and the exit code put back to 0, so choosing it does not end the page.
void NoItemWithoutGame() {
  if (gameInProgress == 0 && menuItem == 0) {
    menuItem = 99;
    menuExitCode = 0;
  }
}

void DrawKnob(int32_t x, int32_t y) {
  const ConsoleRect source{368, 504, 24, 36};
  BlitOverlayKeyed(source, ConsoleRect{static_cast<int16_t>(x), static_cast<int16_t>(y), 24, 36});
}

void DrawOverlayImage(int16_t sx, int16_t sy, int16_t x, int16_t y) {
  BlitOverlayKeyed(ConsoleRect{sx, sy, 50, 53}, ConsoleRect{x, y, 50, 53});
}

int32_t Clamp(int32_t v, int32_t low, int32_t high) { return v < low ? low : v > high ? high : v; }
}  // namespace

void PlayersPage() {
  StandardPageStep({kPlayersHotspots, 4, kPlayersHighlights, 3, playersButtons, nullptr});
}

void OptionsPage() {
  StandardPageStep({kOptionsHotspots, 4, kOptionsHighlights, 3, optionsButtons, nullptr});
}

void GameTypePage() {
  StandardPageStep({kGameTypeHotspots, 4, kGameTypeHighlights, 4, gameTypeButtons, NoItemWithoutGame});
}

void MainMenuPage() {
  menuItem = PollHotspots(kMainHotspots, menuItem, 2);
  BlitWorkSpaceImageBackbuffer();
  if (menuItem == 0 || menuItem == 1) {
    const Highlight& h = highlights[menuItem == 0 ? 4 : 10];
    BlitOverlayKeyed(Rect(h.source), ConsoleRect{h.x, h.y, h.source.width, h.source.height});
  }
  AnimateButton(&backButton, 0);
  DrawMenuText(32, 444, Text(kQuitLabel), 0, 0, 255, 255, 255);
  if (menuExitCode == 2 && (menuItem == 0 || menuItem == 1)) RunButtonToEnd(&mainButtons[menuItem]);
  // The back button serves as quit here: its square ends at y 440, just above the quit label at
  // 444, and a click leaves with item 3.
  if (Clicked(14, 368, 72, 72)) {
    menuExitCode = 2;
    menuItem = 3;
    RunButtonToEnd(&backButton);
  }
  // Tested last, so the idle exit replaces any choice made in the same frame.
  if (menuIdleCount > kMenuIdleLimit) {
    menuItem = 0;
    menuExitCode = -1;
  }
}

void SpareChoicePage() {
  menuItem = PollHotspots(kSpareHotspots, menuItem, 3);
  BlitWorkSpaceImageBackbuffer();
  if (menuIdleCount > kMenuIdleLimit) menuExitCode = -1;
}

void GameOptionsPage() {
  // No wait for release, so the slider follows the mouse while the button is held. The strip is
  // wider than the range: x 337 gives 128, while x 196 gives -13 and is clamped to 0.
  if (Clicked(196, 180, 286, 28)) {
    musicVolume = Clamp(mouseX - 209, 0, 255);
    ApplyMusicVolume(256);
  }
  // Effects go up to 256, where a click on the music strip stops at 255.
  if (Clicked(196, 294, 286, 28)) {
    effectsVolume = Clamp(mouseX - 209, 0, 256);
    PlayFrontEndSample(2);
  }
  if (Clicked(218, 406, 218, 36)) {
    const int32_t before = musicOrder;
    musicOrder = musicOrder == 0 ? 1 : 0;
    WaitLeftButtonUp();
    if (musicOrder != before) {
      StartMenuMusic();
      PlayFrontEndSample(0);
    }
  }
  BackButtonClicked();
  BlitWorkSpaceImageBackbuffer();
  AnimateButton(&backButton, 0);
  // Clamped again because the stored volumes may be out of range; a volume of 128 puts the knob's
  // left edge at x 315.
  DrawKnob(Clamp(musicVolume, 0, 256) + 187, 179);
  DrawKnob(Clamp(effectsVolume, 0, 256) + 187, 293);
  DrawMenuText(282, 412, musicOrder == 1 ? Text(kMusicOrder1) : Text(kMusicOrder0), 0, 0, 255, 0, 0);
}

// Moves to the next available renderer, wrapping to software. The checks run in rising order and
// each hands on to the next: from 0, with only Glide available, the choice goes 1, 2, 3 and stays;
// with none available it goes on to 4 and wraps to 0.
void StepRendererChoice() {
  PlayFrontEndSample(0);
  rendererChoice += 1;
  // Resolution 0 is for software only. This runs ahead of the availability checks, so the raise
  // stands even if they wrap back to software.
  if (rendererChoice != 0 && resolutionIndex == 0) resolutionIndex = 1;
  if (rendererChoice == 1 && !d3dAvailable) rendererChoice = 2;
  if (rendererChoice == 2 && !pvrAvailable) rendererChoice = 3;
  if (rendererChoice == 3 && !glideAvailable) rendererChoice = 4;
  if (rendererChoice > 3 || rendererChoice < 0) rendererChoice = 0;
  // Only the resolution button keeps PowerVR off 1024 x 768: chosen before in another renderer,
  // it stays (the PowerVR back-end starts at any size the display offers).
}

// Cycles through all six sizes in software, 1 to 5 for the other renderers and 1 to 4 for PowerVR.
void StepResolution() {
  PlayFrontEndSample(0);
  resolutionIndex += 1;
  if (resolutionIndex > 5 || resolutionIndex < 0) resolutionIndex = 0;
  // Must follow the wrap, which can itself produce 0: Direct3D at 5 goes to 6, then 0, then 1.
  if (rendererChoice != 0 && resolutionIndex == 0) resolutionIndex = 1;
  if (rendererChoice == 2 && resolutionIndex == 5) resolutionIndex = 1;
}

void GraphicsOptionsPage() {
  BackButtonClicked();
  if (Clicked(212, 180, 218, 36)) {
    StepRendererChoice();
    WaitLeftButtonUp();
  }
  if (Clicked(212, 330, 218, 36)) {
    StepResolution();
    WaitLeftButtonUp();
  }
  // Leaves with item 2 chosen. The wait comes before the exit code, so the same press is not still
  // down when the next page tests its own rectangles.
  if (Clicked(270, 400, 100, 36)) {
    PlayFrontEndSample(0);
    menuItem = 2;
    WaitLeftButtonUp();
    menuExitCode = 2;
  }
  BlitWorkSpaceImageBackbuffer();
  AnimateButton(&backButton, 0);
  const int32_t renderer = ConfigWordInRange(kRendererChoiceWord, rendererChoice);
  const int32_t resolution = ConfigWordInRange(kResolutionIndexWord, resolutionIndex);
  DrawMenuText(262, 186, kRendererNames[renderer], 0, 0, 255, 0, 0);
  DrawMenuText(252, 336, kResolutions[resolution], 0, 0, 255, 0, 0);
  DrawMenuText(-1, 400, Text(kMoreButton), 0, 0, 255, 255, 0);
}

void GraphicsOptionsPage2() {
  BackButtonClicked();
  if (Clicked(270, 172, 100, 36)) {
    PlayFrontEndSample(0);
    // Cycles 0, 1, 2, 0; a stored value outside that range, such as 7, goes to 0.
    viewDistance = viewDistance >= 0 && viewDistance < 2 ? viewDistance + 1 : 0;
    WaitLeftButtonUp();
  }
  if (Clicked(296, 272, 50, 36)) {
    PlayFrontEndSample(0);
    // 0 is drawn as yes by YesNo. A word out of range is drawn as a question mark, and one click
    // takes it to 0.
    lightingEffects = lightingEffects == 0 ? 1 : 0;
    WaitLeftButtonUp();
  }
  if (Clicked(296, 372, 50, 36)) {
    // With the software renderer nothing changes and nothing waits: the sound repeats while held.
    PlayFrontEndSample(0);
    if (rendererChoice != 0) {
      bilinearFiltering = bilinearFiltering == 0 ? 1 : 0;
      WaitLeftButtonUp();
    }
  }
  BlitWorkSpaceImageBackbuffer();
  AnimateButton(&backButton, 0);
  const int32_t distance = ConfigWordInRange(kViewDistanceWord, viewDistance);
  DrawMenuText(-1, 36, Text(kGraphicsTitle), 0, 0, 0, 255, 255);
  DrawMenuText(-1, 136, Text(kViewDistanceLabel), 0, 0, 0, 255, 0);
  DrawMenuText(-1, 172, kViewDistances[Language() * 3 + distance], 0, 0, 255, 0, 0);
  DrawMenuText(-1, 236, Text(kLightingLabel), 0, 0, 0, 0, 255);
  DrawMenuText(-1, 272, YesNo(lightingEffects), 0, 0, 255, 0, 0);
  DrawMenuText(-1, 336, Text(kFilteringLabel), 0, 0, 255, 0, 255);
  DrawMenuText(-1, 372, YesNo(bilinearFiltering), 0, 0, 255, 0, 0);
}

void QuitConfirmPage() {
  if (Clicked(250, 222, 50, 36)) {
    PlayFrontEndSample(0);
    WaitLeftButtonUp();
    HandleQuitRequest(1);
  }
  if (Clicked(350, 222, 50, 36)) {
    PlayFrontEndSample(0);
    WaitLeftButtonUp();
    menuExitCode = 1;
  }
  BlitWorkSpaceImageBackbuffer();
  DrawMenuText(-1, 186, Text(kQuitQuestion), 0, 0, 0, 255, 0);
  DrawMenuText(250, 222, YesNo(0), 0, 0, 255, 0, 0);
  DrawMenuText(350, 222, YesNo(1), 0, 0, 255, 0, 0);
}

namespace {
// "%02d : %02d . %02d" of a time in ticks.
void FormatTime(char* out, size_t size, uint32_t ticks) {
  const SplitTime t = TicksToTime(ticks);
  // A time of 1 minute, 5 seconds and 7 hundredths gives 01 : 05 . 07; a result too long for the
  // buffer is cut short.
  std::snprintf(out, size, "%02d : %02d . %02d", t.minutes, t.seconds, t.hundredths);
}
}  // namespace

void BestTimesPage() {
  // Keeps the later indexes into trackTable and trackRecords in range.
  if (bestTimesTrack < 0 || bestTimesTrack >= kTrackCount) bestTimesTrack = 0;
  if (Clicked(570, 348, 50, 53)) {
    PlayFrontEndSample(1);
    // Resetting takes two clicks on the same button: the first sets menuSubState to 1, which
    // brings up the cancel button below it, and the second clears the records and returns to 0.
    if (menuSubState == 1) {
      ResetTrackRecords();
      menuSubState = 0;
    } else {
      menuSubState = 1;
    }
    WaitLeftButtonUp();
  }
  if (menuSubState == 1 && Clicked(570, 420, 50, 53)) {
    PlayFrontEndSample(2);
    menuSubState = 0;
    WaitLeftButtonUp();
  }
  BackButtonClicked();
  BlitWorkSpaceImageBackbuffer();
  AnimateButton(&backButton, 0);
  // Also on the frame that leaves the page: a left button still held after the back button's
  // cycle steps the track down once more.
  if (menuSubState == 0) {
    // Outside the confirm state a left click steps back and a right click steps on, wherever the
    // mouse is. Both wrap: 0 goes to 15 and 15 to 0.
    if (mouseLeftClick) {
      PlayFrontEndSample(0, 4300);
      bestTimesTrack = bestTimesTrack == 0 ? 15 : bestTimesTrack - 1;
      WaitLeftButtonUp();
    } else if (mouseRightClick) {
      PlayFrontEndSample(0, 4500);
      bestTimesTrack = bestTimesTrack == 15 ? 0 : bestTimesTrack + 1;
      WaitRightButtonUp();
    }
  }
  if (menuSubState == 1) {
    DrawMenuText(400, 370, MenuMessage(29), 0, 0, 255, 255, 255);
    DrawMenuText(400, 440, MenuMessage(15), 0, 0, 255, 255, 255);
    DrawOverlayImage(467, 572, 570, 348);
    DrawOverlayImage(394, 572, 570, 420);
  } else {
    DrawMenuText(400, 370, MenuMessage(22), 0, 0, 255, 255, 255);
    DrawOverlayImage(467, 572, 570, 348);
  }
  DrawMenuText(-1, 64, trackTable[bestTimesTrack].name, 0, 0, 255, 255, 255);
  const TrackRecord& record = trackRecords[bestTimesTrack];
  static const int32_t kColours[3][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  char line[64], time[32];
  for (int i = 0; i < 3; ++i) {
    const RecordEntry& e = record.races[i];
    // All bits set marks an empty record, shown as dashes with no initials.
    if (e.time == 0xFFFFFFFFu) {
      std::snprintf(line, sizeof line, "%d  -- : -- . --", i + 1);
    } else {
      FormatTime(time, sizeof time, e.time);
      // The initials come from config.dat or a save slot: at most three characters are shown.
      std::snprintf(line, sizeof line, "%d  %s %.3s", i + 1, time, e.initials);
    }
    DrawMenuText(-1, 128 + 56 * i, line, 0, 0, kColours[i][0], kColours[i][1], kColours[i][2]);
  }
  const char* bestLap = MenuMessage(34);
  // Right-aligned: the label ends at x 260 whatever its width in the current language, and the
  // time starts at 286.
  DrawMenuText(260 - MenuTextWidth(bestLap, 0), 300, bestLap, 0, 0, 255, 255, 0);
  if (record.bestLap.time == 0xFFFFFFFFu) {
    std::snprintf(line, sizeof line, "-- : -- . -- ");
  } else {
    FormatTime(time, sizeof time, record.bestLap.time);
    std::snprintf(line, sizeof line, "%s %.3s", time, record.bestLap.initials);
  }
  DrawMenuText(286, 300, line, 0, 0, 255, 255, 0);
}

// Runs its own frame loop until menuExitCode is set. Picture page 0 takes the background, 1 to 6
// the flag sheets and 7 the font.
void SelectLanguage() {
  LoadPagePicture("grabs\\flag.grb", 0);
  for (int n = 0; n < 6; ++n) LoadPagePicture(kFlagSheets[n], n + 1);
  LoadPagePicture("grabs\\font.grb", 7);
  // The loop runs while this is 0, so a code left from earlier would skip it.
  menuExitCode = 0;
  ShowMouseCursor();
  int32_t flag = -1;
  while (menuExitCode == 0) {
    // The hovered flag; the language is the one that flag shows, taken when it is clicked.
    flag = PollHotspots(kFlagHotspots, -1, 6);
    BlitWorkSpaceImageBackbuffer();
    for (int n = 0; n < 6; ++n) AnimateFlag(&flagButtons[n], n == flag ? -1 : flagButtons[n].currentFrame);
    if (flag >= 0 && flag < 6) DrawMenuText(-1, 240, kLanguageNames[kFlagLanguage[flag]], 0, 0, 255, 255, 255);
    FrameSync(0);
    FlipPage(0);
    HandleQuitRequest(0);
  }
  // If the loop ends with no flag under the mouse, language keeps its value.
  if (flag >= 0 && flag < 6) language = kFlagLanguage[flag];
  // The next page loads the overlays and its own font again.
  overlaysLoaded = 0;
}

void ResetFrontEndPagesState() { bestTimesTrack = 0; }
