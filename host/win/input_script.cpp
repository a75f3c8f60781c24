/*
 * Turns a script into a list of small steps and plays them into the input state. Parsing is
 * separate from playing: a text is installed whole or not at all. Each poll then runs steps in
 * order until one has to wait, and returns so that the program can go on; the next poll resumes at
 * that same step. One Script object holds the list, the position in it and the progress of the
 * current wait.
 */
#include "host/win/input_script.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "host/win/clock.h"
#include "host/win/frame_times.h"
#include "host/win/input.h"
#include "host/win/settings.h"
#include "host/win/window.h"

namespace {
enum class Action { Wait, Frames, Move, Button, Key, Await, AwaitNot, Snap, Say, Set };

// The meaning of the numbers depends on the action: `a` is the milliseconds, the count, the button
// or the scan code, or `a` and `b` are a point or a size. For Button and Key `b` is 1 for down and
// 0 for up. `file` also carries the text of Say and the "NAME=value" of Set.
struct Step {
  Action action;
  long a = 0, b = 0, c = 0;
  std::string file;
};

struct Script {
  std::vector<Step> steps;
  // Index of the step to run; it stays on a waiting step until that is done.
  size_t next = 0;
  uint64_t dueMs = 0;
  bool timed = false;             // dueMs holds the end of a wait
  long framesLeft = -1;           // presents still to come of a frames line (-1: none started)
  std::vector<std::string> said;  // lines said since the captures last took them
  bool settingRead = false;
  bool polling = false;  // a poll runs (the moves and keys may sleep or present again)
};

Script& S() {
  static Script script;
  return script;
}

// Takes a whole decimal word within low..high; "12x" is refused because strtol stops at the x.
// `*value` is written only on success.
bool Number(const std::string& word, long low, long high, long* value) {
  if (word.empty() || word.size() > 10) return false;
  char* end = nullptr;
  long v = std::strtol(word.c_str(), &end, 10);
  if (*end != 0 || v < low || v > high) return false;
  *value = v;
  return true;
}

// Appends the steps of one line. Blank lines and comments succeed without adding any, and a
// refused line adds nothing, as its words are checked before the first push.
bool ParseLine(const std::string& line, std::vector<Step>* out) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string word; in >> word;) w.push_back(word);
  if (w.empty() || w[0][0] == '#') return true;
  const std::string& verb = w[0];
  const size_t n = w.size();
  long a = 0, b = 0;
  auto push = [&](Action action, long x = 0, long y = 0, long z = 0) { out->push_back(Step{action, x, y, z, {}}); };
  if (verb == "say" && n >= 2) {
    // Cut from the raw line rather than joined from the words, so the spacing inside the text
    // survives.
    const size_t at = line.find("say") + 3;
    const size_t from = line.find_first_not_of(" \t", at);
    return out->push_back(Step{Action::Say, 0, 0, 0, line.substr(from)}), true;
  }
  if (verb == "set" && (n == 3 || n == 2) && w[1].rfind("DUNEX_", 0) == 0) {
    // "set NAME -" (or no value) empties the setting.
    const std::string value = n == 3 && w[2] != "-" ? w[2] : "";
    return out->push_back(Step{Action::Set, 0, 0, 0, w[1] + "=" + value}), true;
  }
  if (verb == "snap" && n == 2) return out->push_back(Step{Action::Snap, 0, 0, 0, w[1]}), true;
  if (verb == "wait" && n == 2 && Number(w[1], 0, 86400000, &a)) return push(Action::Wait, a), true;
  if (verb == "frames" && n == 2 && Number(w[1], 1, 10000000, &a)) return push(Action::Frames, a), true;
  if (verb == "move" && n == 3 && Number(w[1], -10000, 10000, &a) && Number(w[2], -10000, 10000, &b))
    return push(Action::Move, a, b), true;
  if ((verb == "press" || verb == "release") && n == 2 && (w[1] == "left" || w[1] == "right"))
    return push(Action::Button, w[1] == "left" ? 0 : 1, verb == "press"), true;
  if ((verb == "click" || verb == "rclick") && n == 3 && Number(w[1], -10000, 10000, &a) &&
      Number(w[2], -10000, 10000, &b)) {
    // "click 10 20" becomes four steps: move, button 0 down, wait 100, button 0 up. The wait ends
    // the poll, so the program gets to run while the button is held.
    const long button = verb == "click" ? 0 : 1;
    push(Action::Move, a, b);
    push(Action::Button, button, 1);
    push(Action::Wait, 100);
    push(Action::Button, button, 0);
    return true;
  }
  // Scan codes are written in decimal, with the extended bit included: Left, 0xCB, is 203.
  if (verb == "key" && n == 3 && Number(w[1], 1, 255, &a) && (w[2] == "down" || w[2] == "up"))
    return push(Action::Key, a, w[2] == "down"), true;
  if (verb == "tap" && n == 2 && Number(w[1], 1, 255, &a)) {
    push(Action::Key, a, 1);
    push(Action::Wait, 100);
    push(Action::Key, a, 0);
    return true;
  }
  if ((verb == "await" || verb == "await-not") && n == 3 && Number(w[1], 1, 100000, &a) && Number(w[2], 1, 100000, &b))
    return push(verb == "await" ? Action::Await : Action::AwaitNot, a, b), true;
  return false;
}

