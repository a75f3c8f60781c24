// The controller states of the two players and the controls they give the players' vehicles.
#pragma once
#include <cstdint>

#include "game/world/race_views.h"

struct AxisSetup;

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
