/*
 * Ends the process by one of two ways that share the announced program name. The normal way runs
 * the hook, prints the end line, flushes the streams and calls exit. The other builds its line in
 * a stack buffer and leaves through write and _exit, taking its reason from the caller.
 */
#include "host/win/process.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

namespace {
struct ExitState {
  std::function<void(int)> hook;
  std::string announcedName;
  std::string reason;
};
ExitState& S() {
  static ExitState state;
  return state;
}
}  // namespace

void HostSetExitHook(std::function<void(int)> hook) { S().hook = std::move(hook); }

void HostAnnounceExit(const std::string& programName) { S().announcedName = programName; }

void HostNoteExitReason(const std::string& why) { S().reason = why; }

void HostExitProcess(int status) {
  if (S().hook) {
    // A hook that throws leaves here, before anything is printed.
    S().hook(status);
  }
  if (!S().announcedName.empty()) {
    const std::string why = !S().reason.empty() ? S().reason : status == 0 ? "quit" : "stopped";
    std::fprintf(stderr, "%s: ended, status %d: %s\n", S().announcedName.c_str(), status, why.c_str());
  }
  std::fflush(nullptr);
  std::exit(status);
}

void HostExitProcessAtOnce(int status, const char* why) {
  // Only calls that are safe in a signal handler: the name was set once at start-up.
  const std::string& name = S().announcedName;
  if (!name.empty()) {
    char digits[12];
    int n = 0;
    unsigned value = static_cast<unsigned>(status);
    // Digits come out lowest first, 139 as 9, 3, 1, and are added backwards below.
    do digits[n++] = static_cast<char>('0' + value % 10); while ((value /= 10) != 0 && n < 11);
    char line[256];
    size_t used = 0;
    auto add = [&](const char* text, size_t length) {
      // Text beyond the 256 bytes is cut off, so a long reason cannot overrun the buffer.
      if (length > sizeof line - used) length = sizeof line - used;
      std::memcpy(line + used, text, length);
      used += length;
    };
    add(name.c_str(), name.size());
    add(": ended, status ", 16);
    while (n > 0) add(&digits[--n], 1);
    add(": ", 2);
    add(why, std::strlen(why));
    add("\n", 1);
    ssize_t ignored = ::write(2, line, used);
    (void)ignored;
  }
  ::_exit(status);
}
