// The top of the game: front end and race runs, for ever.
#pragma once
#include <cstdint>

// The general load buffer in the work surface: the front-end and main-game blocks and every
// loading picture are read into it.
extern uint8_t* loadBuffer;

[[noreturn]] void GameLoop();
