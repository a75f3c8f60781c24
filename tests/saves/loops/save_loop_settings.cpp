// save_loop_settings a|b|loop: Settings' save of the bindings (SaveBindings, one registry
// transaction) into the registry that DUNEX_REGISTRY names. "a" saves default set 0 once, "b"
// set 1 once; "loop" says "saving" on stdout after its first save and then saves b, a, b, ...
// until it is killed.
#include <cstdio>
#include <cstring>

#include "host/drivers/driver_choice.h"
#include "settings/binding_table.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  HostStartDriver();
  if (std::strcmp(argv[1], "a") == 0 || std::strcmp(argv[1], "b") == 0) {
    LoadDefaultBindings(argv[1][0] == 'a' ? 0 : 1);
    return SaveBindings() ? 0 : 1;
  }
  if (std::strcmp(argv[1], "loop") != 0) return 2;
  for (unsigned i = 1;; ++i) {
    LoadDefaultBindings(i % 2);
    if (!SaveBindings()) return 1;
    if (i == 1) {
      std::printf("saving\n");
      std::fflush(stdout);
    }
  }
}
