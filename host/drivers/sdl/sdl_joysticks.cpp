/*
 * Keeps a fixed table of open SDL devices and copies their state into the host's joystick slots,
 * table index and host slot index being the same. A device is opened into the first free entry
 * when SDL announces it and published at once; after that each refresh reads it again, through the
 * controller layout when SDL has one and through raw axes, buttons and hats otherwise. Removal and
 * shutdown close the entry and publish an empty joystick. The readings are those of SDL's last
 * event pump, so the refresh belongs after the event loop.
 */
#include "host/drivers/sdl/sdl_joysticks.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "host/win/input.h"

namespace {
// A slot is free exactly when `joystick` is null. With `controller` set, `joystick` is borrowed
// from it and must not be closed separately.
struct Slot {
  SDL_Joystick* joystick = nullptr;            // every open device
  SDL_GameController* controller = nullptr;    // also this when SDL knows its layout
  // SDL's instance id, which stays with the device while it is connected; device indices shift as
  // devices come and go.
  SDL_JoystickID id = -1;
};

Slot slots[kHostMaxJoysticks];

// Shifts SDL's signed range to 0..65535: -32768 gives 0, rest gives 32768, 32767 gives 65535.
LONG Axis(Sint16 v) { return static_cast<LONG>(v) + 32768; }

void FillController(SDL_GameController* c, HostJoystick* j) {
  auto axis = [c](SDL_GameControllerAxis a) { return SDL_GameControllerGetAxis(c, a); };
  j->axisCount = 5;
  j->axes[0] = Axis(axis(SDL_CONTROLLER_AXIS_LEFTX));
  j->axes[1] = Axis(axis(SDL_CONTROLLER_AXIS_LEFTY));
  // Triggers run 0..32767 each; together they make one centred axis.
  long triggers = 32767L + axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT) - axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT);
  // Right trigger alone gives 65534, left alone 0, both or neither 32767.
  j->axes[2] = static_cast<LONG>(std::clamp(triggers, 0L, 65535L));
  j->axes[3] = Axis(axis(SDL_CONTROLLER_AXIS_RIGHTX));
  j->axes[4] = Axis(axis(SDL_CONTROLLER_AXIS_RIGHTY));
  j->axes[5] = 32767;
  // The position here is the button's bit: A is bit 0, the pad's up is bit 10. Reordering changes
  // the button numbers the host sees.
  constexpr SDL_GameControllerButton kButtons[] = {
      SDL_CONTROLLER_BUTTON_A,         SDL_CONTROLLER_BUTTON_B,          SDL_CONTROLLER_BUTTON_X,
      SDL_CONTROLLER_BUTTON_Y,         SDL_CONTROLLER_BUTTON_LEFTSHOULDER, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
      SDL_CONTROLLER_BUTTON_BACK,      SDL_CONTROLLER_BUTTON_START,      SDL_CONTROLLER_BUTTON_LEFTSTICK,
      SDL_CONTROLLER_BUTTON_RIGHTSTICK, SDL_CONTROLLER_BUTTON_DPAD_UP,   SDL_CONTROLLER_BUTTON_DPAD_DOWN,
      SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
  };
  j->buttonCount = static_cast<int>(std::size(kButtons));
  j->buttons = 0;
  for (int b = 0; b < j->buttonCount; ++b)
    if (SDL_GameControllerGetButton(c, kButtons[b])) j->buttons |= 1u << b;
}

