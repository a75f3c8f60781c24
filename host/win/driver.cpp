/*
 * Keeps the process's one driver record, built empty on first use.
 */
#include "host/win/driver.h"

namespace {
HostDriver& Active() {
  static HostDriver driver;
  return driver;
}
}  // namespace

void HostSetDriver(HostDriver driver) { Active() = std::move(driver); }

const HostDriver& HostActiveDriver() { return Active(); }
