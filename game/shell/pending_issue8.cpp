/*
 * Storage for both pads' parsed states, which the views point into.
 */
#include "game/shell/pending_issue8.h"

PadInput padInputs[2];
