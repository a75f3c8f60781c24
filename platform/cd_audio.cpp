/*
 * Controls an audio CD and a MIDI sequencer through MCI command messages, and their volumes
 * through the Windows mixer. The open calls look up a volume line for their side, and both sides
 * share the one mixer handle, which is closed when the last ready line is given up. ExCDReadTracks
 * has to fill the track table before ExCDPlayTrack can choose or check tracks. The command
 * functions leave their MCI result in a last-error variable per side, which the error boxes turn
 * into text.
 */
#include "platform/cd_audio.h"

#include <cstring>

#include "platform/app_shell.h"
#include "platform/fatal_errors.h"

MCIDEVICEID cdDeviceId = 0;
int32_t cdDeviceOpen = 0;
MCIERROR cdLastError = 0;
CdTrackEntry cdTracks[kCdTrackEntries];
HMIXER soundMixer = nullptr;
MixerLineVolume cdMixerLine, midiMixerLine;
MCIDEVICEID midiDeviceId = 0;
int32_t midiDeviceOpen = 0;
MCIERROR midiLastError = 0;

namespace {

// The volume boxes are shown once per run of failures: the game sets the CD volume every frame,
// and a box on every frame would stop it.
int32_t cdSetVolumeBoxShown = 0;
int32_t midiSetVolumeBoxShown = 0;

// Opens the shared mixer (device 0) on first need, then finds the volume control of the line with
// this component type. A failed lookup leaves line.ready at 0, so the volume functions refuse the
// line while the mixer stays open for the other one.
int32_t SetUpMixerLine(MixerLineVolume& line, DWORD componentType) {
  if (!soundMixer) {
    MIXERCAPSA caps{};
    if (mixerGetNumDevs() == 0 || mixerGetDevCapsA(0, &caps, sizeof caps) != MMSYSERR_NOERROR) return 0;
    if (mixerOpen(&soundMixer, 0, 0, 0, MIXER_OBJECTF_MIXER) != MMSYSERR_NOERROR) {
      soundMixer = nullptr;
      return 0;
    }
  }
  if (line.ready) return 1;
  MIXERLINEA info{};
  info.cbStruct = sizeof info;
  info.dwComponentType = componentType;
  if (mixerGetLineInfoA(soundMixer, &info, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_COMPONENTTYPE) != 0) return 0;
  MIXERLINECONTROLSA controls{};
  controls.cbStruct = sizeof controls;
  controls.dwLineID = info.dwLineID;
  controls.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  controls.cControls = 1;
  controls.cbmxctrl = sizeof(MIXERCONTROLA);
  // The query writes the control description straight into the line, and SetLineVolume and
  // GetLineVolume later take its control id from there.
  controls.pamxctrl = &line.control;
  if (mixerGetLineControlsA(soundMixer, &controls, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) != 0)
    return 0;
  line.ready = 1;
  return 1;
}

// Gives up one line and closes the mixer only if the other line is not ready, because both use the
// same handle.
void CloseMixerLine(MixerLineVolume& line, const MixerLineVolume& other) {
  line.ready = 0;
  if (!other.ready && soundMixer) {
    mixerClose(soundMixer);
    soundMixer = nullptr;
  }
}

// The result keeps the pointer to `value`, so the caller's variable must outlive the mixer call
// made with it.
MIXERCONTROLDETAILS VolumeDetails(const MixerLineVolume& line, MIXERCONTROLDETAILS_UNSIGNED* value) {
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = line.control.dwControlID;
  // One channel stands for the whole line: a single value sets every speaker channel alike.
  d.cChannels = 1;
  d.cMultipleItems = 0;
  d.cbDetails = sizeof *value;
  d.paDetails = value;
  return d;
}

bool SetLineVolume(const MixerLineVolume& line, uint32_t volume) {
  if (!line.ready || !soundMixer) return false;
  MIXERCONTROLDETAILS_UNSIGNED value{volume};
  MIXERCONTROLDETAILS d = VolumeDetails(line, &value);
  return mixerSetControlDetails(soundMixer, &d, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) == 0;
}

bool GetLineVolume(const MixerLineVolume& line, uint32_t* outVolume) {
  if (!line.ready || !soundMixer) return false;
  MIXERCONTROLDETAILS_UNSIGNED value{0};
  MIXERCONTROLDETAILS d = VolumeDetails(line, &value);
  if (mixerGetControlDetailsA(soundMixer, &d, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) != 0)
    return false;
  *outVolume = value.dwValue;
  return true;
}

// Asks MCI for one status value. The track number counts only when the flags contain MCI_TRACK,
// and the result means something only when *error is 0, so callers test that first.
DWORD_PTR StatusItem(MCIDEVICEID device, DWORD item, DWORD track, DWORD flags, MCIERROR* error) {
  MCI_STATUS_PARMS p{};
  p.dwItem = item;
  p.dwTrack = track;
  *error = mciSendCommandA(device, MCI_STATUS, MCI_STATUS_ITEM | flags, reinterpret_cast<DWORD_PTR>(&p));
  return p.dwReturn;
}

void ErrorBox(MCIERROR error, const char* caption) {
  char text[256];
  mciGetErrorStringA(error, text, sizeof text);
  MessageBeep(MB_ICONSTOP);
  ExMessageBox(caption, text);
}

}  // namespace

