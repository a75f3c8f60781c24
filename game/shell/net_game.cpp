#include "game/shell/net_game.h"

int32_t netGameActive = 0;
int32_t netIsHost = 0;
int32_t netHostSlot = 0;
int32_t netLocalSlot = 0;
int32_t netNextSlot = 0;

void NetSendLeave(int32_t slot) {
  // PLACEHOLDER(NetSendLeave)
  (void)slot;
}

void NetReceiveMessages() {
  // PLACEHOLDER(NetReceiveMessages)
}
