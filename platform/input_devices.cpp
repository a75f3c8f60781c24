/*
 * Reads keyboard, mouse and joysticks through DirectInput and builds force-feedback effects.
 * ExInputOpen must succeed in creating directInput before ExEnumJoysticks can fill the joystick
 * records, and ExInputClose releases the devices before directInput itself. ExPollKeyboard turns
 * buffered key events into ring entries, which ExWaitKey takes out, and refreshes keyState.
 * ExReadJoystick lays mapped keys from that same keyState over the device's own readings, so the
 * keyboard has to be polled first for them to be current. The effect makers each fill their
 * type-specific block and pass it to one shared CreateEffect.
 */
#include "platform/input_devices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/win/clock.h"
#include "host/win/window.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "platform/fatal_errors.h"

IDirectInput* directInput = nullptr;
ExInputDevice* keyboardDevice = nullptr;
ExInputDevice* mouseDevice = nullptr;
// Head of the list that owns the joystick devices, including those whose set-up failed. The
// records only borrow pointers from it.
ExInputDevice* joystickDevices = nullptr;
ExJoystickRecord joystickRecords[16];
int32_t joystickCount = 0;
// Indexed by scan code; bit 0x80 is set while the key is down.
uint8_t keyState[256];
// Equal read and write indices mean empty, so one slot stays unused and the ring holds three keys
// at most.
uint8_t keyRing[4];
int32_t keyRingRead = 0;
int32_t keyRingWrite = 0;
uint8_t repeatKey = 0;
// Base tick for auto-repeat: the next repeat falls due once the clock passes repeatTime + 125.
uint32_t repeatTime = 0;
int32_t mouseAcquired = 0;

namespace {
constexpr int32_t kJoysticks = 16;
// Serves both as the device's buffer size and as the number of events taken in one poll, so one
// poll can empty the buffer.
constexpr DWORD kKeyEvents = 10;

// The two results that a fresh Acquire can cure; the device methods retry once on them.
bool Lost(HRESULT hr) { return hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED; }

// When the ring is full the new key is dropped and the older ones are kept.
void PushKey(uint8_t code) {
  if ((keyRingWrite + 1) % 4 == keyRingRead) return;
  keyRing[keyRingWrite] = code;
  keyRingWrite = (keyRingWrite + 1) % 4;
}

ExJoystickRecord* Record(int32_t index) { return index >= 0 && index < kJoysticks ? &joystickRecords[index] : nullptr; }

// Sets a property of the device as a whole, hence object 0 with DIPH_DEVICE. The device must be
// Usable, as device2 is not tested here.
HRESULT SetDeviceDword(ExInputDevice* device, REFGUIDPROP property, DWORD value) {
  DIPROPDWORD p{};
  p.diph.dwSize = sizeof p;
  p.diph.dwHeaderSize = sizeof p.diph;
  p.diph.dwObj = 0;
  p.diph.dwHow = DIPH_DEVICE;
  p.dwData = value;
  return device->device2->SetProperty(property, &p.diph);
}

// The two-axis polar set-up every effect shares.
int32_t CreateEffect(int32_t index, const GUID& type, IDirectInputEffect** out, LONG direction, DWORD duration,
                     DIENVELOPE* envelope, DWORD size, LPVOID parameters) {
  // Returns 1 only on DI_OK. The effect is created but not started; starting and releasing it is
  // left to the caller.
  if (!out || !ExJoystickPresent(index)) return 0;
  // Byte offsets of lX and lY in DIJOYSTATE, read as such because of DIEFF_OBJECTOFFSETS; they
  // rely on the c_dfDIJoystick format set at enumeration.
  DWORD axes[2] = {0, 4};
  // In polar form the first entry is the angle in hundredths of a degree, 9000 being 90 degrees,
  // and the last must be 0.
  LONG directions[2] = {direction, 0};
  DIEFFECT e{};
  e.dwSize = sizeof e;
  e.dwFlags = DIEFF_POLAR | DIEFF_OBJECTOFFSETS;
  e.dwDuration = duration;
  e.dwSamplePeriod = 0;
  // 10000 is full gain, so the strength is left to the type-specific block and the device gain.
  e.dwGain = 10000;
  e.dwTriggerButton = DIEB_NOTRIGGER;
  e.dwTriggerRepeatInterval = 0;
  e.cAxes = 2;
  e.rgdwAxes = axes;
  e.rglDirection = directions;
  e.lpEnvelope = envelope;
  e.cbTypeSpecificParams = size;
  e.lpvTypeSpecificParams = parameters;
  return joystickRecords[index].device->device2->CreateEffect(type, &e, out, nullptr) == DI_OK ? 1 : 0;
}

struct FindContext {
  GUID* out;
  bool found;
};
// Takes the first effect offered and stops the enumeration, so later matches are not looked at.
BOOL FindEffectCallback(const DIEFFECTINFOA* effect, LPVOID context) {
  auto* c = static_cast<FindContext*>(context);
  *c->out = effect->guid;
  c->found = true;
  return DIENUM_STOP;
}
}  // namespace

