/*
 * Answers the mixer calls from one process-wide record: a presence flag, one volume and a count of
 * open handles. A caller opens device 0, looks up a line by component type, passes the returned
 * line ID on to get its volume control, then reads or sets that control by ID. The stored volume
 * reaches the mix through HostMixerLineVolume. Every entry point takes HostMixerLock before
 * touching the record, and the local helpers rely on that.
 */
#include "host/mci/mixer_lines.h"

#include <cstring>
#include <mutex>

#include "host/dsound/mixer.h"
#include "host/win/faults.h"

// A handle carries no state of its own, so all open handles read and set the same volume.
struct HostMixer {
  int unused = 0;
};

namespace {

constexpr DWORD kSpeakersLine = 0x00000000;
constexpr DWORD kCdLine = 0x00010000;
constexpr DWORD kCdVolumeControl = 1;

struct MixerState {
  bool present = true;
  DWORD cdVolume = 65535;
  int openHandles = 0;
};

// The record is built on first use. The reference is unguarded, so callers must already hold
// HostMixerLock.
MixerState& State() {
  static MixerState state;
  return state;
}

void FillLine(MIXERLINEA* line, DWORD id) {
  // The caller's size has to survive the memset, which also wipes the component type used for the
  // lookup.
  DWORD size = line->cbStruct;
  std::memset(line, 0, sizeof *line);
  line->cbStruct = size;
  line->dwLineID = id;
  line->cChannels = id == kCdLine ? 1 : 2;
  if (id == kCdLine) {
    line->dwSource = 0;
    line->dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
    line->cControls = 1;
    std::strcpy(line->szShortName, "CD");
    std::strcpy(line->szName, "CD Audio");
  } else {
    line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
    // One source line, the CD, feeds the speakers.
    line->cConnections = 1;
    std::strcpy(line->szShortName, "Speakers");
    std::strcpy(line->szName, "Speakers");
  }
}

}  // namespace

UINT mixerGetNumDevs() {
  std::lock_guard lock(HostMixerLock());
  return State().present ? 1 : 0;
}

