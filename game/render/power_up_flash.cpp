/*
 * Draws a pulsing double star on the vehicles in a view whose flash level is not zero, and a lens
 * flare on one chosen vehicle. Sizes turns the level and the flicker phases into sizes in two
 * shared star records, so it has to run before DrawFlashStar reads them. The star and flare
 * drawing take their view and table from effectsView and effectsTable, which must already belong
 * to the view passed to DrawPowerUpFlashes. StepFlashPhases moves the flicker on apart from the
 * drawing, so views drawn between two steps show the same pulse.
 */
#include "game/render/power_up_flash.h"

#include <algorithm>

#include "game/render/trails.h"
#include "game/sim/vehicle_state.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "port/console_maths.h"
#include "port/renderer.h"

namespace {
constexpr ParticleShape kStarOuter = {{0, 0}, {125, 125, 125}, 0, {0, 0}, 5, 1, {0, 0, 0}};
constexpr ParticleShape kStarInner = {{0, 0}, {140, 140, 140}, 0, {0, 0}, 7, 1, {0, 0, 0}};

struct FlashSizes {
  int32_t s1, s2;
};
// The level is a factor with 4096 as 1.0. Where both sines are 0, level 4096 gives s1 = 110 and s2
// = 600, so the inner star gets 300 twice. The records are shared, so one vehicle's stars must be
// drawn before the next vehicle's sizes are set.
FlashSizes Sizes(int32_t level) {
  int32_t s1 = static_cast<int32_t>((static_cast<int64_t>((FixedSin(flashPhases[0]) >> 8) + 110) * level) >> 12);
  int32_t s2 = static_cast<int32_t>((static_cast<int64_t>((FixedSin(flashPhases[1]) >> 6) + 600) * level) >> 12);
  flashStarOuter.size[0] = static_cast<int16_t>(s1);
  flashStarOuter.size[1] = static_cast<int16_t>(s2);
  flashStarInner.size[0] = flashStarInner.size[1] = static_cast<int16_t>(s2 >> 1);
  return {s1, s2};
}

// The tip of the first attached effect, where the vehicle drawing left it; the body without one.
const int32_t* FlashPosition(const Vehicle* v) { return v->effects ? v->effects->model.position : v->body.position; }
}  // namespace

ParticleShape flashStarOuter = kStarOuter, flashStarInner = kStarInner;
int32_t flashPhases[2] = {0, 0};
int32_t flashWobblePhases[2] = {0, 0};

// The unequal strides keep the two sizes pulsing out of step: a turn takes about 9 calls for the
// first phase and 5.5 for the second.
void StepFlashPhases() {
  // The phases ran on without bound; only their angle is ever read, so they stay in one turn.
  flashPhases[0] = (flashPhases[0] + 450) & 4095;
  flashPhases[1] = (flashPhases[1] + 750) & 4095;
}

void DrawFlashStar(ParticleShape* record, int32_t mode, const int32_t position[3], int32_t depthBias) {
  if (!effectsEnabled || !effectsView || EmitterViewTest(effectsView, position) != 0) return;
  // EmitterViewTest has left the point's view-space position as the coprocessor's translation, so
  // projecting the origin yields the point itself.
  EffectPoint pt = ProjectEffectPoint(0, 0, 0);
  record->screenPos[0] = static_cast<int16_t>(pt.x);
  record->screenPos[1] = static_cast<int16_t>(pt.y);
  int32_t z = pt.view[2], key = pt.z / 4;
  const int32_t limit = landscapeDepthLimit;
  // The range test comes before the bias, so the bias cannot bring back a point out of range. An
  // undivided point has z 0 and ends here too.
  if (key <= 1 || key >= limit) return;
  // Screen z 4000 gives key 1000; a bias of -300 makes it 700, entry 175. A key below 300 stops at
  // 0 instead of indexing before the table.
  key = std::clamp(key + depthBias, 0, std::max(limit - 1, 0));
  uint32_t* entry = effectsTable + std::min(key / 4, 4348);
  if (mode == 2) {
    // These phases advance per glow drawn, not per StepFlashPhases call.
    flashWobblePhases[0] = (flashWobblePhases[0] + 100) & 4095;
    flashWobblePhases[1] = (flashWobblePhases[1] + 70) & 4095;
    int32_t w1 = flashWobblePhases[0], w2 = flashWobblePhases[1];
    DrawStretchedGlow(record, (FixedSin(w1) >> 3) + 4096, FixedSin(w2) >> 6, (FixedCos(w1) >> 3) + 4096,
                      -FixedSin(w1) >> 6, z, entry);
    return;
  }
  record->angle = static_cast<int16_t>(FixedAtan2(pt.view[0], pt.view[1]));
  DrawStarBurst(record, z, entry);
  if (mode == 0) AddStreakPoint(record, z, effectsViewMask == 2 ? 1 : 0);
}