// ---- ExInputDevice ----

ExInputDevice::ExInputDevice(REFGUID guid) : instance(guid) {
  // A device that cannot be made leaves both interfaces none; callers test Usable.
  if (directInput && directInput->CreateDevice(guid, &device, nullptr) == DI_OK &&
      device->QueryInterface(IID_IDirectInputDevice2A, reinterpret_cast<void**>(&device2)) != DI_OK)
    device2 = nullptr;
}

HRESULT ExInputDevice::SetDataFormat(const DIDATAFORMAT* format) {
  return device2 ? device2->SetDataFormat(format) : DIERR_GENERIC;
}
// Binds the device to mainWindow, so the window has to exist before this call.
HRESULT ExInputDevice::SetCooperativeLevel(DWORD flags) {
  return device2 ? device2->SetCooperativeLevel(mainWindow, flags) : DIERR_GENERIC;
}
// After a loss the device is acquired and polled once more; if acquiring fails, the caller gets
// the first error.
HRESULT ExInputDevice::Poll() {
  if (!device2) return DIERR_GENERIC;
  HRESULT hr = device2->Poll();
  if (Lost(hr) && device2->Acquire() == DI_OK) hr = device2->Poll();
  return hr;
}
HRESULT ExInputDevice::GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD flags) {
  if (!device2) return DIERR_GENERIC;
  // count goes in as room and comes out as the number of events, so the room is kept for the
  // retry, which might otherwise start with a changed value.
  DWORD room = *count;
  HRESULT hr = device2->GetDeviceData(objectSize, data, count, flags);
  if (Lost(hr)) {
    HRESULT acquired = device2->Acquire();
    if (acquired != DI_OK) return acquired;
    *count = room;
    hr = device2->GetDeviceData(objectSize, data, count, flags);
  }
  // An overflow means that some events were lost, but those delivered are valid, so callers see it
  // as success.
  return hr == DI_OK || hr == DI_BUFFEROVERFLOW ? DI_OK : hr;
}
HRESULT ExInputDevice::GetDeviceState(DWORD size, LPVOID data) {
  if (!device2) return DIERR_GENERIC;
  HRESULT hr = device2->GetDeviceState(size, data);
  if (Lost(hr) && device2->Acquire() == DI_OK) hr = device2->GetDeviceState(size, data);
  return hr;
}
HRESULT ExInputDevice::Acquire() { return device2 ? device2->Acquire() : DIERR_GENERIC; }
HRESULT ExInputDevice::Unacquire() { return device2 ? device2->Unacquire() : DIERR_GENERIC; }
// Drops the references until none is left, so no other holder of these interfaces may use them
// afterwards. The ExInputDevice object itself remains for its owner to delete.
void ExInputDevice::Release() {
  if (device2) {
    device2->Unacquire();
    while (device2->Release() > 0) {
    }
    // The version-2 face is the same object as the first: releasing one released both.
    device2 = nullptr;
    device = nullptr;
  } else if (device) {
    // Reached when the device was created but did not offer the version-2 interface.
    while (device->Release() > 0) {
    }
    device = nullptr;
  }
}

