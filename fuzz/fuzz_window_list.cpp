// The window list of running copies: a listing another process left in the runtime folder, read
// when a program looks for a window by class and title (the second-copy check). Process 1 always
// runs, so the listing "1-1" is never taken for a stale one.
#include <cstdint>

#include "fuzz/target_support.h"
#include "host/win/window.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("windows/1-1", data, size);
  volatile bool sink = FindWindowA("Dunex", nullptr) != nullptr;
  sink = FindWindowA(nullptr, "Dunex V2: KT4R8NQ2XV7M - Ver: F1.0") != nullptr;
  sink = FindWindowA("Game", "Game") != nullptr;
  (void)sink;
  return 0;
}
