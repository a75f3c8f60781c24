// Processor detection at start-up.
#pragma once
#include <cstdint>

struct CpuRecord {
  const char* vendor;  // 12-character vendor string, NUL-terminated
  uint8_t cpuidPresent;
  uint8_t stepping;
  uint8_t model;
  uint8_t family;
  uint8_t type;
  uint8_t mmx;
};

// cpuFeatures bits.
constexpr uint32_t CPU_ALWAYS = 0x100;
constexpr uint32_t CPU_PENTIUM_CLASS = 0x001;
constexpr uint32_t CPU_FAMILY6 = 0x002;
constexpr uint32_t CPU_MMX = 0x004;
constexpr uint32_t CPU_NOT_INTEL = 0x008;
constexpr uint32_t CPU_FAMILY7_UP = 0x020;

extern uint32_t cpuFeatures;
extern uint32_t cpuCode;

// Fills the record from the processor; returns the class code 0, 1 or 2.
uint32_t ExProbeCPU(CpuRecord* record);
// cpuCode and cpuFeatures from the probe.
void ExDetectCPU();
// The features word for a probed record (the rule ExDetectCPU applies).
uint32_t CpuFeaturesFromRecord(const CpuRecord& record);
// The class code for a vendor, family and MMX flag.
uint32_t CpuClassCode(const char* vendor, uint8_t family, uint8_t mmx);
