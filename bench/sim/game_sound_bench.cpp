// The game sound's work of one race frame with every voice busy: the four engines and power-up
// loops retuned and moved, a pooled one-shot, the eight positional sounds moved, and the tick
// callback's timers.
#include <benchmark/benchmark.h>

#include "game/sim/game_sound.h"
#include "port/config_files.h"
#include "port/console_sound.h"
#include "port/sound_startup.h"

namespace {
void SoundFrameWithEveryVoiceBusy(benchmark::State& state) {
  ResetConsoleSoundState();
  ResetGameSoundState();
  soundEnabled = 1;
  effectsVolume = 200;
  for (int s = 0; s < kSampleTableEntries; ++s) sampleTable[s] = SampleInfo{22050, 11025, s < 3 ? 1u : 0u, static_cast<uint32_t>(s)};
  static int owners[kSoundEmitterCount];
  for (int v = 0; v < 8; ++v) PlaySample(v, v % 3, 4096, 4000, 4000, 0);
  for (int v = kPoolFirst; v <= kMenuVoice; ++v) PlaySample(v, 30, 4096, 4000, 4000, 0);
  for (int k = 0; k < kSoundEmitterCount; ++k) UpdateEmitter(0, 1, 0, 1000 + k, 3000, 3000, 1, &owners[k]);
  int32_t frame = 0;
  for (auto _ : state) {
    ++frame;
    for (int r = 0; r < 4; ++r) {
      UpdateVoice(2 * r, 0, 4096 + (frame & 1023), 3000 + r, 3000 - r, 0);
      UpdateVoice(2 * r + 1, 11, -1, 2000, 2000, 0);
    }
    benchmark::DoNotOptimize(PlaySample(kPoolVoice, 25 + (frame & 3), 4096, 5000, 5000, 0));
    for (int k = 0; k < kSoundEmitterCount; ++k)
      benchmark::DoNotOptimize(UpdateEmitter(0, 1, 0, 1000 + k, 3000 + (frame & 15), 3000, 1, &owners[k]));
    for (VoiceState& v : voiceStates)
      if (!v.looping && v.ticksLeft > 0) --v.ticksLeft;
  }
  ResetGameSoundState();
  ResetConsoleSoundState();
  soundEnabled = 0;
}
BENCHMARK(SoundFrameWithEveryVoiceBusy);
}  // namespace

BENCHMARK_MAIN();
