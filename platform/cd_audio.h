// CD audio and MIDI through MCI, and the mixer volumes.
#pragma once
#include <cstdint>

#include "host/mci/mci.h"
#include "host/mci/mixer_lines.h"

constexpr int kCdTrackEntries = 100;

struct CdTrackEntry {
  int32_t audio;    // 1 = audio track
  uint32_t length;  // minutes in the low byte, seconds in the next, frames in the third
};

// A mixer line of the volume services: ready once its volume control was found.
struct MixerLineVolume {
  int32_t ready;
  MIXERCONTROLA control;
};

extern MCIDEVICEID cdDeviceId;
// 1 while the CD-audio device is open.
extern int32_t cdDeviceOpen;
extern MCIERROR cdLastError;
extern CdTrackEntry cdTracks[kCdTrackEntries];
extern HMIXER soundMixer;
extern MixerLineVolume cdMixerLine, midiMixerLine;
extern MCIDEVICEID midiDeviceId;
extern int32_t midiDeviceOpen;
extern MCIERROR midiLastError;

int32_t ExCDOpen();
uint32_t ExCDClose();
int32_t ExCDReadTracks();
uint32_t ExCDPlayTrack(int32_t from, int32_t to);
uint32_t ExCDIsPlaying();
uint32_t ExCDStop();
int32_t ExCDSetVolume(uint32_t volume);
int32_t ExCDGetVolume(uint32_t* outVolume);
int32_t ExCDGetPosition(uint32_t* outPosition);
uint32_t ExCDEject();
uint32_t ExCDPause();
uint32_t ExCDResume();
void ExCDErrorBox();

int32_t ExMIDIOpen();
void ExMIDIClose();
uint32_t ExMIDIPlay(const char* fileName);
uint32_t ExMIDIPause();
uint32_t ExMIDIResume();
int32_t ExMIDIIsPlaying();
int32_t ExMIDISetVolume(uint32_t volume);
int32_t ExMIDIGetVolume(uint32_t* outVolume);
void ExMIDIErrorBox();

// Back to the values at load (tests start clean); closes what is open.
void ResetCdAudioState();
