// config.ini as the start-up reads it: installation mode, source and destination paths.
#include <cstdint>
#include <cstring>

#include "fuzz/target_support.h"
#include "platform/upcalls.h"
#include "port/config_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("config.ini", data, size);
  ResetConfigState();
  if (ReadConfigIni() != 0) __builtin_trap();  // the file is there: it must be read
  // Both paths are terminated strings inside their fields.
  if (!std::memchr(sourcePath, 0, 256) || !std::memchr(destinationPath, 0, 256)) __builtin_trap();
  if (installMode < 0 || installMode > 2) __builtin_trap();
  return 0;
}
