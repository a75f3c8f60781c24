// The audio mixer device of the host: one mixer whose speaker destination has one source line, the
// compact-disc line, with one volume control (0..65535, starting at 65535) that scales the CD audio
// of host/mci/mci.h. There is no synthesizer line: this machine has no MIDI device.
#pragma once
#include "host/mci/mci.h"
#include "host/mci/mmio.h"
#include "host/win/types.h"

struct HostMixer;
using HMIXER = HostMixer*;
using HMIXEROBJ = HostMixer*;

constexpr MMRESULT MIXERR_INVALLINE = 1024;
constexpr MMRESULT MIXERR_INVALCONTROL = 1025;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT MMSYSERR_ERROR = 1;

constexpr DWORD MIXER_OBJECTF_HMIXER = 0x80000000u;
constexpr DWORD MIXER_OBJECTF_MIXER = 0x00000000u;
constexpr DWORD MIXER_GETLINEINFOF_COMPONENTTYPE = 0x00000003;
constexpr DWORD MIXER_GETLINECONTROLSF_ONEBYTYPE = 0x00000002;
constexpr DWORD MIXER_GETCONTROLDETAILSF_VALUE = 0x00000000;
constexpr DWORD MIXER_SETCONTROLDETAILSF_VALUE = 0x00000000;

constexpr DWORD MIXERLINE_COMPONENTTYPE_DST_SPEAKERS = 4;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER = 0x1004;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC = 0x1005;
constexpr DWORD MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT = 0x1008;
constexpr DWORD MIXERCONTROL_CONTROLTYPE_VOLUME = 0x50030001;

struct MIXERCAPSA {
  WORD wMid;
  WORD wPid;
  DWORD vDriverVersion;
  char szPname[32];
  DWORD fdwSupport;
  DWORD cDestinations;
};

struct MIXERLINEA {
  DWORD cbStruct;
  DWORD dwDestination;
  DWORD dwSource;
  DWORD dwLineID;
  DWORD fdwLine;
  DWORD_PTR dwUser;
  DWORD dwComponentType;
  DWORD cChannels;
  DWORD cConnections;
  DWORD cControls;
  char szShortName[16];
  char szName[64];
};

struct MIXERCONTROLA {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD dwControlType;
  DWORD fdwControl;
  DWORD cMultipleItems;
  char szShortName[16];
  char szName[64];
  DWORD dwMinimum;
  DWORD dwMaximum;
  DWORD cSteps;
};

struct MIXERLINECONTROLSA {
  DWORD cbStruct;
  DWORD dwLineID;
  DWORD dwControlType;  // with MIXER_GETLINECONTROLSF_ONEBYTYPE
  DWORD cControls;
  DWORD cbmxctrl;
  MIXERCONTROLA* pamxctrl;
};

struct MIXERCONTROLDETAILS {
  DWORD cbStruct;
  DWORD dwControlID;
  DWORD cChannels;
  DWORD cMultipleItems;
  DWORD cbDetails;
  void* paDetails;
};

struct MIXERCONTROLDETAILS_UNSIGNED {
  DWORD dwValue;
};

UINT mixerGetNumDevs();
MMRESULT mixerGetDevCapsA(UINT_PTR device, MIXERCAPSA* outCaps, UINT size);
MMRESULT mixerOpen(HMIXER* outMixer, UINT device, DWORD_PTR callback, DWORD_PTR instance, DWORD flags);
MMRESULT mixerClose(HMIXER mixer);
MMRESULT mixerGetLineInfoA(HMIXEROBJ mixer, MIXERLINEA* line, DWORD flags);
MMRESULT mixerGetLineControlsA(HMIXEROBJ mixer, MIXERLINECONTROLSA* controls, DWORD flags);
MMRESULT mixerGetControlDetailsA(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);
MMRESULT mixerSetControlDetails(HMIXEROBJ mixer, MIXERCONTROLDETAILS* details, DWORD flags);

// The volume of a source line as the mix uses it (0..65535), for the CD device and tests.
DWORD HostMixerLineVolume(DWORD componentType);
// Open mixer handles (tests check that the platform closes what it opens).
int HostMixerOpenHandles();
// A machine without any mixer device (tests).
void HostMixerSetPresent(bool present);
void HostMixerLinesReset();