// ---- Start-up and close ----

HRESULT ExInputOpen() {
  // A second open is refused until ExInputClose has run. That also holds after a failure further
  // down, which leaves the objects made so far in place.
  if (directInput) return E_FAIL;
  if (DirectInputCreateA(instanceHandle, DIRECTINPUT_VERSION, &directInput, nullptr) != DI_OK) ExNoDirectX();
  keyboardDevice = new ExInputDevice(GUID_SysKeyboard);
  if (!keyboardDevice->Usable()) return DIERR_GENERIC;
  HRESULT hr = keyboardDevice->SetDataFormat(&c_dfDIKeyboard);
  // The buffer size has to be set before Acquire, as DirectInput refuses the change on an acquired
  // device; with no buffer, ExPollKeyboard would get no events.
  if (hr == DI_OK) hr = SetDeviceDword(keyboardDevice, DIPROP_BUFFERSIZE, kKeyEvents);
  if (hr == DI_OK) hr = keyboardDevice->SetCooperativeLevel(DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  if (hr == DI_OK) hr = keyboardDevice->Acquire();
  if (hr != DI_OK) return hr;
  mouseDevice = new ExInputDevice(GUID_SysMouse);
  if (!mouseDevice->Usable()) return DIERR_GENERIC;
  hr = mouseDevice->SetDataFormat(&c_dfDIMouse);
  // The mouse is prepared but not acquired here; ExSetMouseAcquired does that.
  if (hr == DI_OK) hr = mouseDevice->SetCooperativeLevel(DISCL_EXCLUSIVE | DISCL_FOREGROUND);
  return hr;
}

// Clearing the records also wipes key mappings, so keys must be mapped after enumeration.
HRESULT ExEnumJoysticks() {
  ExClearJoysticks();
  if (!directInput) return DIERR_GENERIC;
  return directInput->EnumDevices(DIDEVTYPE_JOYSTICK, ExJoystickCallback, &joystickDevices, DIEDFL_ATTACHEDONLY);
}

BOOL ExJoystickCallback(const DIDEVICEINSTANCEA* instance, LPVOID context) {
  // Joysticks beyond the sixteenth are passed over without creating a device.
  if (joystickCount >= kJoysticks) return DIENUM_CONTINUE;
  auto* device = new ExInputDevice(instance->guidInstance);
  device->type = instance->dwDevType;
  std::memcpy(device->instanceName, instance->tszInstanceName, sizeof device->instanceName);
  std::memcpy(device->productName, instance->tszProductName, sizeof device->productName);
  device->instanceName[sizeof device->instanceName - 1] = 0;
  device->productName[sizeof device->productName - 1] = 0;
  // Appending at the tail keeps the list in enumeration order. A device that fails below stays on
  // it, so ExInputClose still frees it.
  auto** tail = static_cast<ExInputDevice**>(context);
  while (*tail) tail = &(*tail)->next;
  *tail = device;
  // The next free record. The count moves on only after success, so a failed device's slot is used
  // again and working joysticks sit without gaps from index 0.
  ExJoystickRecord& r = joystickRecords[joystickCount];
  r.device = device;
  // GetCapabilities needs the size filled in beforehand.
  r.caps.dwSize = sizeof(DIDEVCAPS);
  bool ok = device->Usable() && device->SetDataFormat(&c_dfDIJoystick) == DI_OK &&
            device->SetCooperativeLevel(DISCL_EXCLUSIVE | DISCL_FOREGROUND) == DI_OK &&
            device->device2->GetCapabilities(&r.caps) == DI_OK;
  if (ok) {
    r.flags = JOYSTICK_PRESENT;
    // Keeps the hardware's own axis count, since ExMapKeyToAxis may raise caps.dwAxes later;
    // ExReadJoystick tells real axes from keyed ones by it.
    r.deviceAxes = r.caps.dwAxes;
    ++joystickCount;
  } else {
    r.flags = 0;
    r.device = nullptr;
  }
  return DIENUM_CONTINUE;
}

void ExInputClose() {
  for (ExInputDevice** d : {&keyboardDevice, &mouseDevice}) {
    if (!*d) continue;
    (*d)->Release();
    delete *d;
    *d = nullptr;
  }
  while (joystickDevices) {
    ExInputDevice* d = joystickDevices;
    // The next pointer is taken before the device holding it is deleted.
    joystickDevices = d->next;
    d->Release();
    delete d;
  }
  // The devices are gone, so the borrowed pointers must go too. Flags and key mappings stay until
  // ExClearJoysticks.
  for (ExJoystickRecord& r : joystickRecords) r.device = nullptr;
  if (directInput) {
    while (directInput->Release() > 0) {
    }
    directInput = nullptr;
  }
}

// ---- Keyboard ----

void ExPollKeyboard() {
  if (!keyboardDevice) return;
  DIDEVICEOBJECTDATA events[kKeyEvents];
  DWORD count = kKeyEvents;
  // On failure the ring, the repeat and keyState all stay as they were.
  if (keyboardDevice->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), events, &count, 0) != DI_OK) return;
  for (DWORD i = 0; i < count && i < kKeyEvents; ++i) {
    // For the keyboard format the event's offset is the key's scan code.
    auto code = static_cast<uint8_t>(events[i].dwOfs);
    if (events[i].dwData == 0x80) {
      PushKey(code);
      repeatKey = code;
      // With the 125 added in the loop below, the first repeat comes after 375 ms and later ones
      // every 125 ms: a press at tick 1000 repeats just after 1375, then 1500.
      repeatTime = GetTickCount() + 250;
    } else if (code == repeatKey) {
      // Only releasing the latest pressed key stops the repeat: with A held and B pressed after
      // it, letting go of A leaves B repeating.
      repeatKey = 0;
    }
  }
  // Compared as a signed difference, so the repeat keeps going when the tick count wraps.
  while (repeatKey && static_cast<int32_t>(GetTickCount() - (repeatTime + 125)) > 0) {
    // Advancing by a fixed step, not to the current time, lets a late poll catch up on several
    // repeats; PushKey drops those that do not fit.
    repeatTime += 125;
    PushKey(repeatKey);
  }
  keyboardDevice->GetDeviceState(sizeof keyState, keyState);
}

