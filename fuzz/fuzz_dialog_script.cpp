// The scripted users' texts: the dialog script of Settings and the input script of the game.
// The first byte chooses which; both are parsed only (their actions run in the programs' tests).
#include <cstdint>
#include <string>

#include "fuzz/target_support.h"
#include "host/dialog/dialog_script.h"
#include "host/win/input_script.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t which = FuzzSelector(data, size);
  std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  bool ok = (which & 1) ? HostStartInputScript(text, &error) : HostStartDialogScript(text, &error);
  if (!ok && error.empty()) __builtin_trap();  // a refusal always says why
  HostInputScriptReset();
  HostStartDialogScript("", &error);
  return 0;
}
