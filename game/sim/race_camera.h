// The race camera of a view.
#pragma once

struct RaceView;

void UpdateCamera(RaceView* view);