int32_t ExKeyAvailable() { return keyRingRead != keyRingWrite ? 1 : 0; }

// Blocks until a key arrives. The loop does not poll the keyboard itself, so something run by
// ExPumpMessages has to fill the ring. A code of 0 is taken out and skipped.
uint8_t ExWaitKey() {
  for (;;) {
    while (keyRingRead == keyRingWrite) ExPumpMessages();
    uint8_t code = keyRing[keyRingRead];
    keyRingRead = (keyRingRead + 1) % 4;
    if (code) return code;
  }
}

// Empties the ring but leaves repeatKey alone, so a key still held goes on adding repeats.
void ExFlushKeys() { keyRingWrite = keyRingRead; }

int32_t KeyAvailable() { return ExKeyAvailable(); }
void FlushKeyBuffer() { ExFlushKeys(); }

// ---- Mouse ----

int32_t ExGetMouse(ExMouseReport* out) {
  // Returns 0 and leaves the report untouched when the pointer is outside the window's area; on
  // success z and buttons[3] keep the caller's values.
  if (!out) return 0;
  POINT p{0, 0};
  GetCursorPos(&p);
  if (!fullScreenMode) {
    // Turns screen coordinates into client ones: cursor x 500 with the client area starting at 100
    // gives 400.
    p.x -= clientRect.left;
    p.y -= clientRect.top;
    if (p.x < 0 || p.x >= screenWidth || p.y < 0 || p.y >= screenHeight) return 0;
  }
  out->x = p.x;
  out->y = p.y;
  out->buttons[0] = static_cast<uint8_t>(GetKeyState(VK_LBUTTON));
  out->buttons[1] = static_cast<uint8_t>(GetKeyState(VK_RBUTTON));
  out->buttons[2] = static_cast<uint8_t>(GetKeyState(VK_MBUTTON));
  return 1;
}

