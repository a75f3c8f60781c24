// Runs a fuzz target without libFuzzer: over the inputs that once broke it (fuzz/regressions/
// <target>/), its seeds, every truncation of them at a stride, and deterministic byte damage (each
// seed with bytes overwritten by values from a fixed generator). Any fault shows under the
// sanitizers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz/seeds.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main() {
  std::vector<Bytes> seeds = FuzzSeeds(DUNEX_FUZZ_TARGET);
  uint32_t state = 2463534242u;
  auto next = [&] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  size_t runs = 0;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(DUNEX_FUZZ_REGRESSIONS, error)) {
    std::ifstream in(entry.path(), std::ios::binary);
    Bytes input((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(input.data(), input.size());
    ++runs;
  }
  for (const Bytes& seed : seeds) {
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    size_t stride = seed.size() / 200 + 1;
    for (size_t cut = 0; cut < seed.size(); cut += stride, ++runs) LLVMFuzzerTestOneInput(seed.data(), cut);
    for (int round = 0; round < 300; ++round, ++runs) {
      Bytes damaged = seed;
      int changes = 1 + static_cast<int>(next() % 8);
      for (int c = 0; c < changes && !damaged.empty(); ++c) {
        size_t at = next() % damaged.size();
        // Small counts and offsets, large ones and sign bits: the values that break readers.
        static const uint8_t kValues[] = {0x00, 0x01, 0x7F, 0x80, 0xFF, 0xFE, 0x10, 0x40};
        damaged[at] = (next() & 1) ? kValues[next() % 8] : static_cast<uint8_t>(next());
      }
      LLVMFuzzerTestOneInput(damaged.data(), damaged.size());
    }
  }
  std::printf("%s: %zu inputs\n", DUNEX_FUZZ_TARGET, runs);
  return 0;
}
