/*
 * Answers the keyboard type query with fixed numbers, apart from the subtype, which a setter
 * stores and a reset hook clears.
 */
#include "host/dinput3/keyboard_type.h"

#include "host/win/reset_hooks.h"

namespace {
int keyboardSubtype = 0;
void ResetSubtype() { keyboardSubtype = 0; }
}  // namespace

int GetKeyboardType(int typeFlag) {
  switch (typeFlag) {
    case 0: return 4;
    case 1: return keyboardSubtype;
    case 2: return 12;
  }
  return 0;
}

void HostSetKeyboardSubtype(int subtype) {
  HostAddResetHook(ResetSubtype);
  keyboardSubtype = subtype;
}
