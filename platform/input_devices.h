// DirectInput keyboard, mouse and joysticks.
#pragma once
#include <cstdint>

#include "host/win/types.h"

extern uint8_t keyState[256];
extern uint8_t repeatKey;

HRESULT ExInputOpen();
HRESULT ExEnumJoysticks();
void ExInputClose();
void ExPollKeyboard();
void ExFlushKeys();
void ExClearJoysticks();