MMRESULT mixerGetDevCapsA(UINT_PTR device, MIXERCAPSA* outCaps, UINT size) {
  std::lock_guard lock(HostMixerLock());
  // With a single mixer, 0 is the only valid device number.
  if (!State().present || device != 0) return MMSYSERR_BADDEVICEID;
  if (!outCaps || size < sizeof(MIXERCAPSA)) return MMSYSERR_INVALPARAM;
  if (HostCallFails("mixerGetDevCapsA")) return MMSYSERR_ERROR;
  std::memset(outCaps, 0, sizeof *outCaps);
  std::strcpy(outCaps->szPname, "Host mixer");
  outCaps->cDestinations = 1;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(HMIXER* outMixer, UINT device, DWORD_PTR, DWORD_PTR, DWORD) {
  std::lock_guard lock(HostMixerLock());
  // The out pointer is checked first so that it can be cleared; each later failure then leaves the
  // caller with a null handle.
  if (!outMixer) return MMSYSERR_INVALPARAM;
  *outMixer = nullptr;
  if (!State().present || device != 0) return MMSYSERR_BADDEVICEID;
  if (HostCallFails("mixerOpen")) return MMSYSERR_ERROR;
  *outMixer = new HostMixer;
  ++State().openHandles;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER mixer) {
  std::lock_guard lock(HostMixerLock());
  if (!mixer) return MMSYSERR_INVALHANDLE;
  // The handle must come from mixerOpen and is dead after this call.
  delete mixer;
  --State().openHandles;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags) {
  std::lock_guard lock(HostMixerLock());
  if (!mixer) return MMSYSERR_INVALHANDLE;
  if (!line || line->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  if (HostCallFails("mixerGetLineInfoA")) return MMSYSERR_ERROR;
  // The low four bits pick the kind of query; higher bits are ignored, so 0x80000003 passes as 3.
  if ((flags & 0xF) != MIXER_GETLINEINFOF_COMPONENTTYPE) return MMSYSERR_INVALPARAM;
  if (line->dwComponentType == MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC) {
    FillLine(line, kCdLine);
    return MMSYSERR_NOERROR;
  }
  if (line->dwComponentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS) {
    FillLine(line, kSpeakersLine);
    return MMSYSERR_NOERROR;
  }
  return MIXERR_INVALLINE;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags) {
  std::lock_guard lock(HostMixerLock());
  if (!mixer) return MMSYSERR_INVALHANDLE;
  if (!controls || controls->cbStruct < sizeof(MIXERLINECONTROLSA)) return MMSYSERR_INVALPARAM;
  if (HostCallFails("mixerGetLineControlsA")) return MMSYSERR_ERROR;
  if ((flags & 0xF) != MIXER_GETLINECONTROLSF_ONEBYTYPE) return MMSYSERR_INVALPARAM;
  if (controls->dwLineID != kCdLine) return MIXERR_INVALLINE;
  if (controls->dwControlType != MIXERCONTROL_CONTROLTYPE_VOLUME) return MIXERR_INVALCONTROL;
  // The caller owns the array and must offer room for exactly one control, the only one this line
  // has.
  if (controls->cControls != 1 || !controls->pamxctrl || controls->cbmxctrl < sizeof(MIXERCONTROLA))
    return MMSYSERR_INVALPARAM;
  MIXERCONTROLA* c = controls->pamxctrl;
  std::memset(c, 0, sizeof *c);
  c->cbStruct = sizeof *c;
  c->dwControlID = kCdVolumeControl;
  c->dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  std::strcpy(c->szShortName, "Volume");
  std::strcpy(c->szName, "CD Volume");
  c->dwMinimum = 0;
  c->dwMaximum = 65535;
  // Both ends of the range count: 0 to 65535 gives 65536 values.
  c->cSteps = 65536;
  return MMSYSERR_NOERROR;
}

namespace {
// Shared by the get and set calls. Success is 0, so their "if (MMRESULT r = ...)" falls through,
// and paDetails is then known to be non-null and declared large enough for one value.
MMRESULT CheckDetails(HMIXEROBJ mixer, const MIXERCONTROLDETAILS* d) {
  if (!mixer) return MMSYSERR_INVALHANDLE;
  if (!d || d->cbStruct < sizeof(MIXERCONTROLDETAILS) || !d->paDetails ||
      d->cbDetails < sizeof(MIXERCONTROLDETAILS_UNSIGNED) || d->cChannels != 1 || d->cMultipleItems != 0)
    return MMSYSERR_INVALPARAM;
  if (d->dwControlID != kCdVolumeControl) return MIXERR_INVALCONTROL;
  return MMSYSERR_NOERROR;
}
}  // namespace

MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD) {
  std::lock_guard lock(HostMixerLock());
  if (MMRESULT r = CheckDetails(mixer, details)) return r;
  if (HostCallFails("mixerGetControlDetailsA")) return MMSYSERR_ERROR;
  static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue = State().cdVolume;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD) {
  std::lock_guard lock(HostMixerLock());
  if (MMRESULT r = CheckDetails(mixer, details)) return r;
  if (HostCallFails("mixerSetControlDetails")) return MMSYSERR_ERROR;
  DWORD value = static_cast<MIXERCONTROLDETAILS_UNSIGNED*>(details->paDetails)->dwValue;
  HostSoundPump();  // what played before the change played at the old volume
  // The value is unsigned, so only the top needs a limit: 70000 is stored as 65535.
  State().cdVolume = value > 65535 ? 65535 : value;
  return MMSYSERR_NOERROR;
}

// Component types other than the CD give 0. The presence flag plays no part here, so the volume
// still applies when the device is reported absent.
DWORD HostMixerLineVolume(DWORD componentType) {
  std::lock_guard lock(HostMixerLock());
  return componentType == MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC ? State().cdVolume : 0;
}

int HostMixerOpenHandles() {
  std::lock_guard lock(HostMixerLock());
  return State().openHandles;
}

void HostMixerSetPresent(bool present) {
  std::lock_guard lock(HostMixerLock());
  // This affects counting, capabilities and opening; handles opened earlier keep working because
  // the other calls test only the handle.
  State().present = present;
}

void HostMixerLinesReset() {
  std::lock_guard lock(HostMixerLock());
  // Volume, presence and handle count return to their defaults; no open handle is deleted.
  State() = MixerState{};
}
