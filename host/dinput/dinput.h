// The host's input-device interface (version 5): the system keyboard with its 256-byte state and
// buffered key events, the system mouse, and up to 16 joysticks in the 80-byte joystick state,
// all read from the shared device state of host/win/input.h. Force-feedback effects are accepted
// and recorded (HostForceEffects) but move nothing.
//
// Devices made with DISCL_FOREGROUND lose their input when the program is not active: the next
// read reports DIERR_INPUTLOST and Acquire fails until the program is active again.
//
// Failure injection (host/win/faults.h): "DirectInputCreateA", "CreateDevice", "EnumDevices",
// "SetDataFormat", "SetCooperativeLevel", "SetProperty", "Acquire", "GetDeviceState",
// "GetDeviceData", "GetCapabilities", "CreateEffect".
#pragma once
#include <string>
#include <vector>

#include "host/ddraw/com.h"

#include "host/dinput/dinput_codes.h"

constexpr DWORD DIRECTINPUT_VERSION = 0x0500;
constexpr DWORD DIDEVTYPE_DEVICE = 1;
constexpr DWORD DIDEVTYPE_MOUSE = 2;
constexpr DWORD DIDEVTYPE_KEYBOARD = 3;
constexpr DWORD DIDEVTYPE_JOYSTICK = 4;
constexpr DWORD DIEDFL_ATTACHEDONLY = 0x01;
constexpr DWORD DIEDFL_FORCEFEEDBACK = 0x100;
constexpr BOOL DIENUM_STOP = 0;
constexpr BOOL DIENUM_CONTINUE = 1;
constexpr DWORD DIPH_DEVICE = 0;
constexpr DWORD DIDC_ATTACHED = 0x01;
constexpr DWORD DIDC_FORCEFEEDBACK = 0x100;
constexpr DWORD DIEFF_OBJECTOFFSETS = 0x02;
constexpr DWORD DIEFF_POLAR = 0x20;
constexpr DWORD DIEFF_CARTESIAN = 0x10;
constexpr DWORD DIEB_NOTRIGGER = 0xFFFFFFFFu;
constexpr DWORD DIPROPAUTOCENTER_OFF = 0;
constexpr DWORD DIPROPAUTOCENTER_ON = 1;
constexpr DWORD DIEGES_PLAYING = 0x01;
constexpr DWORD DIEFT_CONSTANTFORCE = 0x01;
constexpr DWORD DIEFT_RAMPFORCE = 0x02;
constexpr DWORD DIEFT_PERIODIC = 0x03;
constexpr DWORD DIEFT_CONDITION = 0x04;
constexpr DWORD DIEFT_CUSTOMFORCE = 0x05;
constexpr DWORD DIEFT_ALL = 0x00;

// Properties are named by small numbers.
using REFGUIDPROP = const GUID*;
#define DIPROP_BUFFERSIZE (reinterpret_cast<const GUID*>(static_cast<uintptr_t>(1)))
#define DIPROP_AUTOCENTER (reinterpret_cast<const GUID*>(static_cast<uintptr_t>(9)))
#define DIPROP_FFGAIN (reinterpret_cast<const GUID*>(static_cast<uintptr_t>(7)))

// ---- Records ----
struct DIDATAFORMAT {
  DWORD dwSize;
  DWORD dwDataSize;  // bytes of the device state
  DWORD dwType;      // DIDEVTYPE_* of the device it fits
};
extern const DIDATAFORMAT c_dfDIKeyboard;
extern const DIDATAFORMAT c_dfDIMouse;
extern const DIDATAFORMAT c_dfDIJoystick;

struct DIPROPHEADER {
  DWORD dwSize;
  DWORD dwHeaderSize;
  DWORD dwObj;
  DWORD dwHow;
};
struct DIPROPDWORD {
  DIPROPHEADER diph;
  DWORD dwData;
};
static_assert(sizeof(DIPROPHEADER) == 16 && sizeof(DIPROPDWORD) == 20);

struct DIDEVICEOBJECTDATA {
  DWORD dwOfs;   // scan code for the keyboard
  DWORD dwData;  // 0x80 pressed, 0 released
  DWORD dwTimeStamp;
  DWORD dwSequence;
};
static_assert(sizeof(DIDEVICEOBJECTDATA) == 16);

struct DIMOUSESTATE {
  LONG lX, lY, lZ;
  BYTE rgbButtons[4];
};

// Axes run 0 to 65535 with the centre at 32767; the point of view is 0xFFFFFFFF when centred.
struct DIJOYSTATE {
  LONG lX, lY, lZ;
  LONG lRx, lRy, lRz;
  LONG rglSlider[2];
  DWORD rgdwPOV[4];
  BYTE rgbButtons[32];
};
static_assert(sizeof(DIJOYSTATE) == 80);

struct DIDEVCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDevType;
  DWORD dwAxes;
  DWORD dwButtons;
  DWORD dwPOVs;
  DWORD dwFFSamplePeriod;
  DWORD dwFFMinTimeResolution;
  DWORD dwFirmwareRevision;
  DWORD dwHardwareRevision;
  DWORD dwFFDriverVersion;
};
static_assert(sizeof(DIDEVCAPS) == 44);

struct DIDEVICEINSTANCEA {
  DWORD dwSize;
  GUID guidInstance;
  GUID guidProduct;
  DWORD dwDevType;
  char tszInstanceName[260];
  char tszProductName[260];
  GUID guidFFDriver;
  WORD wUsagePage;
  WORD wUsage;
};

