/*
 * Turns a list of typed address elements into one block of bytes and takes such a block apart
 * again. Building and parsing share the little-endian helpers and the same size limits. Parsing
 * fills a local result and copies it out at the end, which leaves the caller's struct untouched on
 * failure.
 */
#include "host/dplay/address.h"

#include <cstring>

namespace {
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
// Bytes 04 03 02 01 give 0x01020304. The top byte is widened to unsigned first, as shifting a
// value of 0x80 or more into the sign bit of an int would overflow.
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void PutGuid(std::vector<uint8_t>& out, const GUID& g) {
  PutU32(out, g.Data1);
  out.push_back(static_cast<uint8_t>(g.Data2));
  out.push_back(static_cast<uint8_t>(g.Data2 >> 8));
  out.push_back(static_cast<uint8_t>(g.Data3));
  out.push_back(static_cast<uint8_t>(g.Data3 >> 8));
  for (uint8_t b : g.Data4) out.push_back(b);
}
GUID GetGuid(const uint8_t* p) {
  GUID g{};
  g.Data1 = GetU32(p);
  g.Data2 = static_cast<uint16_t>(p[4] | (p[5] << 8));
  g.Data3 = static_cast<uint16_t>(p[6] | (p[7] << 8));
  std::memcpy(g.Data4, p + 8, 8);
  return g;
}
constexpr uint8_t kMagic[4] = {'D', 'N', 'X', 'A'};
constexpr size_t kHead = 12, kElementHead = 20;
}  // namespace

std::vector<uint8_t> BuildCompoundAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count) {
  if (count > 0 && !elements) return {};
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  // Room for the total size, filled in once the elements are written: a provider GUID and an empty
  // host string give 12 + (20 + 16) + (20 + 1) = 69 bytes.
  PutU32(out, 0);
  PutU32(out, count);
  for (DWORD i = 0; i < count; ++i) {
    const DPCOMPOUNDADDRESSELEMENT& e = elements[i];
    if (e.dwDataSize > kAddressMaxElement || (e.dwDataSize > 0 && !e.lpData)) return {};
    PutGuid(out, e.guidDataType);
    PutU32(out, e.dwDataSize);
    const uint8_t* data = static_cast<const uint8_t*>(e.lpData);
    out.insert(out.end(), data, data + e.dwDataSize);
    if (out.size() > kAddressMaxBytes) return {};
  }
  const uint32_t total = static_cast<uint32_t>(out.size());
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(total >> (8 * i));
  return out;
}

bool ParseCompoundAddress(const void* address, ParsedAddress* out) {
  if (!address || !out) return false;
  const uint8_t* p = static_cast<const uint8_t*>(address);
  if (std::memcmp(p, kMagic, 4) != 0) return false;
  const uint32_t total = GetU32(p + 4);
  if (total < kHead || total > kAddressMaxBytes) return false;
  const uint32_t count = GetU32(p + 8);
  ParsedAddress parsed;
  size_t at = kHead;
  for (uint32_t i = 0; i < count; ++i) {
    // at does not pass total, so the unsigned subtraction cannot wrap. A huge count fails here
    // early, since an element takes at least 20 bytes and at most 204 fit in 4096.
    if (total - at < kElementHead) return false;
    const GUID type = GetGuid(p + at);
    const uint32_t size = GetU32(p + at + 16);
    at += kElementHead;
    if (size > kAddressMaxElement || total - at < size) return false;
    const uint8_t* data = p + at;
    at += size;
    if (IsEqualGUID(type, DPAID_ServiceProvider)) {
      if (size != sizeof(GUID)) return false;
      parsed.provider = GetGuid(data);
      parsed.hasProvider = true;
    } else if (IsEqualGUID(type, DPAID_INet)) {
      // A string with its terminating zero, and no zero before it.
      if (size == 0 || data[size - 1] != 0 || std::memchr(data, 0, size) != data + size - 1) return false;
      parsed.host.assign(reinterpret_cast<const char*>(data), size - 1);
      parsed.hasHost = true;
    }
  }
  if (at != total) return false;
  *out = parsed;
  return true;
}
