#include "host/win/process.h"

#include <cstdio>
#include <cstdlib>

namespace {
std::function<void(int)>& ExitHook() {
  static std::function<void(int)> hook;
  return hook;
}
}  // namespace

void HostSetExitHook(std::function<void(int)> hook) { ExitHook() = std::move(hook); }

void HostExitProcess(int status) {
  if (ExitHook()) {
    ExitHook()(status);
  }
  std::fflush(nullptr);
  std::exit(status);
}
