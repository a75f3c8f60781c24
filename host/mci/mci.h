// The media control interface of the host: a CD-audio drive and the answers of a machine without a
// MIDI sequencer, through command messages and parameter records.
//
// The CD drive's disc is a folder of wave files named by the setting DUNEX_CD_FOLDER. Track 1 is a
// data track, as on the game's disc; every PCM wave file whose name holds a number n from 2 to 99
// (its first run of digits: "track02.wav", "07 Finale.wav") is audio track n. Numbers missing below
// the highest are data tracks too. No folder, or a folder that does not exist: the drive reports
// no disc. The disc is read when the device is opened. Audio tracks play through the host's mixer
// at the CD line's volume (host/mci/mixer_lines.h); positions follow the host clock.
//
// Time formats: the drive takes and reports positions in tracks/minutes/seconds/frames (75 frames
// a second) and track lengths in minutes/seconds/frames; it answers in milliseconds too but plays
// only from TMSF positions.
#pragma once
#include "host/win/types.h"

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;
using DWORD_PTR = uintptr_t;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_PAUSE = 0x0809;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_STATUS = 0x0814;
constexpr UINT MCI_RESUME = 0x0855;

constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_FROM = 0x00000004;
constexpr DWORD MCI_TO = 0x00000008;
constexpr DWORD MCI_TRACK = 0x00000010;
constexpr DWORD MCI_OPEN_SHAREABLE = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_OPEN_ALIAS = 0x00000400;
constexpr DWORD MCI_OPEN_TYPE_ID = 0x00001000;
constexpr DWORD MCI_OPEN_TYPE = 0x00002000;
constexpr DWORD MCI_SET_DOOR_OPEN = 0x00000100;
constexpr DWORD MCI_SET_DOOR_CLOSED = 0x00000200;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_STATUS_ITEM = 0x00000100;

constexpr DWORD MCI_STATUS_LENGTH = 1;
constexpr DWORD MCI_STATUS_POSITION = 2;
constexpr DWORD MCI_STATUS_NUMBER_OF_TRACKS = 3;
constexpr DWORD MCI_STATUS_MODE = 4;
constexpr DWORD MCI_STATUS_MEDIA_PRESENT = 5;
constexpr DWORD MCI_STATUS_TIME_FORMAT = 6;
constexpr DWORD MCI_STATUS_READY = 7;
constexpr DWORD MCI_STATUS_CURRENT_TRACK = 8;
constexpr DWORD MCI_CDA_STATUS_TYPE_TRACK = 0x00004001;
constexpr DWORD MCI_CDA_TRACK_AUDIO = 1088;
constexpr DWORD MCI_CDA_TRACK_OTHER = 1089;

constexpr DWORD MCI_MODE_NOT_READY = 524;
constexpr DWORD MCI_MODE_STOP = 525;
constexpr DWORD MCI_MODE_PLAY = 526;
constexpr DWORD MCI_MODE_PAUSE = 529;
constexpr DWORD MCI_MODE_OPEN = 530;

constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;
constexpr DWORD MCI_FORMAT_MSF = 2;
constexpr DWORD MCI_FORMAT_TMSF = 10;

constexpr DWORD MCI_DEVTYPE_CD_AUDIO = 516;
constexpr DWORD MCI_DEVTYPE_SEQUENCER = 523;

constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = 257;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = 261;
constexpr MCIERROR MCIERR_HARDWARE = 262;
constexpr MCIERROR MCIERR_INVALID_DEVICE_NAME = 263;
constexpr MCIERROR MCIERR_DEVICE_OPEN = 265;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = 273;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = 274;
constexpr MCIERROR MCIERR_DEVICE_NOT_READY = 276;
constexpr MCIERROR MCIERR_OUTOFRANGE = 282;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = 293;
constexpr MCIERROR MCIERR_NULL_PARAMETER_BLOCK = 297;
constexpr MCIERROR MCIERR_DEVICE_NOT_INSTALLED = 306;

inline DWORD MCI_MAKE_TMSF(BYTE t, BYTE m, BYTE s, BYTE f) {
  return static_cast<DWORD>(t) | (static_cast<DWORD>(m) << 8) | (static_cast<DWORD>(s) << 16) |
         (static_cast<DWORD>(f) << 24);
}
inline DWORD MCI_MAKE_MSF(BYTE m, BYTE s, BYTE f) {
  return static_cast<DWORD>(m) | (static_cast<DWORD>(s) << 8) | (static_cast<DWORD>(f) << 16);
}
inline BYTE MCI_TMSF_TRACK(DWORD v) { return static_cast<BYTE>(v); }
inline BYTE MCI_TMSF_MINUTE(DWORD v) { return static_cast<BYTE>(v >> 8); }
inline BYTE MCI_TMSF_SECOND(DWORD v) { return static_cast<BYTE>(v >> 16); }
inline BYTE MCI_TMSF_FRAME(DWORD v) { return static_cast<BYTE>(v >> 24); }
inline BYTE MCI_MSF_MINUTE(DWORD v) { return static_cast<BYTE>(v); }
inline BYTE MCI_MSF_SECOND(DWORD v) { return static_cast<BYTE>(v >> 8); }
inline BYTE MCI_MSF_FRAME(DWORD v) { return static_cast<BYTE>(v >> 16); }

struct MCI_GENERIC_PARMS {
  DWORD_PTR dwCallback;
};
struct MCI_OPEN_PARMSA {
  DWORD_PTR dwCallback;
  MCIDEVICEID wDeviceID;
  LPCSTR lpstrDeviceType;  // a name, or with MCI_OPEN_TYPE_ID a device type number
  LPCSTR lpstrElementName;
  LPCSTR lpstrAlias;
};
struct MCI_SET_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwTimeFormat;
  DWORD dwAudio;
};
struct MCI_STATUS_PARMS {
  DWORD_PTR dwCallback;
  DWORD_PTR dwReturn;
  DWORD dwItem;
  DWORD dwTrack;
};
struct MCI_PLAY_PARMS {
  DWORD_PTR dwCallback;
  DWORD dwFrom;
  DWORD dwTo;
};

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters);
BOOL mciGetErrorStringA(MCIERROR error, LPSTR buffer, UINT size);

// The beep of the message-box sounds; the headless host only counts them.
BOOL MessageBeep(UINT type);
int HostMessageBeeps();

// The CD drive back to the state at load (device closed, nothing playing, no beeps).
void HostMciReset();