void DrawOwnFlash(const int32_t position[3], int32_t level) {
  Sizes(level);
  // Mode 0 also adds a streak point; the inner star uses mode 1, so one flash adds one point and
  // not two.
  DrawFlashStar(&flashStarOuter, 0, position, -300);
  DrawFlashStar(&flashStarInner, 1, position, -300);
}

void DrawOtherFlash(const int32_t position[3], int32_t level) {
  Sizes(level);
  DrawFlashStar(&flashStarOuter, 1, position, -300);
  DrawFlashStar(&flashStarInner, 1, position, -300);
}

void DrawTargetFlare(const int32_t position[3], int32_t level) { DrawLensFlare(position, 2 * Sizes(level).s2); }

void DrawLensFlare(const int32_t position[3], int32_t intensity) {
  RaceView* view = effectsView;
  if (!view || EmitterViewTest(view, position) != 0) return;
  EffectPoint pt = ProjectEffectPoint(0, 0, 0);
  int32_t z = pt.view[2], key = pt.z / 4;
  if (z <= 3 || key <= 1 || key >= landscapeDepthLimit) return;
  // Brightness falls with distance: intensity 1200 at z 5632 gives 1200 x 1024 / 6144 = 200. The z
  // test above keeps the divisor positive.
  int32_t level = static_cast<int32_t>(std::min<int64_t>(255, static_cast<int64_t>(intensity) * 1024 / (static_cast<int64_t>(z) + 512)));
  if (level < 0) return;
  const int32_t cx = view->screenCentre[0], cy = view->screenCentre[1];
  const int32_t dx = pt.x - cx, dy = pt.y - cy;
  struct Ring {
    int32_t x, y, r1, r2, r3, segments, red, green, blue;
  };
  // Ring centres are fractions of the offset from the screen centre: with cx 160 and the flash at
  // x 240 they lie at 185, 80, 120 and 220.
  const Ring rings[4] = {
      {cx + (5 * dx) / 16, cy + (5 * dy) / 16, 50, 300, 380, 6, 0, level >> 3, level >> 2},
      {cx - dx, cy - dy, 260, 300, 550, 12, level >> 3, 0, level >> 2},
      {cx - dx / 2, cy - dy / 2, 5, 450, 500, 12, level >> 4, level >> 3, level >> 2},
      {cx + (3 * dx) / 4, cy + (3 * dy) / 4, 100, 150, 400, 6, level >> 3, 0, level >> 3},
  };
  for (const Ring& r : rings) {
    ParticleShape shape{};
    shape.screenPos[0] = static_cast<int16_t>(r.x);
    shape.screenPos[1] = static_cast<int16_t>(r.y);
    shape.colour[0] = static_cast<int16_t>(r.red);
    shape.colour[1] = static_cast<int16_t>(r.green);
    shape.colour[2] = static_cast<int16_t>(r.blue);
    shape.points = static_cast<int16_t>(r.segments);
    shape.blend = 1;
    // The fixed depth of 2000 keeps the ring sizes independent of the flash's distance, which
    // changes only their brightness.
    DrawRing(&shape, r.r1, r.r2, r.r3, 2000, effectsTable);
  }
}

void DrawPowerUpFlashes(RaceView* view) {
  int32_t target = FindTargetVehicle(view);
  if (target < 0) return;
  const Vehicle* own = view->racer ? view->racer->vehicle : nullptr;
  // The first mask leaves out the 0x300 bits, and either of those bits also blocks the switch of
  // the flare to the view's own vehicle.
  if (own && (own->powerUpFlags & 0xFFCEB) && !(own->powerUpFlags & 0x300)) target = view->slotNumber;
  for (int32_t k = 0; k < kRacerSlotCount; ++k) {
    const Vehicle* v = racerSlots[k].vehicle;
    if (!v || v->flashLevel == 0 || EmitterViewTest(view, v->body.position) != 0) continue;
    const int32_t* position = FlashPosition(v);
    if (k == view->slotNumber)
      DrawOwnFlash(position, v->flashLevel);
    else
      DrawOtherFlash(position, v->flashLevel);
    if (k == target) DrawTargetFlare(position, v->flashLevel);
  }
}

void ResetPowerUpFlash() {
  flashStarOuter = kStarOuter;
  flashStarInner = kStarInner;
  flashPhases[0] = flashPhases[1] = 0;
  flashWobblePhases[0] = flashWobblePhases[1] = 0;
}