// The read goes through ExInputDevice::GetDeviceState, which acquires the mouse if needed without
// changing mouseAcquired.
int32_t ExReadMouseState(DIMOUSESTATE* state) {
  if (!mouseDevice || !state) return 0;
  return mouseDevice->GetDeviceState(sizeof *state, state) == DI_OK ? 1 : 0;
}

int32_t ExSetMouseAcquired(int32_t acquired) {
  // Holds the state asked for, whether or not the device call succeeds or a mouse exists.
  mouseAcquired = acquired;
  if (mouseDevice) acquired ? mouseDevice->Acquire() : mouseDevice->Unacquire();
  return 0;
}

// ---- Joysticks ----

void ExClearJoysticks() {
  // Only the records are wiped; the devices stay on joystickDevices, which still owns them.
  std::memset(joystickRecords, 0, sizeof joystickRecords);
  joystickCount = 0;
}

// A record with no device, such as one fed only by keys, skips the device call and just gets the
// flag.
int32_t ExAcquireJoystick(int32_t index) {
  ExJoystickRecord* r = Record(index);
  if (!r) return 0;
  // "Already acquired" is a success code too.
  if ((r->flags & JOYSTICK_PRESENT) && r->device && FAILED(r->device->Acquire())) return 0;
  r->flags |= JOYSTICK_ACQUIRED;
  return 1;
}

int32_t ExUnacquireJoystick(int32_t index) {
  ExJoystickRecord* r = Record(index);
  if (!r) return 0;
  if ((r->flags & JOYSTICK_PRESENT) && r->device && r->device->Unacquire() != DI_OK) return 0;
  r->flags &= ~JOYSTICK_ACQUIRED;
  return 1;
}

int32_t ExReadJoystick(int32_t index, DIJOYSTATE* state) {
  if (!state) return 0;
  std::memset(state, 0, sizeof *state);
  ExJoystickRecord* r = Record(index);
  if (!r) return 0;
  if ((r->flags & JOYSTICK_PRESENT) && r->device) {
    // These calls go straight to device2, so a lost joystick is not acquired again here; reads
    // return 0 until ExAcquireJoystick succeeds.
    r->device->device2->Poll();
    if (r->device->device2->GetDeviceState(sizeof *state, state) != DI_OK) {
      std::memset(state, 0, sizeof *state);
      return 0;
    }
  }
  // Scan code 0 marks an unmapped button. A key can only add a press, never cancel one made on the
  // device.
  if (r->flags & JOYSTICK_KEYED_BUTTONS)
    for (int b = 0; b < 32; ++b)
      if (r->buttonKeys[b] && (keyState[r->buttonKeys[b]] & 0x80)) state->rgbButtons[b] = 0x80;
  // The range check keeps the slot index within the six axes listed below.
  if ((r->flags & JOYSTICK_KEYED_AXES) && r->caps.dwAxes >= 1 && r->caps.dwAxes <= 6) {
    LONG* slots[6] = {&state->lX, &state->lY, &state->lZ, &state->lRz, &state->rglSlider[0], &state->rglSlider[1]};
    for (int s = static_cast<int>(r->caps.dwAxes) - 1; s >= 0; --s) {
      LONG& v = *slots[s];
      // An axis the device lacks rests at the centre. With 2 real axes and a key mapped to axis
      // end 5, caps.dwAxes is 3 and lZ starts at 0x7FFF.
      if (r->deviceAxes < static_cast<uint32_t>(s + 1)) v = 0x7FFF;
      uint8_t low = r->axisKeys[2 * s], high = r->axisKeys[2 * s + 1];
      if (low && (keyState[low] & 0x80)) v = 0;
      // Both keys together cancel out: the low key has just set 0, so the high key brings the axis
      // back to the centre. The high key alone gives 0xFFFF.
      if (high && (keyState[high] & 0x80)) v = v == 0 ? 0x7FFF : 0xFFFF;
    }
  }
  return 1;
}