struct DIEFFECTINFOA {
  DWORD dwSize;
  GUID guid;
  DWORD dwEffType;
  DWORD dwStaticParams;
  DWORD dwDynamicParams;
  char tszName[260];
};

struct DIENVELOPE {
  DWORD dwSize;
  DWORD dwAttackLevel;
  DWORD dwAttackTime;
  DWORD dwFadeLevel;
  DWORD dwFadeTime;
};
struct DICONSTANTFORCE {
  LONG lMagnitude;
};
struct DIRAMPFORCE {
  LONG lStart, lEnd;
};
struct DIPERIODIC {
  DWORD dwMagnitude;
  LONG lOffset;
  DWORD dwPhase;
  DWORD dwPeriod;
};
struct DICONDITION {
  LONG lOffset;
  LONG lPositiveCoefficient;
  LONG lNegativeCoefficient;
  DWORD dwPositiveSaturation;
  DWORD dwNegativeSaturation;
  LONG lDeadBand;
};
struct DICUSTOMFORCE {
  DWORD cChannels;
  DWORD dwSamplePeriod;
  DWORD cSamples;
  LONG* rglForceData;
};
struct DIEFFECT {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwDuration;
  DWORD dwSamplePeriod;
  DWORD dwGain;
  DWORD dwTriggerButton;
  DWORD dwTriggerRepeatInterval;
  DWORD cAxes;
  DWORD* rgdwAxes;
  LONG* rglDirection;
  DIENVELOPE* lpEnvelope;
  DWORD cbTypeSpecificParams;
  LPVOID lpvTypeSpecificParams;
};

// Device and effect GUIDs. A joystick's instance GUID carries its index.
inline constexpr GUID GUID_SysKeyboard{0x6F1D2B61u, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0, 0}};
inline constexpr GUID GUID_SysMouse{0x6F1D2B60u, 0xD5A0, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0, 0}};
inline constexpr GUID GUID_ConstantForce{0x13541C20u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_RampForce{0x13541C21u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_Square{0x13541C22u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_Sine{0x13541C23u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_Triangle{0x13541C24u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_SawtoothUp{0x13541C25u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_SawtoothDown{0x13541C26u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_Spring{0x13541C27u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_Damper{0x13541C28u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_Inertia{0x13541C29u, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_Friction{0x13541C2Au, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID GUID_CustomForce{0x13541C2Bu, 0x8E33, 0x11D0, {0x9A, 0xD0, 0, 0xA0, 0xC9, 0xA0, 0x6E, 0x35}};
inline constexpr GUID IID_IDirectInputDevice2A{0x5944E682u, 0xC92E, 0x11CF, {0xBF, 0xC7, 0x44, 0x45, 0x53, 0x54, 0, 0}};

// ---- Interfaces ----
struct IDirectInputEffect : IUnknown {
  virtual HRESULT Start(DWORD iterations, DWORD flags) = 0;
  virtual HRESULT Stop() = 0;
  virtual HRESULT GetEffectStatus(DWORD* status) = 0;
};

using LPDIENUMEFFECTSCALLBACKA = BOOL (*)(const DIEFFECTINFOA* effect, LPVOID context);

// A device; QueryInterface(IID_IDirectInputDevice2A) gives the same object as its version-2 face.
struct IDirectInputDevice2A : IUnknown {
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT SetProperty(REFGUIDPROP property, const DIPROPHEADER* header) = 0;
  virtual HRESULT GetCapabilities(DIDEVCAPS* caps) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  virtual HRESULT Poll() = 0;
  virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
  // Buffered events (keyboard): *count in: room, out: events given. DI_BUFFEROVERFLOW when events
  // were dropped because the buffer (DIPROP_BUFFERSIZE) was full.
  virtual HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) = 0;
  virtual HRESULT CreateEffect(REFGUID effect, const DIEFFECT* parameters, IDirectInputEffect** out,
                               IUnknown* outer) = 0;
  virtual HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, LPVOID context, DWORD type) = 0;
};
using IDirectInputDevice = IDirectInputDevice2A;
using LPDIRECTINPUTDEVICE = IDirectInputDevice2A*;

using LPDIENUMDEVICESCALLBACKA = BOOL (*)(const DIDEVICEINSTANCEA* instance, LPVOID context);

struct IDirectInput : IUnknown {
  virtual HRESULT CreateDevice(REFGUID guid, IDirectInputDevice** device, IUnknown* outer) = 0;
  virtual HRESULT EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD flags) = 0;
};
using LPDIRECTINPUT = IDirectInput*;

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInput** object, IUnknown* outer);

// The window system's key state: bit 7 of the low byte is set while the key is held. Answers the
// mouse buttons (VK_LBUTTON 1, VK_RBUTTON 2, VK_MBUTTON 4).
constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_MBUTTON = 0x04;
short GetKeyState(int virtualKey);

// ---- Host controls ----
// A force-feedback effect as it was created: its GUID, parameters and the joystick it belongs to.
struct HostForceEffect {
  int joystick;
  GUID type;
  DIEFFECT parameters;  // pointers cleared; their contents copied below
  std::vector<DWORD> axes;
  std::vector<LONG> directions;
  bool hasEnvelope;
  DIENVELOPE envelope;
  std::vector<uint8_t> typeSpecific;
  bool playing;
};
const std::vector<HostForceEffect>& HostForceEffects();
// Every acquired device loses its input, as when another program takes the devices.
void HostInputDevicesLoseInput();
// Objects of this interface still alive; forgets recorded effects (tests start clean).
int HostInputLiveObjects();
void HostInputDevicesReset();
