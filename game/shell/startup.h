// The game's start-up.
#pragma once
#include <cstdint>

#include "platform/upcalls.h"

// The start-up data files, in the order they are read, with the buffer each fills.
struct StartupFile {
  const char* name;
  uint8_t* buffer;
  int32_t capacity;
  // Where the bytes read are kept (0 for a missing file), for the files whose readers need it.
  int32_t* loadedBytes = nullptr;
};
constexpr int kStartupFileCount = 12;
extern const StartupFile startupFiles[kStartupFileCount];
// Loads one file of the table into its buffer and keeps its size where its readers look; the bytes
// read, or -1 when the file is missing.
int32_t LoadStartupFile(const StartupFile& file);

constexpr const char* kWindowTitle = "Dunex V2: KT4R8NQ2XV7M - Ver: F1.0";

// GameMain, which WinMain enters, is declared in platform/upcalls.h.
