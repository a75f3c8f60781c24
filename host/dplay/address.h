// Connection addresses of the session service: a compound of elements {type GUID, data}, laid
// out as the magic "DNXA", the total size (u32), the element count (u32), then per element the
// GUID (16 bytes), its data size (u32) and the data. The layout carries its own size because the
// connection call is handed only a pointer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "host/dplay/dplay.h"

constexpr size_t kAddressMaxBytes = 4096;
constexpr size_t kAddressMaxElement = 1024;

// The address bytes; empty when an element is malformed or the whole would be too long.
std::vector<uint8_t> BuildCompoundAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count);

struct ParsedAddress {
  GUID provider{};
  bool hasProvider = false;
  bool hasHost = false;
  std::string host;  // the DPAID_INet string, without its zero
};
// Takes an address apart, reading no byte past the size it states (at most kAddressMaxBytes).
bool ParseCompoundAddress(const void* address, ParsedAddress* out);
