#include "platform/net_sessions.h"

void ExNetClose() {
  // PLACEHOLDER(ExNetClose)
}