int32_t ExMapKeyToButton(int32_t index, uint8_t scanCode, int32_t button) {
  ExJoystickRecord* r = Record(index);
  if (!r || button < 0 || button >= 32) return 0;
  r->flags |= JOYSTICK_KEYED_BUTTONS;
  r->buttonKeys[button] = scanCode;
  // Raises the button count to cover the mapped one: button 5 makes it at least 6. A larger
  // hardware count is kept.
  r->caps.dwButtons = std::max<DWORD>(r->caps.dwButtons, static_cast<DWORD>(button + 1));
  return 1;
}

// Each axis has two ends, 2 x axis for low and 2 x axis + 1 for high, so axisEnd 5 is the high end
// of axis 2 and brings caps.dwAxes to at least 3.
int32_t ExMapKeyToAxis(int32_t index, uint8_t scanCode, int32_t axisEnd) {
  ExJoystickRecord* r = Record(index);
  if (!r || axisEnd < 0 || axisEnd >= 12) return 0;
  r->flags |= JOYSTICK_KEYED_AXES;
  r->axisKeys[axisEnd] = scanCode;
  r->caps.dwAxes = std::max<DWORD>(r->caps.dwAxes, static_cast<DWORD>(axisEnd / 2 + 1));
  return 1;
}

// A record that only has keys mapped has no device and counts as absent, which keeps the
// force-feedback calls from reaching a null pointer.
int32_t ExJoystickPresent(int32_t index) {
  ExJoystickRecord* r = Record(index);
  return r && (r->flags & 0x101) && r->device ? 1 : 0;
}

// ---- Force feedback ----

int32_t ExSetAutoCentre(int32_t index) {
  if (!ExJoystickPresent(index)) return 0;
  // The property is always set to off; there is no way here to turn centring back on.
  return SetDeviceDword(joystickRecords[index].device, DIPROP_AUTOCENTER, DIPROPAUTOCENTER_OFF) == DI_OK ? 1 : 0;
}

// Gain is capped at DirectInput's maximum, so 12000 is sent as 10000.
int32_t ExSetForceGain(int32_t index, uint32_t gain) {
  if (!ExJoystickPresent(index)) return 0;
  return SetDeviceDword(joystickRecords[index].device, DIPROP_FFGAIN, std::min<uint32_t>(gain, 10000)) == DI_OK ? 1 : 0;
}

int32_t ExFindEffect(int32_t index, uint32_t effectType, GUID* out) {
  if (!out || !ExJoystickPresent(index)) return 0;
  // The context can live on the stack because EnumEffects makes its callbacks before it returns.
  // Without a match, out is left unwritten.
  FindContext c{out, false};
  joystickRecords[index].device->device2->EnumEffects(FindEffectCallback, &c, effectType);
  return c.found ? 1 : 0;
}

int32_t ExCreateForceEffect(int32_t index, IDirectInputEffect** out, LONG direction, DWORD duration, LONG magnitude,
                            DIENVELOPE* envelope) {
  DICONSTANTFORCE force{magnitude};
  return CreateEffect(index, GUID_ConstantForce, out, direction, duration, envelope, sizeof force, &force);
}

int32_t ExCreatePeriodicEffect(int32_t index, IDirectInputEffect** out, int32_t type, LONG direction, DWORD duration,
                               DWORD magnitude, DWORD period, DIENVELOPE* envelope) {
  // The order must match the type numbers in the header, type 1 being entry 0.
  static const GUID* const kinds[5] = {&GUID_Square, &GUID_Sine, &GUID_Triangle, &GUID_SawtoothUp, &GUID_SawtoothDown};
  if (type < 1 || type > 5) return 0;
  // The two zeros are offset and phase: the wave swings around zero and starts at the beginning of
  // its cycle.
  DIPERIODIC p{magnitude, 0, 0, period};
  return CreateEffect(index, *kinds[type - 1], out, direction, duration, envelope, sizeof p, &p);
}

int32_t ExCreateRampEffect(int32_t index, IDirectInputEffect** out, LONG direction, DWORD duration, LONG start,
                           LONG end, DIENVELOPE* envelope) {
  DIRAMPFORCE r{start, end};
  return CreateEffect(index, GUID_RampForce, out, direction, duration, envelope, sizeof r, &r);
}

