/*
 * Maps the 24 console voices onto platform voices, with consoleVoices as the shared record of who
 * plays what. UpdateVoiceSettings stores sample, pitch and volumes; VoiceKeyOnOff then starts the
 * sound from those stored values, so settings must come before key-on. Volume changes pass through
 * ComputeVoiceVolume, which also looks at the master levels. ReleaseFinishedVoices returns voices
 * to the free state once their sound has ended.
 */
#include "port/console_sound.h"

#include <cmath>
#include <cstring>

#include "platform/cd_audio.h"
#include "platform/sound.h"
#include "port/input_mapping.h"
#include "port/sound_startup.h"

ConsoleVoice consoleVoices[kConsoleVoices];
int32_t masterVolumeLeft = 0, masterVolumeRight = 0;

namespace {

// The first k for which (mask >> k) is 1: the highest set bit, when it is below 24; else voice 0.
int32_t VoiceOf(uint32_t mask) {
  for (int32_t k = 0; k < kConsoleVoices; ++k)
    if ((mask >> k) == 1) return k;
  return 0;
}

void SetFree(ConsoleVoice& v) {
  v.platformVoice = -1;
  v.state = -1;
  v.volume = -1;
  // The stored bits read back as -1 through ReadVoiceLevels. Sample and pitch stay, but a voice
  // keyed on again without new volumes comes out at -10000.
  v.attributes.volumeLeft = static_cast<int16_t>(0xFFFF);
  v.attributes.volumeRight = static_cast<int16_t>(0xFFFF);
}

// The slot comes from the game's record and may hold any 32-bit value, so one past the table gives
// null instead of a stray read.
const SampleInfo* SampleOf(uint32_t slot) { return slot < kSampleTableEntries ? &sampleTable[slot] : nullptr; }

int32_t FrequencyOf(const ConsoleVoice& v) {
  const SampleInfo* s = SampleOf(v.attributes.sampleSlot);
  double rate = s ? s->rate : 0.0;
  // Pitch 512 on a 22050 Hz sample gives 11025 Hz. An unknown slot counts as rate 0 and so ends at
  // the lower limit of 100.
  double f = std::trunc(v.attributes.pitch * (1.0 / 1024.0) * rate);
  if (f < 100.0) return 100;
  if (f > 100000.0) return 100000;
  return static_cast<int32_t>(f);
}

}  // namespace

void VoiceKeyOnOff(int32_t on, uint32_t voiceMask) {
  if (!soundEnabled) return;
  int32_t k = VoiceOf(voiceMask);
  ConsoleVoice& v = consoleVoices[k];
  if (on == 1) {
    uint32_t s = v.attributes.sampleSlot;
    int32_t frequency = FrequencyOf(v);
    v.volume = ComputeVoiceVolume(k);
    // A voice keyed on again lets go of the sound it played, or a looping one would never stop.
    if (v.platformVoice != -1) ExStopVoice(v.platformVoice);
    const SampleInfo* sample = SampleOf(s);
    int32_t platform = sample ? ExPlaySample(static_cast<int32_t>(s), v.volume, frequency, 0,
                                             static_cast<int32_t>(sample->loopFlag))
                              : -1;
    v.platformVoice = platform;
    v.state = 1;
    if (platform != -1) {
      // The platform may hand out a voice number that another console voice still holds. That
      // older holder must let go, or its next key-off or volume change would act on the new sound.
      for (int32_t j = 0; j < kConsoleVoices; ++j) {
        if (j != k && consoleVoices[j].platformVoice == platform) {
          consoleVoices[j].platformVoice = -1;
          consoleVoices[j].state = -1;
        }
      }
    }
  } else if (on == 0) {
    ExStopVoice(v.platformVoice);
    v.platformVoice = -1;
    v.state = -1;
  }
}

int32_t UpdateVoiceSettings(const VoiceAttributes* r) {
  if (!soundEnabled || !r) return 0;
  int32_t k = VoiceOf(r->voiceMask);
  ConsoleVoice& v = consoleVoices[k];
  // Copying the whole record does not touch a sound already playing; its frequency and volume
  // change only if the pitch or volume bits are set too.
  if (r->attributeMask & kVoiceAttrWhole) v.attributes = *r;
  if (r->attributeMask & kVoiceAttrPitch) {
    v.attributes.pitch = r->pitch;
    int32_t frequency = FrequencyOf(v);
    if (v.platformVoice != -1) ExSetVoiceFrequency(v.platformVoice, frequency);
  }
  // Either bit stores both sides, so the caller must fill in left and right together.
  if (r->attributeMask & (kVoiceAttrVolumeLeft | kVoiceAttrVolumeRight)) {
    v.attributes.volumeLeft = r->volumeLeft;
    v.attributes.volumeRight = r->volumeRight;
    v.volume = ComputeVoiceVolume(k);
    if (v.platformVoice != -1) ExSetVoiceVolume(v.platformVoice, v.volume);
  }
  return 0;
}

