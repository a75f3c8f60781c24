/*
 * Implements the input-device interface over the host's shared keyboard, mouse and joystick state.
 * An Input creates Devices, and a joystick Device creates Effects, which only switch a flag in a
 * shared list of records. A device needs SetDataFormat, then Acquire, before it can be read;
 * buffered keyboard reads also need a buffer size. Each read first passes through Check, which
 * compares the device with the program's active state and with a global loss counter, so a lost
 * device must be acquired again.
 */
#include "host/dinput/dinput.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host/win/faults.h"
#include "host/win/input.h"
#include "host/win/reset_hooks.h"
#include "host/win/window.h"

const DIDATAFORMAT c_dfDIKeyboard{sizeof(DIDATAFORMAT), 256, DIDEVTYPE_KEYBOARD};
const DIDATAFORMAT c_dfDIMouse{sizeof(DIDATAFORMAT), sizeof(DIMOUSESTATE), DIDEVTYPE_MOUSE};
const DIDATAFORMAT c_dfDIJoystick{sizeof(DIDATAFORMAT), sizeof(DIJOYSTATE), DIDEVTYPE_JOYSTICK};

namespace {
int liveObjects = 0;
// Records are only appended until a reset clears them all. An Effect therefore holds an index,
// which stays good when the vector grows and moves its elements; a pointer would not.
std::vector<HostForceEffect>& Effects() {
  static std::vector<HostForceEffect> effects;
  return effects;
}
// Bumped by HostInputDevicesLoseInput; a device acquired before the bump has lost its input.
unsigned lossGeneration = 0;

// The index is added to the first field, so joystick 3 gets 0x4A4A0003. JoystickIndex reverses
// this by comparing with each possible GUID and gives -1 for a foreign one.
GUID JoystickGuid(int index) {
  return GUID{0x4A4A0000u + static_cast<DWORD>(index), 0x5D5D, 0x11D1, {0x8B, 0x1E, 0, 0, 0, 0, 0, 2}};
}
int JoystickIndex(const GUID& g) {
  for (int i = 0; i < kHostMaxJoysticks; ++i)
    if (g == JoystickGuid(i)) return i;
  return -1;
}

LONG Axis(LONG v) { return std::clamp<LONG>(v, 0, 65535); }

template <class Interface>
using Counted = HostComObject<Interface, liveObjects>;

// One row per effect the host knows. CreateEffect accepts just the GUIDs listed here and
// EnumEffects reports the same rows, so a new row serves both.
struct EffectKind {
  const GUID* guid;
  DWORD type;
  const char* name;
};
const EffectKind kEffects[] = {
    {&GUID_ConstantForce, DIEFT_CONSTANTFORCE, "Constant Force"}, {&GUID_RampForce, DIEFT_RAMPFORCE, "Ramp Force"},
    {&GUID_Square, DIEFT_PERIODIC, "Square"},           {&GUID_Sine, DIEFT_PERIODIC, "Sine"},
    {&GUID_Triangle, DIEFT_PERIODIC, "Triangle"},       {&GUID_SawtoothUp, DIEFT_PERIODIC, "Sawtooth Up"},
    {&GUID_SawtoothDown, DIEFT_PERIODIC, "Sawtooth Down"}, {&GUID_Spring, DIEFT_CONDITION, "Spring"},
    {&GUID_Damper, DIEFT_CONDITION, "Damper"},          {&GUID_Inertia, DIEFT_CONDITION, "Inertia"},
    {&GUID_Friction, DIEFT_CONDITION, "Friction"},      {&GUID_CustomForce, DIEFT_CUSTOMFORCE, "Custom Force"},
};

// A handle on one entry of the effect list. The entry can vanish through HostInputDevicesReset
// while the handle lives, hence the bounds checks: Start and Stop then still succeed without doing
// anything, and the status reads as not playing.
class Effect final : public Counted<IDirectInputEffect> {
 public:
  explicit Effect(size_t record) : record_(record) {}
  HRESULT Start(DWORD, DWORD) override { return Set(true); }
  HRESULT Stop() override { return Set(false); }
  HRESULT GetEffectStatus(DWORD* status) override {
    if (!status) return DIERR_INVALIDPARAM;
    *status = record_ < Effects().size() && Effects()[record_].playing ? DIEGES_PLAYING : 0;
    return DI_OK;
  }

