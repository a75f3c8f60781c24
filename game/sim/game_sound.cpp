/*
 * Plays game sounds on a fixed set of hardware-style voices and keeps the tables that say what
 * each voice is doing. Registering a level or menu bank fills sampleTable, and PlaySample and
 * SampleTicks read it, so a bank must be registered before its sounds can start. Sounds with an
 * owner go through the emitter functions, which tie each slot of soundEmitters to one voice and
 * use voiceStates to tell whether that voice is still busy. One-shot requests can instead share a
 * small pool of voices. CD music has its own start, pause and resume path, with cdPauseState
 * remembering the last outcome.
 */
#include "game/sim/game_sound.h"

#include <algorithm>
#include <cstring>

#include "port/config_files.h"
#include "port/sound_startup.h"

VoiceState voiceStates[kVoiceStateCount];
// An entry whose rate is 0 counts as empty, and PlaySample refuses it.
SampleInfo sampleTable[kSampleTableEntries];
// Slot k always plays on voice kEmitterVoiceFirst + k, so slot and voice must be released
// together.
SoundEmitter soundEmitters[kSoundEmitterCount];
MasterLevels masterLevels;
// Above 0 after a pause that returned a positive result, below 0 after such a resume, 0 when
// neither has taken effect.
int32_t cdPauseState = 0;
int32_t musicDuck = 0;
int32_t musicDuckTotal = 0;

