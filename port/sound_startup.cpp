/*
 * Opens sound output, fills the sample slots with wave files for the front end or for one race
 * map, and keeps a CD track going by starting it again when it ends. StartSoundOutput has to run
 * first: it sets soundEnabled, and while that is 0 the loaders, FreeSampleSlots, PlayCDTrack and
 * UpdateCDMusic leave the sound layer alone. The front end and the race share the slots from 0 up,
 * so loading one bank overwrites the other. For music, PlayCDTrack records the wanted track and
 * UpdateCDMusic, called again and again, replays it once the device has stopped.
 */
#include "port/sound_startup.h"

#include <string>

#include "platform/cd_audio.h"
#include "platform/sound.h"
#include "port/config_files.h"
#include "port/console_sound.h"

int32_t soundEnabled = 0;
// Slots filled by the last LoadGameSounds: the 45 race sounds plus the map's ambient ones, or 0
// with sound off. LoadFrontEndSounds leaves it unchanged.
int32_t soundSlotCount = 0;
// The wish for music rather than the state of the device: it stays 1 when a track runs out, which
// is how UpdateCDMusic knows to start it again.
int32_t cdMusicPlaying = 0;
int32_t cdMusicTrack = 0;
int32_t cdMusicNextTrack = 0;

// The order fixes the slot numbers: entries 0 to 3 are front-end slots 0 to 3, and entries 4 to 48
// become race slots 0 to 44. Moving an entry changes which sound a slot number plays.
const char* const waveFileList[kWaveFileCount] = {
    "wav\\frontend\\dnx00087.wav",
    "wav\\frontend\\dnx00088.wav",
    "wav\\frontend\\dnx00089.wav",
    "wav\\frontend\\dnx00090.wav",
    "wav\\racefx\\engine0.wav",
    "wav\\racefx\\engine1.wav",
    "wav\\racefx\\engine2.wav",
    "wav\\racefx\\teleport.wav",
    "wav\\racefx\\ghost_a.wav",
    "wav\\racefx\\ghost_b.wav",
    "wav\\racefx\\glide_a.wav",
    "wav\\racefx\\glide_b.wav",
    "wav\\racefx\\megagr_a.wav",
    "wav\\racefx\\megagr_b.wav",
    "wav\\racefx\\speedu_a.wav",
    "wav\\racefx\\speedu_b.wav",
    "wav\\racefx\\aggres_a.wav",
    "wav\\racefx\\aggres_b.wav",
    "wav\\racefx\\Timesa_b.wav",
    "wav\\racefx\\Timest_a.wav",
    "wav\\racefx\\Timest_b.wav",
    "wav\\racefx\\specia_b.wav",
    "wav\\racefx\\boost.wav",
    "wav\\racefx\\bubble0.wav",
    "wav\\racefx\\bubble1.wav",
    "wav\\racefx\\bubble2.wav",
    "wav\\racefx\\bubble3.wav",
    "wav\\racefx\\dnx_canc.wav",
    "wav\\racefx\\col_aggr.wav",
    "wav\\racefx\\col_bb_0.wav",
    "wav\\racefx\\col_bb_1.wav",
    "wav\\racefx\\col_bb_2.wav",
    "wav\\racefx\\col_bs_0.wav",
    "wav\\racefx\\col_bs_1.wav",
    "wav\\racefx\\col_bs_2.wav",
    "wav\\racefx\\gate.wav",
    "wav\\racefx\\gate_rai.wav",
    "wav\\racefx\\skid00.wav",
    "wav\\racefx\\skid01.wav",
    "wav\\racefx\\321go.wav",
    "wav\\racefx\\fan_1st.wav",
    "wav\\racefx\\fan_2nd.wav",
    "wav\\racefx\\fan_3rd.wav",
    "wav\\racefx\\fan_4th.wav",
    "wav\\racefx\\fan_secr.wav",
    "wav\\racefx\\dnx_swit.wav",
    "wav\\racefx\\pau_canc.wav",
    "wav\\racefx\\pau_conf.wav",
    "wav\\racefx\\pau_move.wav",
};

