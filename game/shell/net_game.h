// The game side of network play.
#pragma once
#include <cstdint>

extern int32_t netGameActive;
extern int32_t netIsHost;
extern int32_t netHostSlot;
extern int32_t netLocalSlot;

void NetSendLeave(int32_t slot);
