/*
 * Plays a vehicle's sounds and keeps track of which power-up loop its one power-up voice should be
 * sounding. AddPowerUpLoopSound puts a power-up at the head of activePowerUps and starts its loop;
 * PrunePowerUpLoopSounds later drops the ended ones and names the entry whose loop must take over,
 * which PowerUpLoopSample turns into a sample number.
 */
#include "game/sim/vehicle_sound.h"

#include "game/sim/game_sound.h"
#include "game/world/vehicle_records.h"

namespace {
bool SharesSpeedUp(uint32_t a, uint32_t b) { return (a & POWERUP_SPEED_UP) && (b & POWERUP_SPEED_UP); }

Vehicle* SlotVehicle(int32_t slot) {
  return slot >= 0 && slot < kRacerSlotCount ? racerSlots[slot].vehicle : nullptr;
}
}  // namespace

int32_t PlayVehicleSound(int32_t voice, int32_t sample, int32_t pitch, const Vehicle* v) {
  if (!v) return -1;
  return PlaySample(voice, sample, pitch, v->soundLeft, v->soundRight, v->reverb);
}

// Moves the entry to the front, newest first. With the list A, B, C, adding C again gives C, A, B,
// so no power-up is listed twice, and a new speed-up level replaces the old one.
int32_t AddPowerUpLoopSound(Vehicle* v, uint32_t bits, int32_t sample) {
  uint32_t* entries = v->activePowerUps;
  int32_t found = kPowerUpComboRows - 1;  // not found: the oldest entry is dropped
  for (int32_t i = 0; i < kPowerUpComboRows; ++i)
    if (entries[i] == bits || SharesSpeedUp(entries[i], bits)) {
      found = i;
      break;
    }
  for (int32_t i = found; i > 0; --i) entries[i] = entries[i - 1];
  entries[0] = bits;
  return PlayVehicleSound(v->powerUpVoice, sample, 4096, v);
}

// Returns non-zero only if the sounding head has ended and an older entry is left. Zero means
// either an unchanged head or an empty list.
uint32_t PrunePowerUpLoopSounds(Vehicle* v) {
  const uint32_t f = v->powerUpFlags;
  uint32_t* entries = v->activePowerUps;
  bool headRemoved = false;
  int32_t kept = 0;
  for (int32_t i = 0; i < kPowerUpComboRows; ++i) {
    uint32_t e = entries[i];
    bool wanted = e != 0 && ((e & f) || SharesSpeedUp(e, f));
    if (!wanted && i == 0 && e != 0) headRemoved = true;
    if (wanted) entries[kept++] = e;
  }
  for (int32_t i = kept; i < kPowerUpComboRows; ++i) entries[i] = 0;
  return headRemoved ? entries[0] : 0;
}

int32_t PowerUpLoopSample(uint32_t bits) {
  if (bits & POWERUP_SPEED_UP) return 11;
  switch (bits) {
    case POWERUP_TIME_STOP_REQUEST | POWERUP_TIME_STOP:
      return 16;
    case POWERUP_AGGRESSION_REQUEST | POWERUP_AGGRESSION:
      return 13;
    case POWERUP_MEGA_GRIP_REQUEST | POWERUP_MEGA_GRIP:
      return 9;
    case POWERUP_GHOST_REQUEST | POWERUP_GHOST:
      return 5;
    case POWERUP_GLIDE_REQUEST | POWERUP_GLIDE:
      return 7;
    // The special power-up and the frozen state have loops of their own too.
    case POWERUP_SPECIAL_REQUEST | POWERUP_SPECIAL:
      return 17;
    case POWERUP_FROZEN_ANY:
      return 14;
    default:
      return 11;
  }
}

void StartEngineSound(int32_t slot) {
  // Both stereo levels start at zero.
  if (Vehicle* v = SlotVehicle(slot)) PlaySample(v->engineVoice, v->engineSample, 4096, 0, 0, 0);
}

void StopEngineSound(int32_t slot) {
  if (Vehicle* v = SlotVehicle(slot)) PlaySample(v->engineVoice, -1, 0, 0, 0, 0);
}
