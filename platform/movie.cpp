/*
 * Binds the movie-player library at run time and plays movies through the player object it hands
 * out. ExMovieOpen must have set up moviePlayer before a movie can start; without it ExMoviePlay
 * gives null and PlayMovie returns 0. ExMovieClose undoes the binding and clears the three
 * globals, so a later open starts afresh.
 */
#include "platform/movie.h"

#include <cstdio>

#include "host/win/files.h"
#include "host/win/modules.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "platform/upcalls.h"

HMODULE movieLibrary = nullptr;
CreateAviInterfaceFn createAviInterface = nullptr;
ReelPlayer* moviePlayer = nullptr;

int32_t ExMovieOpen() {
  movieLibrary = LoadLibraryA("ReelRun.dll");
  if (!movieLibrary) ExFatalError("System Error", "Cannot load ReelRunner.dll");
  createAviInterface = reinterpret_cast<CreateAviInterfaceFn>(GetProcAddress(movieLibrary, "CreateAviInterface"));
  if (!createAviInterface) ExFatalError("System Error", "ReelRunner.dll is corrupted");
  moviePlayer = createAviInterface();
  if (!moviePlayer) ExFatalError("System Error", "Cannot retrieve ReelRunner interface");
  HRESULT hr = moviePlayer->Init(&primarySurface, &backSurface, &displayPalette, &directDraw2, &mainWindow, &screenWidth,
                                 &screenHeight, ExMessageBox, ExFatalError);
  // A player that refused its set-up plays nothing: the movies are skipped instead of being
  // handed to it.
  if (hr != DD_OK) {
    moviePlayer->Release();
    moviePlayer = nullptr;
  }
  return hr;
}

ReelMovie* ExMoviePlay(const char* path, int32_t flags, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (!moviePlayer || !path) return nullptr;
  // The player reads files of this machine; the game's names are turned into them here.
  std::string file = HostMapPath(path);
  return moviePlayer->Play(file.c_str(), flags, x, y, width, height);
}

void ExMovieClose() {
  if (!movieLibrary) return;
  // The player goes before its library is unloaded, because the code of its Release lies in that
  // library.
  if (moviePlayer) {
    moviePlayer->Release();
    moviePlayer = nullptr;
  }
  FreeLibrary(movieLibrary);
  movieLibrary = nullptr;
  createAviInterface = nullptr;
}

int32_t PlayMovie(int32_t, const char* name, int32_t height) {
  ExClearBackBuffer(0);
  ExPresent();
  char path[256];
  std::snprintf(path, sizeof path, "%s%s", sourcePath, name ? name : "");
  // The full-width picture is centred on 480 lines: 48 + 384 + 48. The small one is centred both
  // ways: 160 + 320 + 160 = 640 and 120 + 240 + 120 = 480.
  int32_t x = 0, y = 48, w = 640, h = 384;
  if (height == 240) {
    x = 160;
    y = 120;
    w = 320;
    h = 240;
  }
  ReelMovie* movie = ExMoviePlay(path, 0, x, y, w, h);
  if (!movie) return 0;
  movie->Start();
  while (!movie->Finished()) {
    if (ExKeyAvailable()) break;
    ExPumpMessages();
  }
  movie->Release();
  // The keys are asked again here, so one that arrives just as the movie ends by itself also gives
  // 1.
  return ExKeyAvailable();
}

void ResetMovieState() { ExMovieClose(); }
