/*
 * Lays out one or two racer views over a pair of 320 by 256 frames in video memory, and runs the
 * counters of each tick. SetupRaceViews fills both views, the two frame blocks and the shared
 * distance and screen limits, and ends by pointing at block 0. Block 0 draws from row 256 while
 * row 0 on is shown, and block 1 the other way round, so a frame is drawn out of sight.
 * TickCallback works apart from this, on global counters.
 */
#include "game/shell/race_view_setup.h"

#include "game/frontend/startup_data.h"
#include "game/sim/game_sound.h"
#include "game/sim/race_progress.h"
#include "game/world/race_state.h"
#include "game/world/race_views.h"

namespace {
struct ClearColour {
  uint8_t r, g, b;
};
ClearColour MapClearColour(int32_t map) {
  if (map == 4) return {25, 14, 0};
  if (map == 16) return {40, 40, 40};
  return {0, 0, 0};
}

// Each view clears its own strip in the map's colour. The overlay environment covers the whole
// frame with its clear off, so that it does not wipe the views.
void SetupViewDrawEnv(DrawEnv* env, int32_t y, int32_t height, ClearColour colour) {
  DefaultDrawEnv(env, 0, y, 320, height);
  env->dither = 1;
  env->drawOnDisplay = 1;
  env->clear = 1;
  env->clearRed = colour.r;
  env->clearGreen = colour.g;
  env->clearBlue = colour.b;
  env->textureWindowX = env->textureWindowY = env->textureWindowWidth = env->textureWindowHeight = 0;
}

void SetHudAnchors(RaceView& view, int32_t top, int32_t middle, int32_t bottom, int32_t upper, int32_t lower,
                   int32_t edge) {
  view.hudTop = top;
  view.hudMiddle = middle;
  view.hudBottom = bottom;
  view.hudUpper = upper;
  view.hudLower = lower;
  view.hudEdge = edge;
}

// The half diagonal belongs to the other two: 160 and 120 give 200. These stay the same for a
// split view, where only the centre row moves.
void SetCone(RaceView& view, int32_t centreY) {
  view.screenCentre[0] = 160;
  view.screenCentre[1] = centreY;
  view.projection = 160;
  view.coneHalfWidth = 160;
  view.coneHalfHeight = 120;
  view.coneHalfDiagonal = 200;
  view.coneEdgeLength = 4096;
}
}  // namespace

void SetupRaceViews(int32_t split, int32_t map) {
  RaceView& view0 = raceArena.views[0];
  RaceView& view1 = raceArena.views[1];
  // Every map has the same base for one view.
  viewDistanceBase = split ? 20480 : 16384;

  if (split) {
    // View 1's anchors count rows from the top of the whole frame, not from the view's own top at
    // row 129.
    SetHudAnchors(view0, 12, 66, 120, 32, 100, 127);
    SetHudAnchors(view1, 136, 188, 244, 156, 224, 255);
  } else {
    SetHudAnchors(view0, 12, 128, 244, 52, 204, 255);
    SetHudAnchors(view1, 0, 0, 0, 0, 0, 0);
  }

  ClearColour colour = MapClearColour(map);
  int32_t height = split ? 127 : 256;
  // Split strips take rows 0 to 126 and 129 to 255 of a frame, so rows 127 and 128 belong to
  // neither view.
  SetupViewDrawEnv(&view0.drawBlocks[0].drawEnv, 256, height, colour);
  SetupViewDrawEnv(&view0.drawBlocks[1].drawEnv, 0, height, colour);
  // View 1 is set up even with one view; it is then never drawn.
  SetupViewDrawEnv(&view1.drawBlocks[0].drawEnv, 385, 127, colour);
  SetupViewDrawEnv(&view1.drawBlocks[1].drawEnv, 129, 127, colour);

  for (int b = 0; b < 2; ++b) {
    FrameBlock& block = raceArena.frameBlocks[b];
    DrawEnv& overlay = block.overlayDrawEnv;
    DefaultDrawEnv(&overlay, 0, b == 0 ? 256 : 0, 320, 256);
    overlay.dither = 0;
    overlay.drawOnDisplay = 1;
    overlay.clear = 0;
    overlay.clearRed = overlay.clearGreen = overlay.clearBlue = 0;
    overlay.textureWindowX = overlay.textureWindowY = overlay.textureWindowWidth = overlay.textureWindowHeight = 0;

    DisplayEnv& display = block.displayEnv;
    DefaultDisplayEnv(&display, 0, b == 0 ? 0 : 256, 320, 256);
    display.flagA = display.flagB = 0;
    display.screenX = static_cast<int16_t>(screenOffsetX);
    display.screenY = static_cast<int16_t>(screenOffsetY);
    display.screenWidth = 256;
    display.screenHeight = 256;
  }

  SetCone(view0, split ? 64 : 128);
  SetCone(view1, 64);

  screenWidthLimit = 320 << 16;
  screenHeightLimit = (split ? 127 : 256) << 16;

  // Needs viewDistanceBase set above: one view gives 16384 and a landscape limit of 4096, a split
  // gives 20480 and 5120.
  farDistance = viewDistanceBase;
  farDistanceFixed = farDistance << 12;
  landscapeDepthLimit = farDistance / 4;
  depthSortTableLast = kDepthSortTableLast;
  PointAtFrameBlock(0);
}

void PrepareScreenArea() {
  // The console code filled a local 320 x 256 rectangle here and dropped it.
}

void TickCallback() {
  frameTickCounter += 1;
  // A prompt halt freezes the HUD cycles and the race clock, while the prompt's own cycle, the
  // voices and the demo timer run on.
  if (!promptHalt) {
    // Takes the values 0 to 50, so one round lasts 51 ticks.
    if (++hudCycle50 > 50) hudCycle50 = 0;
    if (++hudCycle25 > 25) hudCycle25 = 0;
    if (raceClockRunning) raceClock += 1;
  }
  if (++promptCycle50 > 50) promptCycle50 = 0;
  for (VoiceState& voice : voiceStates)
    if (!voice.looping && voice.ticksLeft >= 1) voice.ticksLeft -= 1;
  if (demoTimer > 0) demoTimer -= 1;
}

// On this platform the tick work runs from the vertical-blank wait at all times, so installing
// and removing the callback only keeps the console library's calls in their places.
int32_t InstallTickCallback() {
  EnterAtomicSection();
  SetVerticalBlankCallback(TickCallback);
  LeaveAtomicSection();
  return 0;
}

int32_t RemoveTickCallback() {
  EnterAtomicSection();
  SetVerticalBlankCallback(nullptr);
  LeaveAtomicSection();
  return 0;
}
