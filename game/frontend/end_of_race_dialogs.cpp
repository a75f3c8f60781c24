/*
 * Runs two yes/no questions and a three-character entry on a turning ring of letters, advanced by
 * one call a frame. Progress stays in the globals between calls, where 0 in a choice or in
 * initialsLetter marks a dialog that has yet to start. A result of 0 means call again; the
 * questions end with 1 for yes or -1 for no, the entry with 1 once confirmed. The dialogs share
 * menuFrameCount and the screen particles, so running two in one frame would advance both twice.
 */
#include "game/frontend/end_of_race_dialogs.h"

#include "game/frontend/front_end.h"
#include "game/frontend/in_game_text.h"
#include "game/frontend/screen_particles.h"
#include "game/sim/game_sound.h"
#include "game/world/race_state.h"
#include "port/console_maths.h"
#include "port/input_mapping.h"

int32_t saveOfferChoice = 0;
int32_t retryRaceChoice = 0;
const char initialsAlphabet[28] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ.";
// 1 to 27 while running, so the character is initialsAlphabet[initialsLetter - 1]; 0 makes the
// next run start afresh.
int32_t initialsLetter = 0;
// Ring position at 4096 a character, 110592 for the full 27.
int32_t initialsRing = 0;
int32_t initialsPos = 0;
int32_t initialsTimer = 0;
int32_t initialsOkStage = 0;

