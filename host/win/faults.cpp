/*
 * Keeps, under one lock, a map from call name to the number of failures left, which tests fill and
 * host calls use up.
 */
#include "host/win/faults.h"

#include <map>
#include <mutex>

namespace {
std::mutex faultsLock;
std::map<std::string, int>& Faults() {
  static std::map<std::string, int> faults;
  return faults;
}
}  // namespace

bool HostCallFails(const char* callName) {
  std::lock_guard<std::mutex> guard(faultsLock);
  auto& faults = Faults();
  if (faults.empty()) return false;
  auto it = faults.find(callName);
  if (it == faults.end()) return false;
  // With 2 set, the first call leaves 1 and the second erases the entry, and both fail; a negative
  // count never runs down.
  if (it->second > 0 && --it->second == 0) faults.erase(it);
  return true;
}

void HostFailCall(const std::string& callName, int times) {
  std::lock_guard<std::mutex> guard(faultsLock);
  if (times == 0) {
    Faults().erase(callName);
    return;
  }
  Faults()[callName] = times;
}

void HostClearFailures() {
  std::lock_guard<std::mutex> guard(faultsLock);
  Faults().clear();
}
