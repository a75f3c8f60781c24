// Wave files along all three roads the game reads them: a sample loaded whole from a bank at an
// offset, a stream read piece by piece and rewound, and a CD-audio track of the disc folder.
// The first two bytes give the offset of the wave inside the file.
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "fuzz/target_support.h"
#include "host/win/settings.h"
#include "platform/cd_audio.h"
#include "platform/memory_blocks.h"
#include "platform/sound.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t offset = 0;
  if (size >= 2) {
    offset = (data[0] | (data[1] << 8)) % (size - 1);
    data += 2;
    size -= 2;
  }
  FuzzWriteFile("bank.wav", data, size);

  uint32_t bytes = 0;
  WAVEFORMATEX* format = nullptr;
  uint8_t* samples = nullptr;
  char name[] = "bank.wav";
  if (WaveLoadWhole(name, &bytes, &format, &samples, offset) == 0) {
    if (!format || (bytes > 0 && !samples)) __builtin_trap();
    volatile uint8_t sink = bytes > 0 ? samples[bytes - 1] : 0;
    (void)sink;
  }
  ExFree(samples);
  ExFree(format);

  HMMIO file = nullptr;
  MMCKINFO riff{}, chunk{};
  if (WaveOpenFile(name, &file, &format, &riff, 0) == 0) {
    static uint8_t piece[4096];
    for (int pass = 0; pass < 2 && WaveFindData(file, &chunk, &riff) == 0; ++pass)
      for (int i = 0; i < 64; ++i) {
        uint32_t got = 0;
        if (WaveReadData(file, sizeof piece, piece, &chunk, &got) != 0 || got == 0) break;
        if (got > sizeof piece) __builtin_trap();
      }
    WaveCloseFile(&file, &format);
  }

  // The disc's track is the same file under the disc folder's name (a hard link, made once).
  static bool linked = [] {
    FuzzWriteFile("disc/track02.wav", nullptr, 0);
    FuzzRemoveFile("disc/track02.wav");
    HostSetSetting("DUNEX_CD_FOLDER", FuzzFolder() + "/disc");
    return ::link((FuzzFolder() + "/bank.wav").c_str(), (FuzzFolder() + "/disc/track02.wav").c_str()) == 0;
  }();
  if (!linked) __builtin_trap();
  if (ExCDOpen()) {
    ExCDReadTracks();
    ExCDClose();
  }
  return 0;
}