const int32_t ambientSoundCount[kMapCount] = {14, 10, 15, 12, 14, 13, 10, 17, 4, 12, 12, 6, 11, 12, 12, 5, 4, 0};
// Running sum of ambientSoundCount: map 2 starts at 14 + 10 = 24 and its 15 names end at 38, so
// map 3 starts at 39. Changing a count means changing the later starts and the name table too. The
// last map has no sounds, so its start is not used.
const int32_t ambientSoundFirst[kMapCount] = {0, 14, 24, 39, 51, 65, 78, 88, 105, 109, 121, 133, 139, 150, 162, 174, 179, 0};
const char* const ambientSoundNames[kAmbientNameCount] = {
    "wav\\_flame3.wav", "wav\\Birds1.wav", "wav\\Birds2.wav", "wav\\Bird9.wav", "wav\\Bird3.wav", "wav\\Bird4.wav", "wav\\Bird6.wav", "wav\\Bird8.wav", "wav\\_stone1.wav", "wav\\_stone.wav", "wav\\Dunex.wav", "wav\\_pltloop.wav", "wav\\Switch02.wav", "wav\\Cockoo.wav",
    "wav\\Wolf1.wav", "wav\\Owl.wav", "wav\\Wolf1a.wav", "wav\\Wolf2.wav", "wav\\Wolf2a.wav", "wav\\_flies2.wav", "wav\\_windin.wav", "wav\\Frogs.wav", "wav\\_flame1.wav", "wav\\Thunder3.wav",
    "wav\\Dunex.wav", "wav\\_pltloop.wav", "wav\\_elec.wav", "wav\\Switch.wav", "wav\\_neon.wav", "wav\\_flag2.wav", "wav\\_mchlift.wav", "wav\\_rotate2.wav", "wav\\Cave4.wav", "wav\\Cave2.wav", "wav\\Cave3.wav", "wav\\Cave1.wav", "wav\\_gulls2a.wav", "wav\\_gulls1a.wav", "wav\\_Gulls2.wav",
    "wav\\_falls1.wav", "wav\\_waves.wav", "wav\\_fan001.wav", "wav\\_flies2.wav", "wav\\_flame3.wav", "wav\\_Gulls1.wav", "wav\\_gulls1a.wav", "wav\\_Gulls2.wav", "wav\\_gulls2a.wav", "wav\\_kidsb02.wav", "wav\\_pltloop.wav", "wav\\Dunex2.wav",
    "wav\\Podpop.wav", "wav\\_flame1.wav", "wav\\_stone2.wav", "wav\\_beatl1.wav", "wav\\_rolling.wav", "wav\\Combs3.wav", "wav\\Combs1.wav", "wav\\Sniff01.wav", "wav\\Sniff02.wav", "wav\\Sniggr01.wav", "wav\\Sniggr02.wav", "wav\\Sniggr03.wav", "wav\\Sniggr04.wav", "wav\\Throat01.wav",
    "wav\\_windin.wav", "wav\\_lavaf1.wav", "wav\\_lava.wav", "wav\\_Cricket.wav", "wav\\Monkey.wav", "wav\\Birds01a.wav", "wav\\Birds02a.wav", "wav\\Birds03.wav", "wav\\Birds3.wav", "wav\\Birds4.wav", "wav\\Animal.wav", "wav\\Roar.wav", "wav\\_flame1.wav",
    "wav\\_trickle.wav", "wav\\_flame2.wav", "wav\\Birds01.wav", "wav\\Birds02.wav", "wav\\Birds1.wav", "wav\\Birds2.wav", "wav\\_windin.wav", "wav\\_windl2.wav", "wav\\_fluttr2.wav", "wav\\_Bell.wav",
    "wav\\Dunex.wav", "wav\\_flame1.wav", "wav\\Firewk2.wav", "wav\\_snowbal.wav", "wav\\start1.wav", "wav\\Start2.wav", "wav\\Podpop.wav", "wav\\Birds2.wav", "wav\\Birds02.wav", "wav\\Birds1.wav", "wav\\Birds01.wav", "wav\\Creak003.wav", "wav\\_flag2.wav", "wav\\_windin.wav", "wav\\Applef1.wav", "wav\\_beatl1.wav", "wav\\Stone2.wav",
    "wav\\_falls2.wav", "wav\\_trickle.wav", "wav\\Bchbll03.wav", "wav\\Crkshort.wav",
    "wav\\Firewk2.wav", "wav\\_falls2.wav", "wav\\_falls1.wav", "wav\\_stone2.wav", "wav\\_stone.wav", "wav\\_flame1.wav", "wav\\_windin.wav", "wav\\Birds01a.wav", "wav\\Birds02a.wav", "wav\\Birds03.wav", "wav\\Birds3.wav", "wav\\Birds4.wav",
    "wav\\Dunex.wav", "wav\\_pltloop.wav", "wav\\_neon.wav", "wav\\_siren2.wav", "wav\\_fount1.wav", "wav\\_clock04.wav", "wav\\_tick1.wav", "wav\\Switch02.wav", "wav\\Ambuduel.wav", "wav\\_ambloop.wav", "wav\\Train.wav", "wav\\Dog3.wav",
    "wav\\Dunex.wav", "wav\\Door3.wav", "wav\\_windl1.wav", "wav\\_windin.wav", "wav\\Spit.wav", "wav\\Frewrkl3.wav",
    "wav\\Dunex.wav", "wav\\Ice.wav", "wav\\Clunk01.wav", "wav\\_fan004.wav", "wav\\Cave3.wav", "wav\\Cave2.wav", "wav\\_fan004b.wav", "wav\\Dripb.wav", "wav\\Dripa.wav", "wav\\_sleighb.wav", "wav\\_snowbal.wav",
    "wav\\_fount1.wav", "wav\\Switch02.wav", "wav\\_tick1.wav", "wav\\Phone2a.wav", "wav\\_neon.wav", "wav\\_siren2.wav", "wav\\Phone1a.wav", "wav\\_clock04.wav", "wav\\_elec.wav", "wav\\_beatbox.wav", "wav\\_tv2.wav", "wav\\_aeropln.wav",
    "wav\\_jcb.wav", "wav\\_snowbal.wav", "wav\\Dunex.wav", "wav\\Whoosh2.wav", "wav\\Bchbll02.wav", "wav\\_ambloop.wav", "wav\\Dog3.wav", "wav\\_machin2.wav", "wav\\_clock04.wav", "wav\\_tick1.wav", "wav\\Switch02.wav", "wav\\Whoosh4.wav",
    "wav\\Dunex.wav", "wav\\Shatter.wav", "wav\\Pulse.wav", "wav\\_pulse.wav", "wav\\_elevate.wav",
    "wav\\Pulse.wav", "wav\\Tick1.wav", "wav\\Platfo4.wav", "wav\\Platfo2.wav",
};