namespace {
// Game samples 0-44 that loop until stopped: engines and power-up loops.
constexpr uint8_t kGameLoopFlags[kGameSampleCount] = {
    1, 1, 1, 0, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The loop flags of each map's ambient sounds 45, 46, ...; a bank with more ambient sounds than
// its map's list has gets one-shots for the rest.
struct AmbientFlags {
  // Bounds the lookup, since a bank may hold more ambient sounds than there are flags.
  uint8_t count;
  uint8_t flags[17];
};
// Indexed by map number, 0 to 16. On map 8, samples 45 and 46 loop while 47 and 48 play once.
constexpr AmbientFlags kAmbientLoopFlags[17] = {
    {14, {1, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0, 0}},
    {10, {0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {15, {0, 1, 1, 0, 1, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1}},
    {12, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
    {14, {0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {13, {1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
    {10, {1, 1, 0, 0, 0, 0, 1, 1, 1, 1}},
    {17, {0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 1, 0}},
    {4, {1, 1, 0, 0}},
    {12, {0, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}},
    {12, {0, 1, 1, 1, 1, 1, 1, 0, 0, 1, 0, 0}},
    {6, {0, 0, 1, 1, 0, 0}},
    {11, {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1}},
    {12, {1, 0, 1, 0, 1, 1, 0, 1, 1, 1, 1, 1}},
    {12, {1, 1, 0, 0, 0, 1, 0, 1, 1, 1, 0, 0}},
    {5, {0, 0, 0, 1, 1}},
    {4, {0, 0, 0, 0}},
};

// The voice must be 0 to 31, or the shift is undefined; PlaySample and UpdateVoice check their
// range first.
uint32_t VoiceBit(int32_t voice) { return 1u << voice; }

// The low 32 bits of (a x b) >> 12, the product taken in 64 bits.
uint32_t Shifted12(uint64_t a, uint64_t b) { return static_cast<uint32_t>((a * b) >> 12); }

bool ValidSample(int32_t sample) {
  return sample >= 0 && sample < kSampleTableEntries && sampleTable[sample].rate != 0;
}

// An effectsVolume of 256 leaves the level unchanged; at 128 a level of 8192 becomes 4096.
int16_t ScaledVolume(int32_t level) {
  // Held in 64 bits: the stored effects volume may be any value.
  int64_t scaled = static_cast<int64_t>(level) * effectsVolume / 256;
  return static_cast<int16_t>(std::clamp<int64_t>(scaled, -32768, 32767));
}

// Pool voice for a request on voice 24: the first non-looping voice of 8-14 when it is free, else
// a later free one, else the one with the least time left (the earlier on a tie); never a
// looping one.
int32_t ChoosePoolVoice() {
  // Returns -1 when every pool voice loops. With voice 8 looping and 9, 10 and 11 at 30, 12 and 12
  // ticks, and the rest higher, voice 10 is taken, because the strict comparison keeps the earlier
  // of two equals.
  int32_t first = -1;
  for (int32_t k = kPoolFirst; k <= kPoolLast; ++k)
    if (!voiceStates[k].looping) {
      first = k;
      break;
    }
  if (first < 0) return -1;
  if (voiceStates[first].ticksLeft == 0) return first;
  int32_t best = first;
  for (int32_t k = first + 1; k <= kPoolLast; ++k) {
    if (voiceStates[k].looping) continue;
    if (voiceStates[k].ticksLeft == 0) return k;
    if (voiceStates[k].ticksLeft < voiceStates[best].ticksLeft) best = k;
  }
  return best;
}

// Clearing the state along with the key-off makes the voice count as free for the pool and idle
// for its emitter.
void StopVoice(int32_t voice) {
  VoiceKeyOnOff(0, VoiceBit(voice));
  voiceStates[voice] = VoiceState{};
}

// The tick count alone is not enough: a looping sound goes on playing whatever its count says.
bool EmitterVoiceIdle(int32_t slot) {
  const VoiceState& s = voiceStates[kEmitterVoiceFirst + slot];
  return s.ticksLeft == 0 && s.looping == 0;
}

// The owner's slot moves with its sound, unless a nearer sound of another source holds it.
int32_t MovePlayingEmitter(int32_t k, uint32_t source, int32_t distance, int32_t left, int32_t right) {
  // Returns 1 when the slot was updated and 0 when refused; another source at an equal distance is
  // refused too. The sample does not change, and pitch -1 leaves the voice's pitch alone.
  SoundEmitter& e = soundEmitters[k];
  if (e.source != source && e.distance <= distance) return 0;
  e.left = static_cast<uint16_t>(left);
  e.right = static_cast<uint16_t>(right);
  e.distance = distance;
  e.source = source;
  UpdateVoice(kEmitterVoiceFirst + k, static_cast<int32_t>(e.sample), -1, left, right, 0);
  return 1;
}

// The found owner's cases shared by the emitter updates.
int32_t UpdateFoundEmitter(int32_t k, uint32_t source, int32_t distance, int32_t left, int32_t right) {
  // An idle voice means the sound has ended. Its own source then frees the slot and gets -1, while
  // another source gets 0 and leaves the slot as it is.
  if (EmitterVoiceIdle(k)) {
    if (soundEmitters[k].source != source) return 0;
    ClearEmitter(k);
    StopVoice(kEmitterVoiceFirst + k);
    return -1;
  }
  return MovePlayingEmitter(k, source, distance, left, right);
}
}  // namespace

// Divides by four, so the 4096 used for emitters becomes 1024.
uint16_t ConsolePitch(int32_t pitch) { return static_cast<uint16_t>(std::clamp(pitch >> 2, 0, 65535)); }

// Playing time in ticks, longer for a longer sample and shorter for a higher pitch. With rate
// 44100, length 44100 and pitch 4096, k and voicePitch are 4091, s is 77175, q is 4101, and the
// three last steps give 77269, 7168 and 87 ticks.
int32_t SampleTicks(int32_t sample, int32_t pitch) {
  if (sample < 0 || sample >= kSampleTableEntries) return 0;
  const SampleInfo& info = sampleTable[sample];
  uint32_t k = Shifted12(info.rate, 380);
  int32_t voicePitch = static_cast<int32_t>(Shifted12(static_cast<uint32_t>(pitch), k));
  uint32_t s = Shifted12(info.length, 7168);
  // A pitch that rounds to 0 never ends on its own; it counts as no time at all.
  if (voicePitch <= 0) return 0;
  uint32_t q = static_cast<uint32_t>(16777216 / voicePitch);
  uint32_t d = Shifted12(Shifted12(Shifted12(q, s), 380), 50);
  return static_cast<int32_t>(d);
}

// Returns the voice actually used, which for a pool request differs from the one passed in, or -1
// when nothing was done.
int32_t PlaySample(int32_t voice, int32_t sample, int32_t pitch, int32_t left, int32_t right, int32_t reverb) {
  if (!soundEnabled || voice < 0 || voice > kPoolVoice) return -1;
  if (voice == kPoolVoice) {
    // A silent pool request is dropped here so that it cannot cut off an audible sound.
    if (left == 0 && right == 0) return -1;
    voice = ChoosePoolVoice();
    if (voice < 0) return -1;
  }
  if (sample == -1) {
    StopVoice(voice);
    return voice;
  }
  if (!ValidSample(sample)) return -1;
  const SampleInfo& info = sampleTable[sample];
  voiceStates[voice].ticksLeft = SampleTicks(sample, pitch);
  voiceStates[voice].looping = static_cast<int32_t>(info.loopFlag);

  const uint32_t bit = VoiceBit(voice);
  // The voice is keyed off before its settings change and keyed on last, so the new sound starts
  // from its beginning with all settings in place.
  VoiceKeyOnOff(0, bit);
  VoiceAttributes a{};
  a.voiceMask = bit;
  a.attributeMask = 0x1FF9F;
  a.volumeLeft = ScaledVolume(left);
  a.volumeRight = ScaledVolume(right);
  a.pitch = ConsolePitch(pitch);
  a.sampleStart = a.sampleSlot = info.waveNumber;
  a.envelopeModes[0] = 5, a.envelopeModes[1] = 5, a.envelopeModes[2] = 7;
  for (int16_t& rate : a.envelopeRates) rate = 1;
  a.sustainLevel = 31;
  UpdateVoiceSettings(&a);
  // Set either way, so the voice does not keep the choice made for its previous sound.
  SetVoiceEffectFlag(reverb ? 1 : 0, bit);
  VoiceKeyOnOff(1, bit);
  return voice;
}

// Changes a voice that is already playing. A negative pitch or left level means leave that setting
// alone, and right is used only when left is not negative. The sample number matters only when it
// is -1, which stops the voice.
void UpdateVoice(int32_t voice, int32_t sample, int32_t pitch, int32_t left, int32_t right, int32_t reverb) {
  if (!soundEnabled || voice < 0 || voice >= kVoiceStateCount) return;
  if (sample == -1) {
    StopVoice(voice);
    return;
  }
  VoiceAttributes a{};
  a.voiceMask = VoiceBit(voice);
  if (pitch >= 0) {
    a.attributeMask |= kVoiceAttrPitch;
    a.pitch = ConsolePitch(pitch);
  }
  if (left >= 0) {
    a.attributeMask |= kVoiceAttrVolumeLeft | kVoiceAttrVolumeRight;
    int16_t presentLeft = 0, presentRight = 0;
    // Moves half of the way to the target on each call to soften jumps: from 1000 towards 2000 the
    // voice is set to 1500.
    ReadVoiceLevels(voice, &presentLeft, &presentRight, nullptr, nullptr);
    int32_t targetLeft = ScaledVolume(left), targetRight = ScaledVolume(right);
    a.volumeLeft = static_cast<int16_t>(presentLeft + (targetLeft - presentLeft) / 2);
    a.volumeRight = static_cast<int16_t>(presentRight + (targetRight - presentRight) / 2);
  }
  UpdateVoiceSettings(&a);
  SetVoiceEffectFlag(reverb ? 1 : 0, a.voiceMask);
}

void RegisterLevelSamples(const void*, int32_t map) {
  const int32_t count = std::clamp(soundSlotCount, 0, kSampleTableEntries);
  const AmbientFlags* ambient = map >= 0 && map < 17 ? &kAmbientLoopFlags[map] : nullptr;
  // Cleared first so that entries left by a larger bank end up with rate 0 and cannot be played.
  std::memset(sampleTable, 0, sizeof sampleTable);
  for (int32_t i = 0; i < count; ++i) {
    uint32_t flag = 0;
    // On map 2, sample 46 reads ambient flag 1 and loops; sample 60 would need flag 15, past the
    // count of 15, and plays once. A map outside 0 to 16 has no list, so its ambient sounds all
    // play once.
    if (i < kGameSampleCount)
      flag = kGameLoopFlags[i];
    else if (ambient && i - kGameSampleCount < ambient->count)
      flag = ambient->flags[i - kGameSampleCount];
    uint32_t length = 0, rate = 0, spare = 0;
    GetSampleInfo(&length, &rate, &spare, i);
    sampleTable[i] = SampleInfo{length, rate, flag, static_cast<uint32_t>(i)};
  }
}

void RegisterMenuSamples(const void*) {
  // If loading fails, the table keeps its earlier contents. On success only the first
  // kFrontEndSounds entries are replaced, all as one-shots.
  if (!LoadFrontEndSounds()) return;
  for (int32_t i = 0; i < kFrontEndSounds; ++i) {
    uint32_t length = 0, rate = 0, spare = 0;
    GetSampleInfo(&length, &rate, &spare, i);
    sampleTable[i] = SampleInfo{length, rate, 0, static_cast<uint32_t>(i)};
  }
}

void ShutdownGameSound() {
  StopSoundLayer();
  ResetSoundLayer();
  FreeSoundLayerBuffer(0, nullptr);
  CloseSoundLayer(0);
}

void InitGameSound() {
  // The console reverb settings: mode 4, depth 0x5FFF both sides, delay 8192, feedback 0x16000.
  struct {
    int32_t mode, depthLeft, depthRight, delay, feedback;
  } reverbSettings{4, 0x5FFF, 0x5FFF, 8192, 0x16000};
  OpenSoundLayer(0);
  SetSoundLayerParams(&reverbSettings);
  SetSoundLayerMode(4);
  CommitSoundLayerParams(&reverbSettings);
  EnableSoundLayer(1);
  SetCdMix();
  ResetVolumes();
}

// Only the CD level follows a user setting here; the effects volume is applied to each voice in
// ScaledVolume.
void ResetVolumes() {
  masterLevels = MasterLevels{};
  masterLevels.mask = 0x3FCF;
  masterLevels.masterLeft = masterLevels.masterRight = 16384;
  masterLevels.cdLeft = masterLevels.cdRight = CdLevelFromMusicVolume(musicVolume);
  masterLevels.words20[1] = 1;
  SetMasterLevels(&masterLevels);
}

void SetCdMix() {
  uint8_t mix[4] = {127, 127, 127, 127};
  MaximiseCdVolume(mix);
}

// Resets the records only and keys nothing off; StopVoice does both for a single voice.
void ClearVoices() { std::memset(voiceStates, 0, sizeof voiceStates); }

// Frees the slot but leaves its voice sounding, which is why callers that end a sound also call
// StopVoice.
void ClearEmitter(int32_t slot) {
  if (slot >= 0 && slot < kSoundEmitterCount) soundEmitters[slot] = SoundEmitter{};
}

void ClearEmitters() {
  for (int32_t k = 0; k < kSoundEmitterCount; ++k) ClearEmitter(k);
}

int32_t StartMusic(int32_t track) {
  uint8_t status[8] = {};
  if (QueryCdStatus(0, status)) {
    ResetCdState(0);
    IssueCdSetup(0, status, nullptr);
  }
  // Done before the track starts so that it plays at the current music volume.
  ResetVolumes();
  return PlayCDTrack(0, &track, 0);
}

// Gives 0 without sending a command when the status query returns 0; PauseSound and ResumeSound
// rely on this result.
int32_t PauseCd() { return QueryCdStatus(0, nullptr) ? IssueCdCommand(9, nullptr, nullptr) : 0; }

int32_t ResumeCd() { return QueryCdStatus(0, nullptr) ? IssueCdCommand(3, nullptr, nullptr) : 0; }

void PauseSound() {
  // If the pause returns 1, the state becomes 1 and a second PauseSound sends no further command.
  if (cdPauseState < 1) cdPauseState = PauseCd();
  for (int32_t v = 0; v < kVoiceStateCount; ++v)
    if (v != kMenuVoice) UpdateVoice(v, 0, -1, 0, 0, 0);
}

void ResumeSound() {
  // The result is stored negated: a resume returning 1 leaves -1, which blocks a second resume but
  // lets the next pause through. Voice volumes are not restored here.
  if (cdPauseState >= 0) cdPauseState = -ResumeCd();
}

int32_t FindFreeEmitter() {
  for (int32_t k = 0; k < kSoundEmitterCount; ++k)
    if (!soundEmitters[k].active) return k;
  return -1;
}

// The active test matters because a cleared slot holds a null owner and would otherwise match a
// null argument.
int32_t FindEmitterOfOwner(const void* owner) {
  for (int32_t k = 0; k < kSoundEmitterCount; ++k)
    if (soundEmitters[k].active && soundEmitters[k].owner == owner) return k;
  return -1;
}

// Picks a slot to take over: it must be both farther away and quieter than the new sound, and the
// quietest wins. For a new sound at distance 1000 with levels 3000 and 3000, farther slots summing
// to 5000 and 4000 give the second; a nearer slot summing to 1000 is passed over.
int32_t FindEmitterSlot(int32_t distance, int32_t left, int32_t right) {
  int32_t best = -1;
  int32_t bestSum = left + right;
  for (int32_t k = 0; k < kSoundEmitterCount; ++k) {
    const SoundEmitter& e = soundEmitters[k];
    int32_t sum = e.left + e.right;
    if (e.distance > distance && sum < bestSum) {
      best = k;
      bestSum = sum;
    }
  }
  return best;
}

// Ends whatever the owner's slot is playing, even if a different source started it.
void StopEmitter(uint32_t, int32_t, const void* owner) {
  int32_t k = FindEmitterOfOwner(owner);
  if (k < 0) return;
  ClearEmitter(k);
  StopVoice(kEmitterVoiceFirst + k);
}

// Returns 1 when a sound was started or moved, 0 when it got no slot or another source holds the
// owner's slot, and -1 when the sound had ended. After -1 the slot is free, so only a later call
// starts the sound again.
int32_t UpdateEmitter(uint32_t source, int32_t sample, int32_t, int32_t distance, int32_t left, int32_t right,
                      uint32_t active, const void* owner) {
  int32_t k = FindEmitterOfOwner(owner);
  if (k >= 0) return UpdateFoundEmitter(k, source, distance, left, right);
  k = FindFreeEmitter();
  if (k < 0) k = FindEmitterSlot(distance, left, right);
  if (k < 0) return 0;
  SoundEmitter& e = soundEmitters[k];
  e.left = static_cast<uint16_t>(left);
  e.right = static_cast<uint16_t>(right);
  e.distance = distance;
  e.sample = static_cast<uint32_t>(sample);
  // A stored 0 would make FindFreeEmitter hand out this slot while it is in use.
  e.active = active ? active : 1;
  e.owner = owner;
  e.source = source;
  PlaySample(kEmitterVoiceFirst + k, sample, 4096, left, right, 0);
  return 1;
}

// Never starts a sound. A range of 32768 or more ends a playing one, but only for the source that
// holds the slot.
int32_t UpdateNearEmitter(uint32_t source, int32_t, int32_t range, int32_t distance, int32_t left, int32_t right,
                          uint32_t, const void* owner) {
  int32_t k = FindEmitterOfOwner(owner);
  if (k < 0) return -1;
  if (range < 32768 && !EmitterVoiceIdle(k)) return MovePlayingEmitter(k, source, distance, left, right);
  if (soundEmitters[k].source != source) return 0;
  ClearEmitter(k);
  StopVoice(kEmitterVoiceFirst + k);
  return -1;
}

// Follows a sound already started and never starts one; -1 covers both an owner without a slot and
// a sound that has just ended.
int32_t RefreshEmitter(uint32_t source, int32_t, int32_t, int32_t distance, int32_t left, int32_t right, uint32_t,
                       const void* owner) {
  int32_t k = FindEmitterOfOwner(owner);
  if (k < 0) return -1;
  return UpdateFoundEmitter(k, source, distance, left, right);
}

// Resets memory only, without calling the sound layer. With cdPauseState back at 0, either a pause
// or a resume may send its command next.
void ResetGameSoundState() {
  ClearVoices();
  std::memset(sampleTable, 0, sizeof sampleTable);
  ClearEmitters();
  masterLevels = MasterLevels{};
  cdPauseState = 0;
  musicDuck = 0;
  musicDuckTotal = 0;
}
