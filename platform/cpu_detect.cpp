#include "platform/cpu_detect.h"

#include <cpuid.h>

#include <cstring>

uint32_t cpuFeatures = 0;
uint32_t cpuCode = 0;

namespace {
char probeVendor[13];
}

uint32_t CpuClassCode(const char* vendor, uint8_t family, uint8_t mmx) {
  if (!vendor || (std::strncmp(vendor, "GenuineIntel", 12) != 0 && std::strncmp(vendor, "CyrixInstead", 12) != 0))
    return 0;
  // The 32-entry table indexed by mmx x 16 + family: 0 without MMX; with MMX 2 for family 6, else 1.
  // A family above 15 would index past the table; such a part is treated like family 15.
  if (!mmx) return 0;
  return (family & 0x0F) == 6 ? 2 : 1;
}

// On x86-64 the AC and ID flags always toggle and CPUID is always there, so the probe reads CPUID.
uint32_t ExProbeCPU(CpuRecord* record) {
  std::memset(record, 0, sizeof *record);
  std::memset(probeVendor, 0, sizeof probeVendor);
  record->vendor = probeVendor;
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  record->cpuidPresent = 1;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    record->stepping = static_cast<uint8_t>(eax & 0xF);
    record->model = static_cast<uint8_t>((eax >> 4) & 0xF);
    record->family = static_cast<uint8_t>((eax >> 8) & 0xF);
    record->type = static_cast<uint8_t>((eax >> 12) & 0x3);
    record->mmx = (edx >> 23) & 1 ? 1 : 0;
  }
  if (__get_cpuid(0, &eax, &ebx, &ecx, &edx)) {
    std::memcpy(probeVendor, &ebx, 4);
    std::memcpy(probeVendor + 4, &edx, 4);
    std::memcpy(probeVendor + 8, &ecx, 4);
  }
  return CpuClassCode(record->vendor, record->family, record->mmx);
}

uint32_t CpuFeaturesFromRecord(const CpuRecord& record) {
  uint32_t features = CPU_ALWAYS;
  if (record.mmx == 1) features |= CPU_MMX;
  const char* vendor = record.vendor ? record.vendor : "";
  if (!std::strstr(vendor, "Intel")) features |= CPU_NOT_INTEL;
  if (record.family == 5) {
    features |= CPU_PENTIUM_CLASS;
  } else if (record.family == 6) {
    features |= std::strstr(vendor, "Cyrix") ? CPU_PENTIUM_CLASS : CPU_FAMILY6;
  } else if (record.family >= 7) {
    features |= CPU_FAMILY7_UP;
  }
  return features;
}

void ExDetectCPU() {
  CpuRecord record;
  cpuCode = ExProbeCPU(&record);
  cpuFeatures = CpuFeaturesFromRecord(record);
}
