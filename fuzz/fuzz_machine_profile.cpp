// The machine profile's text: parsed, checked, and its modes' pixel formats derived.
#include <cstdint>
#include <string>

#include "host/ddraw/machine_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  HostMachineProfile profile;
  std::string error;
  if (!HostParseMachineProfile(text, &profile, &error)) {
    if (error.empty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  if (!HostCheckMachineProfile(profile, &error)) __builtin_trap();  // parsed means usable
  volatile uint32_t sink = 0;
  for (const HostDisplayDriver& d : profile.drivers)
    for (const HostDisplayMode& m : d.modes) sink = sink + HostModePixelFormat(profile, m.bits).dwRGBBitCount;
  return 0;
}