bool Install(const std::string& text, std::string* error) {
  // Parsed into a local list first, so a bad line leaves the script that is running untouched.
  std::vector<Step> steps;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (!ParseLine(line, &steps)) {
      if (error) *error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
      return false;
    }
  }
  Script& s = S();
  s.steps = std::move(steps);
  s.next = 0;
  // A half-done wait or frame count belongs to the old script and must not carry over to the new
  // one.
  s.timed = false;
  s.framesLeft = -1;
  return true;
}

void ReadSetting() {
  Script& s = S();
  if (s.settingRead) return;
  // Set before the file is tried, so a missing or bad file is reported once and not at every poll.
  s.settingRead = true;
  const std::string path = HostSetting("DUNEX_INPUT_SCRIPT");
  if (path.empty()) return;
  std::ifstream file(path);
  std::string error;
  if (!file) {
    std::fprintf(stderr, "input script: cannot read %s\n", path.c_str());
    return;
  }
  std::stringstream text;
  text << file.rdbuf();
  if (!Install(text.str(), &error)) std::fprintf(stderr, "input script %s: %s\n", path.c_str(), error.c_str());
}
}  // namespace

bool HostStartInputScript(const std::string& text, std::string* error) {
  // Keeps the next poll from replacing this script with the setting's file, even when the text is
  // refused.
  S().settingRead = true;
  return Install(text, error);
}

// Counts steps, not text lines: a click not yet begun counts as four.
size_t HostInputScriptLeft() { return S().steps.size() - S().next; }

std::string HostInputScriptPoll(int presentWidth, int presentHeight) {
  ReadSetting();
  Script& s = S();
  std::string snap;
  // `next` moves on only after a step has run, so a nested poll would run the same step again.
  if (s.polling) return snap;
  s.polling = true;
  while (s.next < s.steps.size()) {
    const Step& step = s.steps[s.next];
    const uint64_t now = HostClockNowMs();
    if (step.action == Action::Wait) {
      // The first visit fixes the end and later ones compare with it: "wait 100" reached at 5000
      // ms ends at the first poll from 5100 ms on.
      if (!s.timed) {
        s.dueMs = now + static_cast<uint64_t>(step.a);
        s.timed = true;
      }
      if (now < s.dueMs) break;
      s.timed = false;
    } else if (step.action == Action::Frames) {
      if (presentWidth == 0) break;
      // The present that reaches the line counts as the first: "frames 3" stops that poll and the
      // next, and passes at the third present.
      if (s.framesLeft < 0) s.framesLeft = step.a;
      if (--s.framesLeft > 0) break;
      s.framesLeft = -1;
    } else if (step.action == Action::Await || step.action == Action::AwaitNot) {
      if (presentWidth == 0) break;
      const bool same = presentWidth == step.a && presentHeight == step.b;
      // Await goes on when the sizes match, AwaitNot when they differ.
      if (same != (step.action == Action::Await)) break;
    } else if (step.action == Action::Snap) {
      // A poll can return one file name, so a second snap waits for the next present. A snap
      // straight after an await takes the very picture that ended it.
      if (presentWidth == 0 || !snap.empty()) break;
      snap = step.file;
    } else if (step.action == Action::Say) {
      HostScriptSay(step.file);
    } else if (step.action == Action::Set) {
      const size_t equals = step.file.find('=');
      HostSetSetting(step.file.substr(0, equals).c_str(), step.file.substr(equals + 1));
    } else if (step.action == Action::Move) {
      // A point of the program's window: the cursor goes where that point is on the screen.
      POINT p{static_cast<LONG>(step.a), static_cast<LONG>(step.b)};
      // Without a foreground window the point is used as screen coordinates.
      if (HWND window = GetForegroundWindow()) ClientToScreen(window, &p);
      HostMouseMove(p.x, p.y);
    } else if (step.action == Action::Button) {
      HostMouseButton(static_cast<int>(step.a), step.b != 0);
    } else if (step.action == Action::Key) {
      HostKeyboardEvent(static_cast<uint8_t>(step.a), step.b != 0);
    }
    // The breaks above skip this, which is what keeps a waiting step current.
    ++s.next;
  }
  s.polling = false;
  return snap;
}

void HostScriptSay(const std::string& text) {
  std::printf("script: %s\n", text.c_str());
  // Flushed at once, so whoever follows the output through a pipe sees the step as it happens.
  std::fflush(stdout);
  HostFrameTimesStep(text);
  // Kept for the captures only while they are taken (a step is a line, so the list stays short).
  if (!HostSetting("DUNEX_CAPTURE_EVERY").empty() && S().said.size() < 64) S().said.push_back(text);
}

std::vector<std::string> HostInputScriptTakeSaid() { return std::exchange(S().said, {}); }

void HostInputScriptReset() {
  Script& s = S();
  s.said.clear();
  s.steps.clear();
  s.next = 0;
  s.timed = false;
  s.framesLeft = -1;
  // Lets the next poll read the setting's file again.
  s.settingRead = false;
  s.polling = false;
}
