/*
 * Resolves a setting from an in-process override map first, then the environment, then the
 * caller's fallback. One mutex guards the map.
 */
#include "host/win/settings.h"

#include <cstdlib>
#include <map>
#include <mutex>

namespace {
std::mutex settingsLock;
std::map<std::string, std::string>& Overrides() {
  static std::map<std::string, std::string> overrides;
  return overrides;
}
}  // namespace

std::string HostSetting(const char* name, const std::string& fallback) {
  {
    std::lock_guard<std::mutex> guard(settingsLock);
    auto it = Overrides().find(name);
    // An override wins even when it is empty, whereas an empty environment variable counts as
    // unset.
    if (it != Overrides().end()) return it->second;
  }
  const char* value = std::getenv(name);
  if (value && *value) return value;
  return fallback;
}

void HostSetSetting(const char* name, const std::string& value) {
  std::lock_guard<std::mutex> guard(settingsLock);
  Overrides()[name] = value;
}

void HostClearSettings() {
  std::lock_guard<std::mutex> guard(settingsLock);
  Overrides().clear();
}

std::string HostDataFolder() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Relative paths are skipped, so the result does not depend on the current directory.
  if (xdg && *xdg == '/') return std::string(xdg) + "/dunex";
  const char* home = std::getenv("HOME");
  if (home && *home == '/') return std::string(home) + "/.local/share/dunex";
  return "/tmp/dunex";
}
