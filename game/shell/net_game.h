// The game side of network play.
#pragma once
#include <cstdint>

extern int32_t netGameActive;
extern int32_t netIsHost;
extern int32_t netHostSlot;
extern int32_t netLocalSlot;
// The next free player slot of a network session.
extern int32_t netNextSlot;

void NetSendLeave(int32_t slot);
// Reads the network messages that arrived (network game only).
void NetReceiveMessages();