// --- CD audio ---

int32_t ExCDOpen() {
  MCI_OPEN_PARMSA open{};
  // With MCI_OPEN_TYPE_ID the device type is a number carried in the string pointer's place, hence
  // the double cast.
  open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(MCI_DEVTYPE_CD_AUDIO));
  cdLastError = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID, reinterpret_cast<DWORD_PTR>(&open));
  if (cdLastError != 0) return 0;
  cdDeviceId = open.wDeviceID;
  MCI_SET_PARMS set{};
  // Track-minute-second-frame positions let ExCDPlayTrack address a track by its number; without
  // this format its from and to values would be misread.
  set.dwTimeFormat = MCI_FORMAT_TMSF;
  cdLastError = mciSendCommandA(cdDeviceId, MCI_SET, MCI_SET_TIME_FORMAT, reinterpret_cast<DWORD_PTR>(&set));
  if (cdLastError != 0) {
    mciSendCommandA(cdDeviceId, MCI_CLOSE, 0, 0);
    return 0;
  }
  // The result is ignored on purpose of use: a CD without a volume line still plays, and just
  // ExCDSetVolume and ExCDGetVolume report failure.
  SetUpMixerLine(cdMixerLine, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC);
  cdDeviceOpen = 1;
  return 1;
}

uint32_t ExCDClose() {
  CloseMixerLine(cdMixerLine, midiMixerLine);
  cdLastError = mciSendCommandA(cdDeviceId, MCI_CLOSE, 0, 0);
  cdDeviceOpen = 0;
  return cdLastError;
}

// Rebuilds the table from the disc in the drive. The table is cleared first, so with no disc, or
// after a failed query, it holds no audio tracks and the result is 0.
int32_t ExCDReadTracks() {
  std::memset(cdTracks, 0, sizeof cdTracks);
  MCIERROR error = 0;
  DWORD_PTR present = StatusItem(cdDeviceId, MCI_STATUS_MEDIA_PRESENT, 0, 0, &error);
  if (error != 0 || present == 0) return 0;
  DWORD_PTR n = StatusItem(cdDeviceId, MCI_STATUS_NUMBER_OF_TRACKS, 0, 0, &error);
  if (error != 0) n = 0;
  // The device's count is outside input: the table has entries 0..99.
  if (n > kCdTrackEntries - 1) n = kCdTrackEntries - 1;
  // Entries are indexed by track number, so a disc of 12 tracks fills entries up to 12 and the
  // rest stay 0, which ExCDPlayTrack reads as "not audio". A track whose query fails is stored as
  // 0 too.
  for (DWORD k = 0; k <= n; ++k) {
    DWORD_PTR type = StatusItem(cdDeviceId, MCI_CDA_STATUS_TYPE_TRACK, k, MCI_TRACK, &error);
    cdTracks[k].audio = (error == 0 && type == MCI_CDA_TRACK_AUDIO) ? 1 : 0;
    DWORD_PTR length = StatusItem(cdDeviceId, MCI_STATUS_LENGTH, k, MCI_TRACK, &error);
    cdTracks[k].length = error == 0 ? static_cast<uint32_t>(length) : 0;
  }
  return 1;
}

