// The keyboard device of the version-3 input interface: an input object that makes the system
// keyboard device, which reports the 256-byte key state of host/win/input.h (one byte per scan
// code, 0x80 while held). Declared in namespace dinput3 so that it stands beside the newer input
// interface of host/dinput, which the game uses under the same names.
//
// Failure injection (host/win/faults.h): "DirectInputCreateA", "CreateDevice", "SetDataFormat",
// "SetCooperativeLevel", "Acquire" and "GetDeviceState" make those calls fail.
#pragma once
#include "host/dinput/dinput_codes.h"
#include "host/win/guid.h"
#include "host/win/types.h"

namespace dinput3 {

using REFGUID = const GUID&;

// The system keyboard device.
inline constexpr GUID GUID_SysKeyboard{0x0D000001u, 0x0003, 0x0001, {0, 0, 0, 0, 0, 0, 0, 1}};

// A device data format; the keyboard format is its 256 bytes of key state.
struct DIDATAFORMAT {
  DWORD dwDataSize;
};
inline constexpr DIDATAFORMAT c_dfDIKeyboard{256};

constexpr DWORD DIRECTINPUT_VERSION_3 = 0x0300;


struct IUnknown {
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

struct IDirectInputDeviceA : IUnknown {
  virtual HRESULT SetDataFormat(const DIDATAFORMAT* format) = 0;
  // Exactly one of exclusive/non-exclusive and one of foreground/background; exclusive background
  // use of the keyboard is refused. The window must exist.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
  virtual HRESULT Acquire() = 0;
  virtual HRESULT Unacquire() = 0;
  // `size` bytes of state (the data format's size). DIERR_INPUTLOST once the device lost its
  // input (it is then unacquired), DIERR_NOTACQUIRED while not acquired.
  virtual HRESULT GetDeviceState(DWORD size, LPVOID data) = 0;
};
using LPDIRECTINPUTDEVICEA = IDirectInputDeviceA*;

struct IDirectInputA : IUnknown {
  virtual HRESULT CreateDevice(REFGUID guid, IDirectInputDeviceA** device, IUnknown* outer) = 0;
};
using LPDIRECTINPUTA = IDirectInputA*;

HRESULT DirectInputCreateA(HINSTANCE instance, DWORD version, IDirectInputA** result, IUnknown* outer);

}  // namespace dinput3

// ---- Host controls (drivers and tests) ----

// Every acquired keyboard device of this interface loses its input, as when another program takes
// the device: its next state read reports DIERR_INPUTLOST and it must be acquired again.
void HostDinput3LoseInput();
// Objects and devices still alive (not released).
int HostDinput3LiveObjects();