namespace {

// With installMode 2 the name is used as it stands, relative to the current directory; otherwise
// sourcePath is put in front of it.
std::string WavePath(const char* name) {
  if (installMode == 2) return name;
  return std::string(sourcePath) + "\\" + name;
}

// Frees the slot before loading, so a slot can be refilled without first asking what it holds.
void LoadSlot(int32_t slot, const char* name) {
  ExFreeSample(slot);
  ExLoadSample(slot, WavePath(name).c_str(), 0);
}

// The first table entry from 2 on that is not an audio track, or 99.
int32_t FirstNonAudioTrack() {
  // The loop stops before the last entry because that index is the fallback result; the returned
  // value is therefore an index inside the table.
  for (int32_t k = 2; k < kCdTrackEntries - 1; ++k)
    if (!cdTracks[k].audio) return k;
  return kCdTrackEntries - 1;
}

}  // namespace

void StartSoundOutput() {
  if (!ExSoundOpen(11025, 16, 1, -1)) {
    soundEnabled = 0;
    return;
  }
  soundEnabled = 1;
  // Marks the voices as unassigned, with -1 because 0 could be a real voice number. This happens
  // only when the output opened.
  for (ConsoleVoice& v : consoleVoices) {
    v.platformVoice = -1;
    v.state = -1;
  }
}