 private:
  HRESULT Set(bool playing) {
    if (record_ < Effects().size()) Effects()[record_].playing = playing;
    return DI_OK;
  }
  size_t record_;
};

// One class serves all three kinds of device: type_ selects the behaviour, and joystick_ is the
// joystick's index, or -1 for keyboard and mouse.
class Device final : public Counted<IDirectInputDevice2A> {
 public:
  Device(DWORD type, int joystick) : type_(type), joystick_(joystick) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (HostCallFails("QueryInterface") || !(iid == IID_IDirectInputDevice2A)) return E_NOINTERFACE;
    // The caller receives a reference of its own and must release it as well as the first one.
    AddRef();
    *object = static_cast<IDirectInputDevice2A*>(this);
    return DI_OK;
  }
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (HostCallFails("SetDataFormat")) return DIERR_GENERIC;
    if (!format || format->dwSize != sizeof(DIDATAFORMAT) || format->dwType != type_) return DIERR_INVALIDPARAM;
    if (acquired_) return DIERR_ACQUIRED;
    // The pointer is kept, not the contents, so the format must outlive the device. GetDeviceState
    // later checks the caller's size against it.
    format_ = format;
    return DI_OK;
  }
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    if (HostCallFails("SetCooperativeLevel")) return DIERR_GENERIC;
    bool exclusive = flags & DISCL_EXCLUSIVE, shared = flags & DISCL_NONEXCLUSIVE;
    bool fore = flags & DISCL_FOREGROUND, back = flags & DISCL_BACKGROUND;
    // Exactly one flag of each pair must be given: both or neither makes the two bools equal. Of
    // the valid choices only the foreground one is remembered; a device for which this is never
    // called acts as a background device.
    if (exclusive == shared || fore == back || !IsWindow(window)) return DIERR_INVALIDPARAM;
    foreground_ = fore;
    return DI_OK;
  }
  HRESULT SetProperty(REFGUIDPROP property, const DIPROPHEADER* header) override {
    if (HostCallFails("SetProperty")) return DIERR_GENERIC;
    // dwSize covers the whole DIPROPDWORD (20 bytes) and dwHeaderSize just its header (16). The
    // cast below relies on this check.
    if (!header || header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
        header->dwHow != DIPH_DEVICE)
      return DIERR_INVALIDPARAM;
    DWORD value = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
    // Properties are small numbers cast to pointers, so they are compared by address and must
    // never be dereferenced.
    if (property == DIPROP_BUFFERSIZE) {
      bufferSize_ = std::min<DWORD>(value, 1024);
      return DI_OK;
    }
    if (property == DIPROP_AUTOCENTER || property == DIPROP_FFGAIN) {
      // These two are checked but not stored, since effects move nothing. The gain's upper limit
      // is 10000.
      if (type_ != DIDEVTYPE_JOYSTICK || !Joystick().forceFeedback) return DIERR_UNSUPPORTED;
      if (property == DIPROP_FFGAIN && value > 10000) return DIERR_INVALIDPARAM;
      return DI_OK;
    }
    return DIERR_UNSUPPORTED;
  }
  HRESULT GetCapabilities(DIDEVCAPS* caps) override {
    if (HostCallFails("GetCapabilities")) return DIERR_GENERIC;
    // The caller fills in dwSize beforehand; the record is then wiped and the size set again.
    if (!caps || caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
    *caps = DIDEVCAPS{};
    caps->dwSize = sizeof(DIDEVCAPS);
    caps->dwDevType = type_;
    caps->dwFlags = DIDC_ATTACHED;
    if (type_ == DIDEVTYPE_JOYSTICK) {
      HostJoystick j = Joystick();
      // The counts are held to what DIJOYSTATE has room for, matching the limits GetDeviceState
      // applies.
      caps->dwAxes = static_cast<DWORD>(std::clamp(j.axisCount, 0, kHostJoystickAxes));
      caps->dwButtons = static_cast<DWORD>(std::clamp(j.buttonCount, 0, kHostJoystickButtons));
      if (j.forceFeedback) caps->dwFlags |= DIDC_FORCEFEEDBACK;
    } else if (type_ == DIDEVTYPE_MOUSE) {
      caps->dwAxes = 3;
      caps->dwButtons = 4;
    } else {
      caps->dwButtons = 256;
    }
    return DI_OK;
  }
  HRESULT Acquire() override {
    if (HostCallFails("Acquire")) return DIERR_GENERIC;
    if (!format_) return DIERR_INVALIDPARAM;
    if (foreground_ && !HostAppActive()) return DIERR_OTHERAPPHASPRIO;
    // Nothing is touched when the device is still validly acquired, so waiting key events survive
    // a repeated Acquire. After a loss the generations differ and the full path runs, even if no
    // read has noticed the loss yet.
    if (acquired_ && generation_ == lossGeneration) return DI_NOEFFECT;
    acquired_ = true;
    generation_ = lossGeneration;
    // Key events from before this moment are skipped.
    nextEvent_ = HostKeyboardNextSequence();
    if (type_ == DIDEVTYPE_MOUSE) HostMouseTakeMotion(nullptr, nullptr);
    return DI_OK;
  }
  HRESULT Unacquire() override {
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    return DI_OK;
  }
  // Polling fetches nothing, but it can use up the single loss report: after DIERR_INPUTLOST here,
  // the next read gives DIERR_NOTACQUIRED.
  HRESULT Poll() override { return Check(); }
  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    // Arguments are checked before Check, so a call with a wrong size does not use up the loss
    // report.
    if (!data || !format_ || size != format_->dwDataSize) return DIERR_INVALIDPARAM;
    if (HRESULT hr = Check(); hr != DI_OK) return hr;
    if (HostCallFails("GetDeviceState")) return DIERR_GENERIC;
    if (type_ == DIDEVTYPE_KEYBOARD) {
      std::memcpy(data, HostKeyboardState(), 256);
    } else if (type_ == DIDEVTYPE_MOUSE) {
      DIMOUSESTATE m{};
      HostMouseTakeMotion(&m.lX, &m.lY);
      HostMouseState s = HostMouseGet();
      for (int b = 0; b < 4; ++b) m.rgbButtons[b] = s.buttons[b] ? 0x80 : 0;
      std::memcpy(data, &m, sizeof m);
    } else {
      HostJoystick j = Joystick();
      // An unplugged joystick is noticed here and not in Check, so Poll does not report it.
      // Acquire does not test the connection either: it can succeed and the next read report the
      // loss again.
      if (!j.connected) {
        acquired_ = false;
        return DIERR_INPUTLOST;
      }
      // Fields without a source, such as lRx and lRy or axes beyond axisCount, stay 0.
      DIJOYSTATE s{};
      // The six axes of the device in the order the state keeps them: x, y, z, z-rotation and
      // the two sliders. Readings outside the range are held at its ends.
      LONG* slots[kHostJoystickAxes] = {&s.lX, &s.lY, &s.lZ, &s.lRz, &s.rglSlider[0], &s.rglSlider[1]};
      int axes = std::clamp(j.axisCount, 0, kHostJoystickAxes);
      for (int a = 0; a < axes; ++a) *slots[a] = Axis(j.axes[a]);
      for (DWORD& pov : s.rgdwPOV) pov = 0xFFFFFFFFu;
      int buttons = std::clamp(j.buttonCount, 0, kHostJoystickButtons);
      // Bit b of the mask is button b: a mask of 5 sets entries 0 and 2 to 0x80.
      for (int b = 0; b < buttons; ++b) s.rgbButtons[b] = (j.buttons >> b) & 1 ? 0x80 : 0;
      std::memcpy(data, &s, sizeof s);
    }
    return DI_OK;
  }
  HRESULT GetDeviceData(DWORD objectSize, DIDEVICEOBJECTDATA* data, DWORD* count, DWORD) override {
    if (!count || objectSize != sizeof(DIDEVICEOBJECTDATA) || type_ != DIDEVTYPE_KEYBOARD) return DIERR_INVALIDPARAM;
    if (HRESULT hr = Check(); hr != DI_OK) return hr;
    if (HostCallFails("GetDeviceData")) return DIERR_GENERIC;
    if (!bufferSize_) return DIERR_INVALIDPARAM;
    uint64_t end = HostKeyboardNextSequence();
    // Counted before the loop moves nextEvent_, because the overflow test below needs the number
    // that was waiting on entry.
    uint64_t pending = end - nextEvent_;
    // Without a data array no event is given, and those waiting stay unless they exceed the buffer
    // size.
    DWORD room = data ? *count : 0;
    DWORD given = 0;
    HostKeyEvent e;
    while (given < room && given < bufferSize_ && HostKeyboardEventFrom(nextEvent_, &e)) {
      data[given++] = DIDEVICEOBJECTDATA{e.scanCode, e.down ? 0x80u : 0u, e.timeMs, static_cast<DWORD>(e.sequence)};
      // Continues after the event actually delivered. The 64-bit sequence is kept here, while the
      // caller's record carries only its low 32 bits.
      nextEvent_ = e.sequence + 1;
    }
    *count = given;
    // With a buffer of 8, 12 events waiting and room for 20, the caller gets 8 events and
    // DI_BUFFEROVERFLOW, and the last 4 are skipped. The events given are valid despite that
    // result.
    if (pending > bufferSize_) {
      // The buffer held only its size; the later events were never kept.
      nextEvent_ = end;
      return DI_BUFFEROVERFLOW;
    }
    return DI_OK;
  }
  HRESULT CreateEffect(REFGUID effect, const DIEFFECT* p, IDirectInputEffect** out, IUnknown* outer) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (HostCallFails("CreateEffect")) return DIERR_GENERIC;
    if (type_ != DIDEVTYPE_JOYSTICK || !Joystick().forceFeedback) return DIERR_UNSUPPORTED;
    // Arrays may be null only when their count is 0. The limits of 6 axes and 4096 bytes bound
    // what is copied below.
    if (!p || p->dwSize != sizeof(DIEFFECT) || p->cAxes > 6 || (p->cAxes && (!p->rgdwAxes || !p->rglDirection)) ||
        p->cbTypeSpecificParams > 4096 || (p->cbTypeSpecificParams && !p->lpvTypeSpecificParams))
      return DIERR_INVALIDPARAM;
    bool known = false;
    for (const EffectKind& k : kEffects) known = known || *k.guid == effect;
    if (!known) return DIERR_DEVICENOTREG;
    HostForceEffect r{};
    r.joystick = joystick_;
    r.type = effect;
    // The plain copy also brings the caller's pointers, which may dangle after the call. They are
    // cleared, and the axes, directions, envelope and type-specific bytes are copied into the
    // record's own members.
    r.parameters = *p;
    r.parameters.rgdwAxes = nullptr;
    r.parameters.rglDirection = nullptr;
    r.parameters.lpEnvelope = nullptr;
    r.parameters.lpvTypeSpecificParams = nullptr;
    r.axes.assign(p->rgdwAxes, p->rgdwAxes + p->cAxes);
    r.directions.assign(p->rglDirection, p->rglDirection + p->cAxes);
    r.hasEnvelope = p->lpEnvelope != nullptr;
    if (p->lpEnvelope) r.envelope = *p->lpEnvelope;
    auto* bytes = static_cast<const uint8_t*>(p->lpvTypeSpecificParams);
    if (bytes) r.typeSpecific.assign(bytes, bytes + p->cbTypeSpecificParams);
    // The record goes in first, so that size() - 1 is its index. Its playing flag is false until
    // Start.
    Effects().push_back(r);
    *out = new Effect(Effects().size() - 1);
    return DI_OK;
  }
  HRESULT EnumEffects(LPDIENUMEFFECTSCALLBACKA callback, LPVOID context, DWORD type) override {
    if (!callback) return DIERR_INVALIDPARAM;
    // A device without force feedback is no error here: the callback is just never called.
    if (type_ != DIDEVTYPE_JOYSTICK || !Joystick().forceFeedback) return DI_OK;
    for (const EffectKind& k : kEffects) {
      // Only the low byte of the request names the kind; higher bits are ignored. A type of 0x103
      // thus selects the five periodic effects.
      if (type != DIEFT_ALL && (type & 0xFF) != k.type) continue;
      DIEFFECTINFOA info{};
      info.dwSize = sizeof info;
      info.guid = *k.guid;
      info.dwEffType = k.type;
      std::snprintf(info.tszName, sizeof info.tszName, "%s", k.name);
      if (callback(&info, context) == DIENUM_STOP) break;
    }
    return DI_OK;
  }

 private:
  // Fetches the state afresh on each call, so plugging and capability changes show at once. The
  // record starts zeroed in case the fetch does not fill it.
  HostJoystick Joystick() const {
    HostJoystick j{};
    HostJoystickGet(joystick_, &j);
    return j;
  }
  // Whether the device can be read now; a foreground device of an inactive program, or one whose
  // input was taken, is unacquired and reports the loss once.
  HRESULT Check() {
    // Also the answer after a reported loss, until Acquire succeeds again.
    if (!acquired_) return DIERR_NOTACQUIRED;
    if ((foreground_ && !HostAppActive()) || generation_ != lossGeneration) {
      acquired_ = false;
      return DIERR_INPUTLOST;
    }
    return DI_OK;
  }

  DWORD type_;
  int joystick_;
  const DIDATAFORMAT* format_ = nullptr;
  bool foreground_ = false;
  bool acquired_ = false;
  // The value of lossGeneration at the last Acquire; a difference means the input was taken since.
  unsigned generation_ = 0;
  // While this is 0, GetDeviceData refuses to work.
  DWORD bufferSize_ = 0;
  // Sequence number of the first key event not yet handed out. Each device has its own, so two
  // keyboards devices do not take events from each other.
  uint64_t nextEvent_ = 0;
};

