// The controller states of the two players and the controls they give the players' vehicles.
#pragma once
#include <cstdint>

struct AxisSetup;
struct RaceView;

struct PadInput {
  uint32_t held;
  uint32_t heldBefore;
  uint32_t pressed;
  uint8_t buttonLevels[3];
  int8_t axes[4];        // axis 1 and 2 at record bytes 16 and 17
  int32_t type;          // 2 twist, 4 digital, 7 analogue, -1 none
};
static_assert(sizeof(PadInput) == 24);

// splitScreen as it was before the attract demo changed it.
extern int32_t savedSplitScreen;
extern int32_t turntableSpin;
extern int32_t turntableZoom;

// Parses one console controller packet (8 bytes) into the pad record, its axes scaled with the setup.
void ParsePad(const uint8_t* packet, PadInput* pad, const AxisSetup* setup);
// Parses the two controller packets into the players' PadInput records.
void ReadPads();
// The controls of the view's vehicle from its pad; the turntable of the vehicle-choice scene,
// the camera modes, and the end of the attract demo.
void ApplyPlayerControls(RaceView* view);

void ResetPadControlsState();
