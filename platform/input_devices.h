// DirectInput keyboard, mouse and joysticks: the key state and the ring of pressed keys with its
// auto-repeat, the mouse report, sixteen joystick records with keys standing in for buttons and
// axes, and force-feedback effects.
#pragma once
#include <cstdint>

#include "host/ddraw/surface_desc.h"
#include "host/dinput/dinput.h"
#include "host/win/types.h"

// One input device and its version-2 interface, through which every operation goes.
class ExInputDevice {
 public:
  explicit ExInputDevice(REFGUID guid);
  // Both interfaces were had.
  bool Usable() const { return device2 != nullptr; }
  HRESULT SetDataFormat(const DIDATAFORMAT* format);
  HRESULT SetCooperativeLevel(DWORD flags);
  HRESULT Poll();
  HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags);
  HRESULT GetDeviceState(DWORD size, LPVOID data);
  HRESULT Acquire();
  HRESULT Unacquire();
  void Release();

  IDirectInputDevice* device = nullptr;
  IDirectInputDevice2A* device2 = nullptr;
  GUID instance{};
  DWORD type = 0;
  char instanceName[260] = {};
  char productName[260] = {};
  ExInputDevice* next = nullptr;
};

// ExJoystickRecord flags.
constexpr uint32_t JOYSTICK_PRESENT = 1;
constexpr uint32_t JOYSTICK_KEYED_BUTTONS = 2;
constexpr uint32_t JOYSTICK_KEYED_AXES = 4;
constexpr uint32_t JOYSTICK_ACQUIRED = 8;

struct ExJoystickRecord {
  uint32_t flags;
  DIDEVCAPS caps;
  ExInputDevice* device;
  uint32_t deviceAxes;
  uint8_t buttonKeys[32];
  uint8_t axisKeys[12];
};

struct ExMouseReport {
  int32_t x;
  int32_t y;
  int32_t z;
  uint8_t buttons[4];
};

extern IDirectInput* directInput;
extern ExInputDevice* keyboardDevice;
extern ExInputDevice* mouseDevice;
extern ExInputDevice* joystickDevices;
extern ExJoystickRecord joystickRecords[16];
extern int32_t joystickCount;
extern uint8_t keyState[256];
extern uint8_t keyRing[4];
extern int32_t keyRingRead;
extern int32_t keyRingWrite;
extern uint8_t repeatKey;
extern uint32_t repeatTime;
extern int32_t mouseAcquired;

HRESULT ExInputOpen();
HRESULT ExEnumJoysticks();
BOOL ExJoystickCallback(const DIDEVICEINSTANCEA* instance, LPVOID context);
void ExInputClose();
void ExPollKeyboard();
int32_t ExKeyAvailable();
uint8_t ExWaitKey();
void ExFlushKeys();
int32_t ExGetMouse(ExMouseReport* out);
int32_t ExReadMouseState(DIMOUSESTATE* state);
int32_t ExSetMouseAcquired(int32_t acquired);
void ExClearJoysticks();
int32_t ExAcquireJoystick(int32_t index);
int32_t ExUnacquireJoystick(int32_t index);
int32_t ExReadJoystick(int32_t index, DIJOYSTATE* state);
int32_t ExMapKeyToButton(int32_t index, uint8_t scanCode, int32_t button);
int32_t ExMapKeyToAxis(int32_t index, uint8_t scanCode, int32_t axisEnd);
int32_t ExJoystickPresent(int32_t index);
int32_t ExSetAutoCentre(int32_t index);
int32_t ExSetForceGain(int32_t index, uint32_t gain);
int32_t ExFindEffect(int32_t index, uint32_t effectType, GUID* out);
int32_t ExCreateForceEffect(int32_t index, IDirectInputEffect** out, LONG direction, DWORD duration, LONG magnitude,
                            DIENVELOPE* envelope);
// Periodic effect: type 1 square, 2 sine, 3 triangle, 4 sawtooth up, 5 sawtooth down.
int32_t ExCreatePeriodicEffect(int32_t index, IDirectInputEffect** out, int32_t type, LONG direction, DWORD duration,
                               DWORD magnitude, DWORD period, DIENVELOPE* envelope);
int32_t ExCreateRampEffect(int32_t index, IDirectInputEffect** out, LONG direction, DWORD duration, LONG start,
                           LONG end, DIENVELOPE* envelope);
int32_t ExCreateCustomEffect(int32_t index, IDirectInputEffect** out, LONG direction, DWORD duration,
                             DICUSTOMFORCE* force, DIENVELOPE* envelope);
// Condition effect: type 1 spring, 2 damper, 3 inertia, 4 friction.
int32_t ExCreateConditionEffect(int32_t index, IDirectInputEffect** out, int32_t type, LONG direction,
                                DWORD duration, DICONDITION* condition);
// 1 while the effect plays.
int32_t ExEffectPlaying(IDirectInputEffect* effect);
// Draws the joystick's state into a locked 8-bit surface (a test display).
void ExDrawJoystickTest(int32_t index, const DDSURFACEDESC* surface);

// The port layer's forwarders.
int32_t KeyAvailable();
void FlushKeyBuffer();

// Releases what exists and returns every input global to its value at load (tests start clean).
void ResetInputState();