// The entry object: it finds joysticks and creates devices. It holds no state, and the devices
// keep no link to it.
class Input final : public Counted<IDirectInput> {
 public:
  HRESULT CreateDevice(REFGUID guid, IDirectInputDevice** out, IUnknown* outer) override {
    if (!out) return DIERR_INVALIDPARAM;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    if (HostCallFails("CreateDevice")) return DIERR_GENERIC;
    if (guid == GUID_SysKeyboard) {
      *out = new Device(DIDEVTYPE_KEYBOARD, -1);
      return DI_OK;
    }
    if (guid == GUID_SysMouse) {
      *out = new Device(DIDEVTYPE_MOUSE, -1);
      return DI_OK;
    }
    int index = JoystickIndex(guid);
    HostJoystick j{};
    // A GUID from an earlier enumeration fails here once its joystick is unplugged.
    if (index < 0 || !HostJoystickGet(index, &j) || !j.connected) return DIERR_DEVICENOTREG;
    *out = new Device(DIDEVTYPE_JOYSTICK, index);
    return DI_OK;
  }
  HRESULT EnumDevices(DWORD type, LPDIENUMDEVICESCALLBACKA callback, LPVOID context, DWORD flags) override {
    if (!callback) return DIERR_INVALIDPARAM;
    if (HostCallFails("EnumDevices")) return DIERR_GENERIC;
    // Only joysticks are enumerated; asking for another type succeeds with no callbacks.
    if (type != 0 && type != DIDEVTYPE_JOYSTICK) return DI_OK;
    for (int i = 0; i < kHostMaxJoysticks; ++i) {
      HostJoystick j{};
      if (!HostJoystickGet(i, &j) || !j.connected) continue;
      if ((flags & DIEDFL_FORCEFEEDBACK) && !j.forceFeedback) continue;
      DIDEVICEINSTANCEA d{};
      d.dwSize = sizeof d;
      d.guidInstance = JoystickGuid(i);
      d.guidProduct = JoystickGuid(i);
      d.dwDevType = DIDEVTYPE_JOYSTICK;
      // The number comes from the slot, not from a count of those found: a lone joystick in slot 2
      // is numbered 3, and keeps that number when others come or go.
      std::snprintf(d.tszInstanceName, sizeof d.tszInstanceName, "%s %d", j.name, i + 1);
      std::snprintf(d.tszProductName, sizeof d.tszProductName, "%s", j.name);
      if (callback(&d, context) == DIENUM_STOP) break;
    }
    return DI_OK;
  }
};

