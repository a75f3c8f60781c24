// fuzz-seeds <folder>: writes each fuzz target's seeds into <folder>/<target>/.
#include <cstdio>
#include <string>

#include "fuzz/seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  for (const char* target : {"fuzz_decompress_picture", "fuzz_texture_set", "fuzz_track_layout", "fuzz_track_models", "fuzz_net_messages"}) {
    int n = 0;
    for (const Bytes& seed : FuzzSeeds(target))
      if (!WriteFileBytes(std::string(argv[1]) + "/" + target + "/seed" + std::to_string(n++), seed)) return 1;
  }
  return 0;
}
