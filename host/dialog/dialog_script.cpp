/*
 * Plays a text script of user actions against the running dialog. The whole text is parsed into
 * steps first, and only then is the clock made virtual and an idle callback installed that runs
 * one step per call. Steps act through the headless driver, the joystick state and the dialog
 * model, so the program meets them as ordinary input. The script can come as a string or from a
 * file named by a setting.
 */
#include "host/dialog/dialog_script.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "host/dialog/dialog_model.h"
#include "host/drivers/headless/headless.h"

namespace {
enum class Action { Click, Key, Tap, Wait, Connect, Disconnect, Axis, Button, Minimise, Restore, Close, Print };

// What the numbers mean depends on the action: for Key, a is the key code and b is 1 for down; for
// Axis, a is the joystick, b the axis and c the position. Unused ones stay 0.
struct Step {
  Action action;
  long a = 0, b = 0, c = 0;
};

// Accepts a whole decimal word within low to high, both included, and leaves *value alone
// otherwise. The length limit admits every bound used here, the largest being 3600000.
bool Number(const std::string& word, long low, long high, long* value) {
  if (word.empty() || word.size() > 10) return false;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  // A character left over after the digits refuses the word, so "12x" fails rather than counting
  // as 12.
  if (*end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

bool UpDown(const std::string& word, long* value) {
  if (word == "down") return *value = 1, true;
  if (word == "up") return *value = 0, true;
  return false;
}

// Returns false for a line it can't read; a blank or comment line succeeds with *empty set. The
// returns use the comma operator: the action is stored first and the result is that of the number
// checks, so a refused line may leave *step half filled. A # counts only at the start of the first
// word: "click 5 # ok" has five words and is refused.
bool ParseLine(const std::string& line, Step* step, bool* empty) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  *empty = w.empty() || w[0][0] == '#';
  if (*empty) return true;
  const std::string& verb = w[0];
  size_t n = w.size();
  if (verb == "click" && n == 2) return step->action = Action::Click, Number(w[1], 0, 65535, &step->a);
  if (verb == "key" && n == 3)
    return step->action = Action::Key, Number(w[1], 1, 255, &step->a) && UpDown(w[2], &step->b);
  if (verb == "tap" && n == 2) return step->action = Action::Tap, Number(w[1], 1, 255, &step->a);
  if (verb == "wait" && n == 2) return step->action = Action::Wait, Number(w[1], 0, 3600000, &step->a);
  if (verb == "joystick" && n == 3 && (w[2] == "connect" || w[2] == "disconnect"))
    return step->action = w[2] == "connect" ? Action::Connect : Action::Disconnect,
           Number(w[1], 0, kHostMaxJoysticks - 1, &step->a);
  if (verb == "axis" && n == 4)
    return step->action = Action::Axis, Number(w[1], 0, kHostMaxJoysticks - 1, &step->a) &&
                                            Number(w[2], 0, kHostJoystickAxes - 1, &step->b) &&
                                            Number(w[3], 0, 65535, &step->c);
  if (verb == "button" && n == 4)
    return step->action = Action::Button, Number(w[1], 0, kHostMaxJoysticks - 1, &step->a) &&
                                              Number(w[2], 1, kHostJoystickButtons, &step->b) &&
                                              UpDown(w[3], &step->c);
  if (verb == "minimise" && n == 1) return step->action = Action::Minimise, true;
  if (verb == "restore" && n == 1) return step->action = Action::Restore, true;
  if (verb == "close" && n == 1) return step->action = Action::Close, true;
  if (verb == "print" && n == 1) return step->action = Action::Print, true;
  return false;
}

void Print() {
  HostDialogView view = HostDialogSnapshot();
  if (!view.present) {
    std::printf("no dialog\n");
    return;
  }
  std::printf("dialog \"%s\"%s\n", view.title.c_str(), view.iconic ? " (minimised)" : "");
  for (const HostDialogControl& c : view.controls)
    std::printf("  %d \"%s\"%s%s\n", c.id, c.text.c_str(), c.enabled ? "" : " disabled", c.focused ? " focus" : "");
  std::fflush(stdout);
}

// Runs one step. The window is fetched at that moment, and minimise, restore and close do nothing
// when there is no dialog.
void Run(const Step& s) {
  CDialog* dialog = HostActiveDialog();
  HWND window = dialog ? dialog->m_hWnd : nullptr;
  HostJoystick joystick;
  switch (s.action) {
    case Action::Click:
      if (!HostDialogClick(static_cast<int>(s.a))) std::fprintf(stderr, "script: button %ld cannot be clicked\n", s.a);
      break;
    case Action::Key: HeadlessKey(static_cast<uint8_t>(s.a), s.b != 0); break;
    case Action::Tap: HeadlessTapKey(static_cast<uint8_t>(s.a)); break;
    case Action::Wait: HeadlessAdvanceClock(static_cast<DWORD>(s.a)); break;
    case Action::Connect:
      // Starts from a blank state, so connecting again drops held buttons and moved axes.
      joystick = HostJoystick{};
      joystick.connected = true;
      std::snprintf(joystick.name, sizeof joystick.name, "Joystick %ld", s.a + 1);
      joystick.axisCount = 2;
      joystick.buttonCount = kHostJoystickButtons;
      // The middle of the 0 to 65535 range that axis steps accept, so the stick starts centred.
      for (LONG& axis : joystick.axes) axis = 32767;
      HostJoystickSet(static_cast<int>(s.a), joystick);
      break;
    case Action::Disconnect: HostJoystickSet(static_cast<int>(s.a), HostJoystick{}); break;
    case Action::Axis:
      // The state is set as a whole, so it is read first and one axis changed; the other axes and
      // the buttons keep their values.
      HostJoystickGet(static_cast<int>(s.a), &joystick);
      joystick.axes[s.b] = static_cast<LONG>(s.c);
      HostJoystickSet(static_cast<int>(s.a), joystick);
      break;
    case Action::Button:
      HostJoystickGet(static_cast<int>(s.a), &joystick);
      if (s.c)
        joystick.buttons |= 1u << (s.b - 1);
      else
        joystick.buttons &= ~(1u << (s.b - 1));
      HostJoystickSet(static_cast<int>(s.a), joystick);
      break;
    case Action::Minimise:
      if (window) HeadlessMinimise(window);
      break;
    case Action::Restore:
      if (window) HeadlessRestore(window);
      break;
    case Action::Close:
      if (window) HeadlessClose(window);
      break;
    case Action::Print: Print(); break;
  }
}
}  // namespace

// Stops at the first unreadable line, before the clock or the idle callback is touched, so a
// script with an error runs none of its steps.
bool HostStartDialogScript(const std::string& text, std::string* error) {
  auto steps = std::make_shared<std::vector<Step>>();
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    Step step{};
    bool empty;
    if (!ParseLine(line, &step, &empty)) {
      if (error) *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
    if (!empty) steps->push_back(step);
  }
  // A clock that is already virtual keeps its present time; otherwise virtual time starts at 0.
  HostClockUseVirtual(true, HostClockIsVirtual() ? static_cast<DWORD>(HostClockNowMs()) : 0);
  // The callback outlives this function, so it shares ownership of the steps and the position.
  // Copies of the callback also share one position and can't repeat a step.
  auto next = std::make_shared<size_t>(0);
  HeadlessOnIdle([steps, next]() {
    if (*next >= steps->size()) return false;
    // The position moves on before the step runs, so a nested call of the callback would take the
    // following step, not this one again.
    Run((*steps)[(*next)++]);
    return true;
  });
  return true;
}

// With no script set there is nothing to start, which counts as success.
bool HostStartDialogScriptFromSetting() {
  std::string path = HostSetting("DUNEX_DIALOG_SCRIPT");
  if (path.empty()) return true;
  std::ifstream in(path, std::ios::binary);
  constexpr std::streamsize kMaxScriptBytes = 1 << 20;
  std::vector<char> buffer(static_cast<size_t>(kMaxScriptBytes) + 1);
  // Asks for one byte more than the limit, so a file of exactly 1048576 bytes passes and a longer
  // one shows itself.
  if (in) in.read(buffer.data(), kMaxScriptBytes + 1);
  // A file shorter than the buffer also sets the fail state, but together with end of file;
  // failure without it means the file couldn't be opened or read.
  if (!in && !in.eof()) {
    std::fprintf(stderr, "script: cannot read %s\n", path.c_str());
    return false;
  }
  if (in.gcount() > kMaxScriptBytes) {
    std::fprintf(stderr, "script: %s is larger than %ld bytes\n", path.c_str(), static_cast<long>(kMaxScriptBytes));
    return false;
  }
  std::string error;
  if (!HostStartDialogScript(std::string(buffer.data(), static_cast<size_t>(in.gcount())), &error)) {
    std::fprintf(stderr, "script: %s, %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}
