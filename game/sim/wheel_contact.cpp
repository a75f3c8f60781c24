#include "game/sim/wheel_contact.h"

int32_t GetGroundHeight(const int32_t*, int32_t*, int32_t*, uint32_t*) {
  // PLACEHOLDER(GetGroundHeight)
  return 1;
}
