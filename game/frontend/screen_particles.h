// The particles, gauges and panels drawn on the screen in a race.
#pragma once

void InitScreenParticles();