namespace {
constexpr int32_t kAdditive = 1, kSubtractive = 2;

void Sound(int32_t sample) { PlaySample(15, sample, 4096, 8192, 8192, 0); }
bool Pressed(int32_t now, int32_t before) { return now && !before; }
int32_t Abs(int32_t v) { return v < 0 ? -v : v; }

struct YesNoBox {
  int32_t question;
  int32_t startChoice;
  int32_t r, g, b;
};

int32_t RunYesNo(int32_t& choice, const YesNoBox& box) {
  menuFrameCount += 1;
  UpdateScreenParticles();
  DrawScreenParticles();
  // The opening frame only sets the preselected answer and draws no box, and its key presses are
  // ignored.
  if (choice == 0) {
    choice = box.startChoice;
    return 0;
  }
  const FixedKeyState& k = fixedKeys;
  // Up and down need no edge test: the limits 1 and 2 stop a held key after one step.
  if (k.up && choice > 1) {
    Sound(44);
    choice -= 1;
  }
  if (k.down && choice < 2) {
    Sound(44);
    choice += 1;
  }
  if (Pressed(k.enter, k.previousEnter)) {
    const bool yes = choice == 1;
    Sound(yes ? 43 : 42);
    // Back to 0, so the next question opens with its own startChoice again.
    choice = 0;
    return yes ? 1 : -1;
  }
  const int32_t p = (FixedSin(menuFrameCount * 256) >> 7) + 159;
  hudProportional = 1;
  int32_t w = DrawTextId(1, 160, 112, box.question, 127, 127, 127, TEXT_CENTRE, kAdditive, 4096, 4096);
  DrawTextId(1, 162, 114, box.question, 127, 127, 127, TEXT_CENTRE, kSubtractive, 4096, 4096);
  const int32_t yes = choice == 1 ? p : 64, no = choice == 2 ? p : 64;
  const int32_t wy = DrawTextId(0, 160, 136, 2, yes, yes, yes, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
  const int32_t wn = DrawTextId(0, 160, 146, 3, no, no, no, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
  // The panel comes last because its width is that of the widest text, known only from the draw
  // calls, plus 32.
  if (wy > w) w = wy;
  if (wn > w) w = wn;
  w += 32;
  DrawBevelPanel(160 - w / 2, 88, w, 80, box.r, box.g, box.b);
  return 0;
}

void StartInitials() {
  initialsLetter = 1;
  initialsRing = 4096;
  initialsPos = 0;
  initialsTimer = 0;
  initialsOkStage = 0;
}
}  // namespace

int32_t RunSaveOfferDialog() { return RunYesNo(saveOfferChoice, {63, 2, 63, 127, 95}); }

int32_t RunRetryRaceDialog() {
  // A net game gets the "no" result at once, without a box or any change to the choice.
  if (netGameActive) return -1;
  return RunYesNo(retryRaceChoice, {53, 1, 63, 95, 127});
}

void CloseSaveOfferDialog() { saveOfferChoice = 0; }

int32_t RunInitialsEntry(char* buffer) {
  const int32_t f = menuFrameCount;
  const int32_t R = ((FixedSin(f * 64) * 64) >> 12) + 127;
  const int32_t G = ((FixedSin(f * 32) * 64) >> 12) + 127;
  const int32_t B = ((FixedSin(f * 16) * 64) >> 12) + 127;
  const int32_t Z = ((FixedSin(f * 128) * 1024) >> 12) + 512;
  menuFrameCount += 1;
  UpdateScreenParticles();
  DrawScreenParticles();
  hudProportional = 1;
  if (initialsLetter == 0) {
    StartInitials();
    return 0;
  }
  enum Stage { Choosing, Animating, Ok };
  // Fixed before the input is read, so a key pressed now changes the drawing from the next frame.
  const Stage stage = initialsOkStage ? Ok : initialsTimer > 0 ? Animating : Choosing;
  const FixedKeyState& k = fixedKeys;
  if (stage == Ok) {
    if (Pressed(k.enter, k.previousEnter)) {
      StartInitials();
      return 1;
    }
    if (Pressed(k.left, k.previousLeft)) initialsOkStage = 0;
  } else if (stage == Choosing) {
    if (Pressed(k.left, k.previousLeft) && initialsLetter >= 1) initialsLetter -= 1;
    if (Pressed(k.right, k.previousRight) && initialsLetter <= 27) initialsLetter += 1;
    if (initialsLetter == 0) initialsLetter = 27;
    if (initialsLetter == 28) initialsLetter = 1;
    // Enter steps back here; the write below then puts the current letter in that place and cuts
    // off what followed.
    if (Pressed(k.enter, k.previousEnter) && initialsPos > 0) {
      initialsPos -= 1;
      initialsTimer = 30;
    }
    if (Pressed(k.down, k.previousDown)) {
      initialsTimer = 30;
      if (initialsPos < 2)
        initialsPos += 1;
      else
        initialsOkStage = 1;
    }
    // Rewritten every choosing frame, so the text previews the current letter. Position 2 puts the
    // terminator at index 3: the buffer needs 4 bytes.
    if (buffer && initialsPos >= 0 && initialsPos <= 2) {
      buffer[initialsPos] = initialsAlphabet[initialsLetter - 1];
      buffer[initialsPos + 1] = 0;
    }
  }
  // The ring turns the short way to the chosen character.
  const int32_t target = 4096 * initialsLetter;
  // Going from 27 to 1, d is 110592 - 4096 = 106496, above 13 characters (53248), so the ring
  // drops to 0 and moves forward one step instead of back 26.
  int32_t d = initialsRing - target;
  if (d > 53248)
    initialsRing -= 110592;
  else if (d < -53248)
    initialsRing += 110592;
  d = initialsRing - target;
  initialsRing -= d / 4;

  const int32_t t = initialsTimer;
  int32_t rx = 112, ry = 64;
  if (stage == Animating) {
    // The ring swells and returns: radii 112 by 64 at t = 30 and 0, 224 by 128 at t = 15.
    const int32_t kk = Abs(FixedCos(((t - 15) * 1024) / 15));
    rx = 112 + ((112 * kk) >> 12);
    ry = 64 + ((64 * kk) >> 12);
  } else if (stage == Ok) {
    const int32_t kk = Abs(FixedCos((t * 1024) / 30));
    rx = 112 + ((224 * kk) >> 12);
    ry = 64 + ((128 * kk) >> 12);
  }
  for (int32_t i = 0; i < 27; ++i) {
    // The chosen character gets angle 0 once the ring settles: bottom centre, at full scale 4096
    // and brightness 159. The one opposite has 2048 and 32.
    const int32_t a = (initialsRing - 4096 * (i + 1)) / 27;
    const int32_t x = 160 - ((FixedSin(a) * rx) >> 12);
    const int32_t y = 120 + ((FixedCos(a) * ry) >> 12);
    const int32_t s = (FixedCos(a) >> 2) + 3072;
    const int32_t b = ((s - 2048) * 127) / 2048 + 32;
    if (stage == Animating) SpawnScreenParticle(x, y);
    const int32_t S = s + (i == initialsLetter - 1 ? Z : 0);
    const char one[2] = {initialsAlphabet[i], 0};
    DrawTextString(1, x, y, one, b, b, b, TEXT_CENTRE, kAdditive, S, S);
    DrawTextString(1, x + ((3 * S) >> 12), y + ((3 * S) >> 12), one, b, b, b, TEXT_CENTRE, kSubtractive, S, S);
  }
  int32_t Q = 4096;
  if (stage == Animating) Q = 8192 - Abs(FixedSin(((t - 15) * 1024) / 15));
  if (stage == Ok) Q = 4096 + Abs(2 * FixedSin(((t - 15) * 1024) / 15 + 1024));
  if (buffer) {
    DrawTextString(1, 160, 110, buffer, R, G, B, TEXT_CENTRE, kAdditive, Q, Q);
    DrawTextString(1, 160 + ((3 * Q) >> 12), 110 + ((3 * Q) >> 12), buffer, 127, 127, 127, TEXT_CENTRE, kSubtractive, Q, Q);
  }
  if (stage == Ok) {
    DrawTextString(1, 160, 148, "OK?", 127, 127, 127, TEXT_CENTRE, kAdditive, 4096, 4096);
    DrawTextString(1, 162, 150, "OK?", 127, 127, 127, TEXT_CENTRE, kSubtractive, 4096, 4096);
  }
  // Skipped while choosing, so a timer just set to 30 reaches the animation whole.
  if (stage != Choosing) initialsTimer = initialsTimer - ticksElapsed < 0 ? 0 : initialsTimer - ticksElapsed;
  return 0;
}

void InitialsEntryTestDriver() {
  static char scratch[4];
  const FixedKeyState& k = fixedKeys;
  if (Pressed(k.enter, k.previousEnter)) menuItem = menuItem == 0 ? 1 : 0;
  if (menuItem == 1 && RunInitialsEntry(scratch) == 1) menuItem = 0;
}

void ResetEndOfRaceDialogsState() {
  saveOfferChoice = retryRaceChoice = 0;
  initialsLetter = initialsRing = initialsPos = initialsTimer = initialsOkStage = 0;
}
