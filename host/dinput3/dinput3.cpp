/*
 * Imitates a keyboard input device on top of the host's key state. DirectInputCreateA makes an
 * input object, whose CreateDevice makes keyboards; a keyboard needs SetDataFormat before Acquire,
 * and Acquire before GetDeviceState copies key bytes out. Living keyboards sit in one shared list,
 * so HostDinput3LoseInput can take the input from them, after which a device must be acquired
 * again. Reference counts end both kinds of object, and liveObjects counts those still alive.
 */
#include "host/dinput3/dinput3.h"

#include <cstring>
#include <vector>

#include "host/win/faults.h"
#include "host/win/input.h"
#include "host/win/window.h"

namespace dinput3 {
namespace {
int liveObjects = 0;

class Keyboard;
// Holds plain pointers without a reference: the constructor adds a keyboard and the destructor
// takes it out, so an entry does not outlive its object.
std::vector<Keyboard*>& Keyboards() {
  static std::vector<Keyboard*> list;
  return list;
}

class Keyboard final : public IDirectInputDeviceA {
 public:
  Keyboard() {
    ++liveObjects;
    Keyboards().push_back(this);
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override {
    if (!format || format->dwDataSize != c_dfDIKeyboard.dwDataSize) return DIERR_INVALIDPARAM;
    if (acquired_) return DIERR_ACQUIRED;
    if (HostCallFails("SetDataFormat")) return DIERR_GENERIC;
    formatSet_ = true;
    return DI_OK;
  }
  // 0x05 (exclusive, foreground) passes, while 0x04 alone fails because neither exclusive flag is
  // set. The checks precede the stores, so a refused call keeps the former level.
  HRESULT SetCooperativeLevel(HWND window, DWORD flags) override {
    bool exclusive = flags & DISCL_EXCLUSIVE, nonExclusive = flags & DISCL_NONEXCLUSIVE;
    bool foreground = flags & DISCL_FOREGROUND, background = flags & DISCL_BACKGROUND;
    if (exclusive == nonExclusive || foreground == background || (exclusive && background)) return DIERR_INVALIDPARAM;
    if (!IsWindow(window)) return DIERR_INVALIDPARAM;
    if (HostCallFails("SetCooperativeLevel")) return DIERR_GENERIC;
    window_ = window;
    foregroundOnly_ = foreground;
    return DI_OK;
  }
  HRESULT Acquire() override {
    if (!formatSet_) return DIERR_INVALIDPARAM;
    if (acquired_) return DI_NOEFFECT;
    if (HostCallFails("Acquire")) return DIERR_OTHERAPPHASPRIO;
    if (foregroundOnly_ && !InForeground()) return DIERR_OTHERAPPHASPRIO;
    acquired_ = true;
    lost_ = false;
    return DI_OK;
  }
  HRESULT Unacquire() override {
    if (!acquired_) return DI_NOEFFECT;
    acquired_ = false;
    return DI_OK;
  }
  HRESULT GetDeviceState(DWORD size, LPVOID data) override {
    if (!data || size != c_dfDIKeyboard.dwDataSize) return DIERR_INVALIDPARAM;
    // Focus is checked on reading, not by an event: a foreground device whose window is no longer
    // in front turns lost here. It stays lost, even when the window returns, until Acquire clears
    // the flag.
    if (acquired_ && foregroundOnly_ && !InForeground()) Lose();
    // Tested before acquired_, since Lose clears that too and the caller would otherwise see
    // DIERR_NOTACQUIRED.
    if (lost_) return DIERR_INPUTLOST;
    if (!acquired_) return DIERR_NOTACQUIRED;
    if (HostCallFails("GetDeviceState")) return DIERR_GENERIC;
    std::memcpy(data, HostKeyboardState(), size);
    // No key has scan code 0; its byte is never reported held.
    static_cast<BYTE*>(data)[0] = 0;
    return DI_OK;
  }
  void Lose() {
    if (!acquired_) return;
    acquired_ = false;
    lost_ = true;
  }

 private:
  ~Keyboard() override {
    --liveObjects;
    auto& list = Keyboards();
    for (auto it = list.begin(); it != list.end(); ++it)
      if (*it == this) {
        list.erase(it);
        break;
      }
  }
  bool InForeground() const { return HostAppActive() && GetForegroundWindow() == window_; }

  ULONG refs_ = 1;
  bool formatSet_ = false;
  bool acquired_ = false;
  bool lost_ = false;
  bool foregroundOnly_ = false;
  HWND window_ = nullptr;
};

class Input final : public IDirectInputA {
 public:
  Input() { ++liveObjects; }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  // The keyboard keeps no link to this object, so releasing the input object first leaves its
  // keyboards working.
  HRESULT CreateDevice(REFGUID guid, IDirectInputDeviceA** device, IUnknown* outer) override {
    if (!device) return DIERR_INVALIDPARAM;
    *device = nullptr;
    if (outer) return DIERR_INVALIDPARAM;
    if (!IsEqualGUID(guid, GUID_SysKeyboard)) return DIERR_DEVICENOTREG;
    if (HostCallFails("CreateDevice")) return DIERR_OUTOFMEMORY;
    *device = new Keyboard();
    return DI_OK;
  }

 private:
  ~Input() override { --liveObjects; }
  ULONG refs_ = 1;
};
}  // namespace

HRESULT DirectInputCreateA(HINSTANCE, DWORD version, IDirectInputA** result, IUnknown* outer) {
  if (!result) return DIERR_INVALIDPARAM;
  *result = nullptr;
  if (outer) return DIERR_INVALIDPARAM;
  if (version != DIRECTINPUT_VERSION_3) return DIERR_OLDDIRECTINPUTVERSION;
  if (HostCallFails("DirectInputCreateA")) return DIERR_OUTOFMEMORY;
  *result = new Input();
  return DI_OK;
}

}  // namespace dinput3

void HostDinput3LoseInput() {
  for (auto* keyboard : dinput3::Keyboards()) keyboard->Lose();
}

int HostDinput3LiveObjects() { return dinput3::liveObjects; }
