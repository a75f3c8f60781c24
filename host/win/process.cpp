#include "host/win/process.h"

#include <cstdio>
#include <cstdlib>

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
    S().hook(status);
  }
  if (!S().announcedName.empty()) {
    const std::string why = !S().reason.empty() ? S().reason : status == 0 ? "quit" : "stopped";
    std::fprintf(stderr, "%s: ended, status %d: %s\n", S().announcedName.c_str(), status, why.c_str());
  }
  std::fflush(nullptr);
  std::exit(status);
}
