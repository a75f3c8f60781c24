#include "platform/input_devices.h"

#include <cstring>

uint8_t keyState[256];
uint8_t repeatKey = 0;

HRESULT ExInputOpen() {
  // PLACEHOLDER(ExInputOpen)
  return S_OK;
}

HRESULT ExEnumJoysticks() {
  // PLACEHOLDER(ExEnumJoysticks)
  return S_OK;
}

void ExInputClose() {
  // PLACEHOLDER(ExInputClose)
}

void ExPollKeyboard() {
  // PLACEHOLDER(ExPollKeyboard)
}

void ExFlushKeys() {
  // PLACEHOLDER(ExFlushKeys)
}

void ExClearJoysticks() {
  // PLACEHOLDER(ExClearJoysticks)
}