// Returns 0 with sound off, otherwise 1, whether or not the single files could be loaded.
int32_t LoadFrontEndSounds() {
  if (!soundEnabled) return 0;
  FreeConsoleVoices();
  for (int32_t slot = 0; slot < kFrontEndSounds; ++slot) LoadSlot(slot, waveFileList[slot]);
  return 1;
}

void LoadGameSounds(int32_t map) {
  if (!soundEnabled) {
    soundSlotCount = 0;
    return;
  }
  // The voices are let go before the slots are refilled, since LoadSlot frees the sample a slot
  // held.
  FreeConsoleVoices();
  for (int32_t slot = 0; slot < kRaceSounds; ++slot) LoadSlot(slot, waveFileList[slot + kFrontEndSounds]);
  // A map number outside the tables has no ambient set.
  int32_t count = map >= 0 && map < kMapCount ? ambientSoundCount[map] : 0;
  // Ambient sounds follow the race sounds: for map 1, names 14 to 23 go to slots 45 to 54 and
  // soundSlotCount becomes 55.
  for (int32_t j = 0; j < count; ++j) LoadSlot(kRaceSounds + j, ambientSoundNames[ambientSoundFirst[map] + j]);
  soundSlotCount = kRaceSounds + count;
}

void GetSampleInfo(uint32_t* outLength, uint32_t* outRate, uint32_t* outSpare, int32_t slot) {
  // With sound off none of the outputs is written, so they keep what the caller put there.
  if (!soundEnabled) return;
  const ExSample* sample = slot >= 0 && slot < kSampleSlots ? sampleSlots[slot] : nullptr;
  if (sample && sample->valid && sample->format) {
    *outLength = sample->dataSize;
    *outRate = sample->format->nSamplesPerSec;
  } else {
    *outLength = 0;
    *outRate = 11025;
  }
  *outSpare = 0;
}

// Frees slots 0 to n - 1; a larger n than the number of slots is cut off there.
void FreeSampleSlots(int32_t n) {
  if (!soundEnabled) return;
  for (int32_t slot = 0; slot < n && slot < kSampleSlots; ++slot) ExFreeSample(slot);
}

// The track number comes through the pointer; the other two arguments are ignored. The result is 0
// in every case, so success shows only in cdMusicPlaying.
int32_t PlayCDTrack(int32_t, const int32_t* track, int32_t) {
  if (!soundEnabled || !track) return 0;
  int32_t t = *track;
  cdMusicTrack = t;
  int32_t e = FirstNonAudioTrack();
  // If entry 12 is the first that is not audio, track 5 gets 6 as its next track, while track 12
  // itself gets -1.
  cdMusicNextTrack = t == e ? -1 : t + 1;
  cdMusicPlaying = ExCDPlayTrack(t, cdMusicNextTrack) == 0 ? 1 : 0;
  return 0;
}

// A failed restart does not clear cdMusicPlaying, so the next call tries again.
void UpdateCDMusic() {
  if (soundEnabled && cdMusicPlaying && ExCDIsPlaying() == 0) ExCDPlayTrack(cdMusicTrack, cdMusicNextTrack);
}

int32_t ResetCDAudio() {
  if (cdDeviceOpen) ExCDClose();
  ExCDOpen();
  if (cdDeviceOpen) ExCDReadTracks();
  // The reopened device plays nothing, and without this UpdateCDMusic would start the old track
  // again.
  cdMusicPlaying = 0;
  return 0;
}

// Resets the variables only; loaded samples, voices and the CD device stay as they are.
void ResetSoundStartupState() {
  soundEnabled = 0;
  soundSlotCount = 0;
  cdMusicPlaying = 0;
  cdMusicTrack = 0;
  cdMusicNextTrack = 0;
}