// Plays from the start of `from` up to the start of `to`, so `to` itself is not heard. Passing -1
// for `from` takes the first audio track, and -1 for `to` takes the first entry from 2 upwards
// that is not audio.
uint32_t ExCDPlayTrack(int32_t from, int32_t to) {
  if (from == -1) {
    from = 1;
    while (from < kCdTrackEntries - 1 && !cdTracks[from].audio) ++from;
    // No audio track at all: nothing plays, and the result says so.
    if (!cdTracks[from].audio) return cdLastError = MCIERR_OUTOFRANGE;
  }
  if (to == -1) {
    to = 2;
    while (to < kCdTrackEntries - 1 && cdTracks[to].audio) ++to;
  }
  // Track numbers come from the game's settings: out of the table, nothing plays.
  if (from < 1 || from > kCdTrackEntries - 1 || to < 1 || to > kCdTrackEntries - 1)
    return cdLastError = MCIERR_OUTOFRANGE;
  DWORD end;
  if (cdTracks[to].audio) {
    end = MCI_MAKE_TMSF(static_cast<BYTE>(to), 0, 0, 0);
  } else {
    // When `to` is not an audio track, the end is placed inside the track before it, at that
    // track's length. With ten audio tracks `to` becomes 11, and a tenth track of 3:45 gives track
    // 10, minute 3, second 45; the odd frames are dropped.
    uint32_t length = cdTracks[to - 1].length;
    end = MCI_MAKE_TMSF(static_cast<BYTE>(to - 1), MCI_MSF_MINUTE(length), MCI_MSF_SECOND(length), 0);
  }
  MCI_PLAY_PARMS play{};
  play.dwFrom = MCI_MAKE_TMSF(static_cast<BYTE>(from), 0, 0, 0);
  play.dwTo = end;
  cdLastError = mciSendCommandA(cdDeviceId, MCI_PLAY, MCI_FROM | MCI_TO, reinterpret_cast<DWORD_PTR>(&play));
  return cdLastError;
}

// Returns 1 while playing, 0 otherwise, or the MCI error code when the query fails. Callers must
// compare with 1, as ExCDGetPosition does, since an error is nonzero as well.
uint32_t ExCDIsPlaying() {
  MCIERROR error = 0;
  DWORD_PTR mode = StatusItem(cdDeviceId, MCI_STATUS_MODE, 0, 0, &error);
  if (error != 0) return cdLastError = error;
  return mode == MCI_MODE_PLAY ? 1 : 0;
}

uint32_t ExCDStop() { return cdLastError = mciSendCommandA(cdDeviceId, MCI_STOP, 0, 0); }

int32_t ExCDSetVolume(uint32_t volume) {
  if (SetLineVolume(cdMixerLine, volume)) {
    cdSetVolumeBoxShown = 0;
    return 1;
  }
  // Any successful set clears the flag, so the next run of failures shows its box again.
  if (!cdSetVolumeBoxShown) {
    cdSetVolumeBoxShown = 1;
    ExMessageBox("ExCDSetVolume: Error", "Couldn't set CD volume level");
  }
  return 0;
}

// Unlike the setter, this shows a box on every failure; the caller then gets volume 0.
int32_t ExCDGetVolume(uint32_t* outVolume) {
  if (GetLineVolume(cdMixerLine, outVolume)) return 1;
  ExMessageBox("ExCDGetVolume: Error", "Couldn't CD volume level");
  *outVolume = 0;
  return 0;
}

// *outPosition is written only when the result is 1; a stopped or failing drive leaves it as it
// was.
int32_t ExCDGetPosition(uint32_t* outPosition) {
  if (ExCDIsPlaying() != 1) return 0;
  MCIERROR error = 0;
  DWORD_PTR position = StatusItem(cdDeviceId, MCI_STATUS_POSITION, 0, 0, &error);
  if (error != 0) return 0;
  *outPosition = static_cast<uint32_t>(position);
  return 1;
}

uint32_t ExCDEject() { return cdLastError = mciSendCommandA(cdDeviceId, MCI_SET, MCI_SET_DOOR_OPEN, 0); }

uint32_t ExCDPause() { return cdLastError = mciSendCommandA(cdDeviceId, MCI_PAUSE, 0, 0); }

