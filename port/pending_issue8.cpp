/*
 * Holds both players' pad words and joystick axes, zero at start.
 */
#include "port/pending_issue8.h"

uint16_t padWords[2];
PadAnalog padAnalog[2];