void FillJoystick(SDL_Joystick* s, HostJoystick* j) {
  // The host's devices have at least 2 axes; missing ones rest in the centre.
  const int axes = std::clamp(SDL_JoystickNumAxes(s), 0, kHostJoystickAxes);
  j->axisCount = std::max(axes, 2);
  for (int a = 0; a < kHostJoystickAxes; ++a) j->axes[a] = a < axes ? Axis(SDL_JoystickGetAxis(s, a)) : 32767;
  int buttons = std::clamp(SDL_JoystickNumButtons(s), 0, kHostJoystickButtons);
  j->buttons = 0;
  for (int b = 0; b < buttons; ++b)
    if (SDL_JoystickGetButton(s, b)) j->buttons |= 1u << b;
  const int hats = std::max(SDL_JoystickNumHats(s), 0);
  // Each hat becomes four buttons after the real ones: with 10 buttons the first hat takes bits 10
  // to 13, and a diagonal sets two of them. A hat that would not fit whole is left out.
  for (int h = 0; h < hats && buttons + 4 <= kHostJoystickButtons; ++h, buttons += 4) {
    Uint8 v = SDL_JoystickGetHat(s, h);
    const Uint8 dirs[4] = {SDL_HAT_UP, SDL_HAT_RIGHT, SDL_HAT_DOWN, SDL_HAT_LEFT};
    for (int d = 0; d < 4; ++d)
      if (v & dirs[d]) j->buttons |= 1u << (buttons + d);
  }
  j->buttonCount = buttons;
}

void Publish(int index) {
  Slot& s = slots[index];
  HostJoystick j{};
  // A detached device is published as empty, but its slot stays taken until the removal call
  // closes it.
  if (!s.joystick || !SDL_JoystickGetAttached(s.joystick)) {
    HostJoystickSet(index, j);
    return;
  }
  j.connected = true;
  const char* name = s.controller ? SDL_GameControllerName(s.controller) : SDL_JoystickName(s.joystick);
  std::snprintf(j.name, sizeof j.name, "%s", name && *name ? name : "Joystick");
  if (s.controller)
    FillController(s.controller, &j);
  else
    FillJoystick(s.joystick, &j);
  j.forceFeedback = false;  // effects are not played on real devices
  HostJoystickSet(index, j);
}

void Close(Slot& s) {
  if (s.controller)
    SDL_GameControllerClose(s.controller);  // closes its joystick too
  else if (s.joystick)
    SDL_JoystickClose(s.joystick);
  s = Slot{};
}
}  // namespace

void HostSdlJoystickAdded(int deviceIndex) {
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(deviceIndex);
  for (const Slot& s : slots)
    if (s.joystick && s.id == id) return;  // already open
  Slot* free = nullptr;
  int index = 0;
  for (; index < kHostMaxJoysticks; ++index)
    if (!slots[index].joystick) {
      free = &slots[index];
      break;
    }
  if (!free) return;  // more devices than the host has slots: the rest are not seen
  // Filled in locally, so a failed open leaves the table's slot free.
  Slot s;
  if (SDL_IsGameController(deviceIndex)) {
    s.controller = SDL_GameControllerOpen(deviceIndex);
    if (s.controller) s.joystick = SDL_GameControllerGetJoystick(s.controller);
  }
  // Also reached when opening as a controller failed: the device then works as a plain joystick.
  if (!s.joystick) s.joystick = SDL_JoystickOpen(deviceIndex);
  if (!s.joystick) {
    std::fprintf(stderr, "sdl: cannot open joystick %d: %s\n", deviceIndex, SDL_GetError());
    return;
  }
  s.id = SDL_JoystickInstanceID(s.joystick);
  *free = s;
  Publish(index);
}

// Takes an instance id, not the device index that the added call takes.
void HostSdlJoystickRemoved(int instanceId) {
  for (int i = 0; i < kHostMaxJoysticks; ++i)
    if (slots[i].joystick && slots[i].id == instanceId) {
      Close(slots[i]);
      HostJoystickSet(i, HostJoystick{});
    }
}

void HostSdlJoysticksRefresh() {
  for (int i = 0; i < kHostMaxJoysticks; ++i)
    if (slots[i].joystick) Publish(i);
}

void HostSdlJoysticksCloseAll() {
  for (int i = 0; i < kHostMaxJoysticks; ++i)
    if (slots[i].joystick) {
      Close(slots[i]);
      HostJoystickSet(i, HostJoystick{});
    }
}