uint32_t ExCDResume() {
  // No from or to flag is sent, so playing goes on from the current position and the end given to
  // ExCDPlayTrack is not repeated.
  MCI_PLAY_PARMS play{};
  return cdLastError = mciSendCommandA(cdDeviceId, MCI_PLAY, 0, reinterpret_cast<DWORD_PTR>(&play));
}

void ExCDErrorBox() { ErrorBox(cdLastError, "CD Error!"); }

// --- MIDI ---

int32_t ExMIDIOpen() {
  SetUpMixerLine(midiMixerLine, MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER);
  return 0;
}

void ExMIDIClose() {
  CloseMixerLine(midiMixerLine, cdMixerLine);
  // The sequencer is open only after ExMIDIPlay, whereas the mixer line may be ready without it,
  // so the two are closed independently.
  if (midiDeviceOpen) midiLastError = mciSendCommandA(midiDeviceId, MCI_CLOSE, 0, 0);
  midiDeviceOpen = 0;
}

uint32_t ExMIDIPlay(const char* fileName) {
  MCI_OPEN_PARMSA open{};
  open.lpstrDeviceType = reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(MCI_DEVTYPE_SEQUENCER));
  open.lpstrElementName = fileName;
  midiLastError = mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_TYPE_ID | MCI_OPEN_ELEMENT,
                                  reinterpret_cast<DWORD_PTR>(&open));
  if (midiLastError != 0) return midiLastError;
  midiDeviceId = open.wDeviceID;
  // Set before the play command, so a file that opens but fails to play is still closed by
  // ExMIDIClose.
  midiDeviceOpen = 1;
  MCI_PLAY_PARMS play{};
  // With MCI_NOTIFY the main window receives a message when the piece ends.
  play.dwCallback = reinterpret_cast<DWORD_PTR>(mainWindow);
  midiLastError = mciSendCommandA(midiDeviceId, MCI_PLAY, MCI_NOTIFY, reinterpret_cast<DWORD_PTR>(&play));
  return midiLastError;
}

uint32_t ExMIDIPause() { return midiLastError = mciSendCommandA(midiDeviceId, MCI_PAUSE, 0, 0); }

uint32_t ExMIDIResume() { return midiLastError = mciSendCommandA(midiDeviceId, MCI_RESUME, 0, 0); }

// A failed query counts as not playing and leaves midiLastError alone, unlike ExCDIsPlaying.
int32_t ExMIDIIsPlaying() {
  MCIERROR error = 0;
  DWORD_PTR mode = StatusItem(midiDeviceId, MCI_STATUS_MODE, 0, 0, &error);
  return error == 0 && mode == MCI_MODE_PLAY ? 1 : 0;
}

int32_t ExMIDISetVolume(uint32_t volume) {
  if (SetLineVolume(midiMixerLine, volume)) {
    midiSetVolumeBoxShown = 0;
    return 1;
  }
  if (!midiSetVolumeBoxShown) {
    midiSetVolumeBoxShown = 1;
    ExMessageBox("ExMIDISetVolume: Error", "Couldn't set MIDI volume level");
  }
  return 0;
}

int32_t ExMIDIGetVolume(uint32_t* outVolume) {
  if (GetLineVolume(midiMixerLine, outVolume)) return 1;
  ExMessageBox("ExMIDIGetVolume: Error", "Couldn't CD volume level");
  *outVolume = 0;
  return 0;
}

void ExMIDIErrorBox() { ErrorBox(midiLastError, "MIDI Error!"); }

void ResetCdAudioState() {
  if (cdDeviceOpen) ExCDClose();
  if (midiDeviceOpen) ExMIDIClose();
  // A mixer can still be open here, because ExMIDIOpen opens it without setting midiDeviceOpen.
  if (soundMixer) mixerClose(soundMixer);
  soundMixer = nullptr;
  cdMixerLine = MixerLineVolume{};
  midiMixerLine = MixerLineVolume{};
  std::memset(cdTracks, 0, sizeof cdTracks);
  cdDeviceId = midiDeviceId = 0;
  cdDeviceOpen = midiDeviceOpen = 0;
  // The error values are cleared after the closes above, which write them.
  cdLastError = midiLastError = 0;
  cdSetVolumeBoxShown = midiSetVolumeBoxShown = 0;
}
