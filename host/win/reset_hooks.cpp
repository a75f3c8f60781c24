/*
 * Keeps the hooks in a function-local list, created on first use, so registration during static
 * initialisation works.
 */
#include "host/win/reset_hooks.h"

#include <vector>

namespace {
std::vector<void (*)()>& Hooks() {
  static std::vector<void (*)()> hooks;
  return hooks;
}
}  // namespace

void HostAddResetHook(void (*hook)()) {
  for (auto h : Hooks())
    if (h == hook) return;
  Hooks().push_back(hook);
}

void HostRunResetHooks() {
  for (auto hook : Hooks()) hook();
}
