// Movie playback through the movie-player library: its binding and the playing of one movie.
#pragma once
#include <cstdint>

#include "host/reelrun/reelrun.h"
#include "host/win/types.h"

extern HMODULE movieLibrary;
extern CreateAviInterfaceFn createAviInterface;
extern ReelPlayer* moviePlayer;

int32_t ExMovieOpen();
ReelMovie* ExMoviePlay(const char* path, int32_t flags, int32_t x, int32_t y, int32_t width, int32_t height);
void ExMovieClose();
// Plays "sourcePath + name"; height 240 in a centred 320 x 240 window, else full width. 1 when a
// key press ended it (the key stays in the key ring), else 0.
int32_t PlayMovie(int32_t flag, const char* name, int32_t height);

// Closes the player and returns the globals to their load values (tests start clean).
void ResetMovieState();