// The block and the sample array it points to belong to the caller and must be valid during the
// call.
int32_t ExCreateCustomEffect(int32_t index, IDirectInputEffect** out, LONG direction, DWORD duration,
                             DICUSTOMFORCE* force, DIENVELOPE* envelope) {
  if (!force) return 0;
  return CreateEffect(index, GUID_CustomForce, out, direction, duration, envelope, sizeof *force, force);
}

int32_t ExCreateConditionEffect(int32_t index, IDirectInputEffect** out, int32_t type, LONG direction,
                                DWORD duration, DICONDITION* condition) {
  static const GUID* const kinds[4] = {&GUID_Spring, &GUID_Damper, &GUID_Inertia, &GUID_Friction};
  if (type < 1 || type > 4 || !condition) return 0;
  // Conditions take no envelope, hence the null.
  return CreateEffect(index, *kinds[type - 1], out, direction, duration, nullptr, sizeof *condition, condition);
}

int32_t ExEffectPlaying(IDirectInputEffect* effect) {
  DWORD status = 0;
  if (!effect || effect->GetEffectStatus(&status) != DI_OK) return 0;
  return status & DIEGES_PLAYING ? 1 : 0;
}

void ExDrawJoystickTest(int32_t index, const DDSURFACEDESC* surface) {
  DIJOYSTATE s;
  if (!surface || !ExReadJoystick(index, &s)) return;
  // The successful read above has already proved the index to be in range.
  ExJoystickRecord& r = joystickRecords[index];
  const int32_t w = screenWidth, h = screenHeight;
  for (int32_t b = 0; b < static_cast<int32_t>(std::min<DWORD>(r.caps.dwButtons, 32)); ++b)
    ExFillRect(8 + b * 12, 8, 16 + b * 12, 16, s.rgbButtons[b] & 0x80 ? 255 : 8, surface);
  // Scales 0..65535 to the screen, the middle 32767 landing on column 319 of 640. The 64-bit
  // product cannot overflow.
  int32_t x = static_cast<int32_t>(static_cast<int64_t>(s.lX) * (w - 1) / 65535);
  int32_t y = static_cast<int32_t>(static_cast<int64_t>(s.lY) * (h - 1) / 65535);
  ExFillRect(x, 0, x, h - 1, 200, surface);
  ExFillRect(0, y, w - 1, y, 200, surface);
  const LONG more[4] = {s.lZ, s.lRz, s.rglSlider[0], s.rglSlider[1]};
  // The first two axes are the crossing lines, so bars start with the third: with 4 axes, two bars
  // are drawn. A full reading is 255 pixels beyond the left edge at 8.
  for (int a = 0; a < 4 && 2 + a < static_cast<int>(r.caps.dwAxes); ++a)
    ExFillRect(8, 24 + a * 12, 8 + static_cast<int32_t>(static_cast<int64_t>(more[a]) * 255 / 65535), 32 + a * 12, 100,
               surface);
  // This value means the hat is centred, and no marker is drawn.
  if (s.rgdwPOV[0] != 0xFFFFFFFFu) {
    // The hat angle is in hundredths of a degree clockwise from up: 9000 puts the marker 32 pixels
    // right of the centre.
    double angle = s.rgdwPOV[0] / 100.0 * 3.14159265358979 / 180.0;
    int32_t px = w / 2 + static_cast<int32_t>(std::sin(angle) * 32), py = h / 2 - static_cast<int32_t>(std::cos(angle) * 32);
    ExFillRect(px - 2, py - 2, px + 2, py + 2, 150, surface);
  }
}

void ResetInputState() {
  // Closing comes first so that the devices are released; clearing the records then removes the
  // flags and key mappings that ExInputClose leaves behind.
  ExInputClose();
  ExClearJoysticks();
  std::memset(keyState, 0, sizeof keyState);
  std::memset(keyRing, 0, sizeof keyRing);
  keyRingRead = keyRingWrite = 0;
  repeatKey = 0;
  repeatTime = 0;
  mouseAcquired = 0;
}
