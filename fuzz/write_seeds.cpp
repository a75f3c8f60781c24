// fuzz-seeds <folder> <target>...: writes each target's seeds into <folder>/<target>/.
#include <cstdio>
#include <string>

#include "fuzz/seeds.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  for (int t = 2; t < argc; ++t) {
    int n = 0;
    for (const Bytes& seed : FuzzSeeds(argv[t]))
      if (!WriteFileBytes(std::string(argv[1]) + "/" + argv[t] + "/seed" + std::to_string(n++), seed)) return 1;
  }
  return 0;
}
