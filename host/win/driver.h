// The driver under the host: the record of functions that joins the host's services to a world
// outside the process (a real window, input, sound device and message boxes). The headless driver
// is the empty record: every empty member keeps the in-process behaviour (boxes recorded and
// answered at once, no outside events, presents only counted and captured, the mix written to the
// capture file or dropped). host/drivers/driver_choice.h chooses the driver of a run.
#pragma once
#include <functional>
#include <memory>

#include "host/win/types.h"

struct HostMessageBox;  // host/win/window.h
class HostAudioOutput;  // host/dsound/mixer.h

struct HostDriver {
  // Shows a message box and returns the button chosen.
  std::function<int(const HostMessageBox&)> messageBox;
  // Brings events of the outside world into the host (input state, window messages); returns
  // whether anything arrived. `waitMs` > 0 lets it block that long for the first event.
  std::function<bool(DWORD waitMs)> pollEvents;
  // A window was created, shown, moved, retitled or destroyed.
  std::function<void(HWND)> windowChanged;
  // After every present, with the area (screen coordinates) that reached the screen, so the
  // picture can be shown at once.
  std::function<void(const RECT& area)> present;
  // The output the mix goes to from the next start of the mixer.
  std::function<std::unique_ptr<HostAudioOutput>()> audioOutput;
};

// The host takes `driver` from now on; HostDriver{} gives it back to the headless behaviour.
void HostSetDriver(HostDriver driver);
const HostDriver& HostActiveDriver();