// The comma expression registers the hook during static initialisation; the bool exists only to
// carry that call.
const bool resetRegistered = (HostAddResetHook(&HostInputDevicesReset), true);
}  // namespace

HRESULT DirectInputCreateA(HINSTANCE, DWORD version, IDirectInput** object, IUnknown* outer) {
  (void)resetRegistered;
  if (!object) return DIERR_INVALIDPARAM;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (HostCallFails("DirectInputCreateA")) return DIERR_GENERIC;
  // Older versions are accepted; only one above 0x0500 is refused.
  if (version > DIRECTINPUT_VERSION) return DIERR_OLDDIRECTINPUTVERSION;
  *object = new Input;
  return DI_OK;
}

short GetKeyState(int virtualKey) {
  HostMouseState m = HostMouseGet();
  bool down = false;
  if (virtualKey == VK_LBUTTON) down = m.buttons[0] != 0;
  else if (virtualKey == VK_RBUTTON) down = m.buttons[1] != 0;
  else if (virtualKey == VK_MBUTTON) down = m.buttons[2] != 0;
  else {
    const uint8_t* keys = HostKeyboardState();
    // Several scan codes may map to one virtual key, so all are tried until a held one matches.
    // Scan code 0 is left out.
    for (int scan = 1; scan < 256 && !down; ++scan)
      down = keys[scan] && HostScanToVirtualKey(static_cast<uint8_t>(scan)) == static_cast<UINT>(virtualKey);
  }
  // As a short this is -128: bits 7 and 15 are both set, so a test for a negative value and a test
  // of 0x80 both see the key as held.
  return down ? static_cast<short>(0xFF80) : 0;
}

// A live view, not a snapshot: Start and Stop change its entries, and CreateEffect may move them,
// so references to elements should not be kept.
const std::vector<HostForceEffect>& HostForceEffects() { return Effects(); }
// Devices are not visited: each finds the changed number at its next Check or Acquire.
void HostInputDevicesLoseInput() { ++lossGeneration; }
int HostInputLiveObjects() { return liveObjects; }
// Clears only the effect records; live objects, their count and the loss counter stay as they are.
void HostInputDevicesReset() { Effects().clear(); }