void SetMasterLevels(const MasterLevels* r) {
  if (!r) return;
  // Both CD bits must be set. The sum is taken in 32 bits, as two levels of 32767 would not fit in
  // 16; a sum of zero or less stops the disc instead of playing it silently.
  if ((r->mask & 0xC0) == 0xC0) {
    int32_t cd = static_cast<int32_t>(r->cdLeft) + static_cast<int32_t>(r->cdRight);
    if (cd < 0) cd = 0;
    if (soundEnabled) {
      if (cd == 0) {
        ExCDStop();
        cdMusicPlaying = 0;
      } else {
        ExCDSetVolume(static_cast<uint32_t>(cd));
      }
    }
  }
  if ((r->mask & 0x03) == 0x03) {
    masterVolumeLeft = r->masterLeft;
    masterVolumeRight = r->masterRight;
    for (int32_t k = 0; k < kConsoleVoices; ++k) {
      ConsoleVoice& v = consoleVoices[k];
      // Voices without a platform voice can be passed over, since key-on works out their volume
      // from the new masters.
      if (v.platformVoice == -1) continue;
      v.volume = ComputeVoiceVolume(k);
      ExSetVoiceVolume(v.platformVoice, v.volume);
    }
  }
}

int32_t ComputeVoiceVolume(int32_t voice) {
  if (voice < 0 || voice >= kConsoleVoices) return -10000;
  const VoiceAttributes& a = consoleVoices[voice].attributes;
  // A master level only switches its side on or off and does not scale it. With both masters on
  // and both volumes 1000, the sum 2730 halves to 1365 and gives -135; with the right master off
  // it is 1364, 682 and -818. Results of -1499 or less become -10000, the bottom of the scale.
  float left = masterVolumeLeft >= 1 ? static_cast<float>(a.volumeLeft) * 10.922667f * 0.125f : -1.0f;
  float right = masterVolumeRight >= 1 ? static_cast<float>(a.volumeRight) * 10.922667f * 0.125f : -1.0f;
  int32_t v = static_cast<int32_t>(std::trunc(left + right)) / 2;
  v = static_cast<int32_t>(std::trunc(static_cast<float>(v) - 1500.0f));
  if (v <= -1499) return -10000;
  if (v > 0) return 0;
  return v;
}

void ReadVoiceLevels(int32_t voice, int16_t* outLeft, int16_t* outRight, int16_t* outA, int16_t* outB) {
  // A voice number out of range reads voice 0, and a null output pointer is skipped.
  const VoiceAttributes& a = consoleVoices[voice >= 0 && voice < kConsoleVoices ? voice : 0].attributes;
  if (outLeft) *outLeft = a.volumeLeft;
  if (outRight) *outRight = a.volumeRight;
  if (outA) *outA = a.levelA;
  if (outB) *outB = a.levelB;
}

int32_t SetVoiceEffectFlag(int32_t, uint32_t) { return 0; }

void ReleaseFinishedVoices() {
  for (ConsoleVoice& v : consoleVoices) {
    if (v.state == -1) continue;
    if (ExIsVoicePlaying(v.platformVoice) == 0)
      SetFree(v);
    else
      v.state = 1;
  }
}

void FreeConsoleVoices() {
  for (ConsoleVoice& v : consoleVoices) {
    if (v.state == -1) continue;
    ExStopVoice(v.platformVoice);
    v.platformVoice = -1;
    v.state = -1;
    v.volume = -1;
    v.attributes.volumeLeft = static_cast<int16_t>(0xFFFF);
    v.attributes.volumeRight = static_cast<int16_t>(0xFFFF);
  }
}

int32_t MaximiseCdVolume(void*) {
  if (soundEnabled) ExCDSetVolume(65535);
  return 0;
}

int32_t QueryCdStatus(int32_t, void*) { return 2; }
int32_t ResetCdState(int32_t) { return 0; }
int32_t IssueCdSetup(int32_t, void*, void*) { return 0; }
int32_t IssueCdCommand(int32_t, void*, void*) { return 0; }

int32_t OpenSoundLayer(int32_t) { return 0; }
int32_t SetSoundLayerParams(void*) { return 0; }
int32_t SetSoundLayerMode(int32_t) { return 0; }
int32_t CommitSoundLayerParams(void*) { return 0; }
int32_t EnableSoundLayer(int32_t) { return 0; }
void StopSoundLayer() {}
void ResetSoundLayer() {}
int32_t FreeSoundLayerBuffer(int32_t, void*) { return 0; }
int32_t CloseSoundLayer(int32_t) { return 0; }

void ResetConsoleSoundState() {
  for (ConsoleVoice& v : consoleVoices) {
    // Zeroing alone would leave platformVoice at 0, which is a real DirectSound voice, so SetFree
    // must follow to mark the voice as holding none.
    v = ConsoleVoice{};
    SetFree(v);
  }
  masterVolumeLeft = masterVolumeRight = 0;
}

namespace {
// Program start: every voice free.
struct InitialVoices {
  InitialVoices() { ResetConsoleSoundState(); }
} initialVoices;
}  // namespace
