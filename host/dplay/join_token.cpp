/*
 * Makes a join token as a keyed hash and checks one by computing it again, so no token has to be
 * stored. JoinToken packs the address, port, session and slot into a byte buffer and hashes it
 * under a key drawn on first use; JoinTokenValid repeats that for two slots.
 */
#include "host/dplay/join_token.h"

#include <array>
#include <random>

namespace {
uint64_t Rotl(uint64_t v, int n) { return (v << n) | (v >> (64 - n)); }

uint64_t Load64(const uint8_t* p) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

struct SipState {
  uint64_t v0, v1, v2, v3;
  void Round() {
    v0 += v1;
    v1 = Rotl(v1, 13);
    v1 ^= v0;
    v0 = Rotl(v0, 32);
    v2 += v3;
    v3 = Rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = Rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = Rotl(v1, 17);
    v1 ^= v2;
    v2 = Rotl(v2, 32);
  }
  void Absorb(uint64_t m) {
    v3 ^= m;
    Round();
    Round();
    v0 ^= m;
  }
};

// The process's key: made once from the system's random source, never written anywhere.
const uint8_t* ProcessKey() {
  // Filled on the first call and kept until the process ends, so the returned pointer stays valid
  // and all tokens of a run share one key.
  static const auto key = [] {
    std::random_device device;
    std::array<uint8_t, 16> k{};
    for (size_t i = 0; i < k.size(); i += 4) {
      const uint32_t r = device();
      for (size_t b = 0; b < 4; ++b) k[i + b] = static_cast<uint8_t>(r >> (8 * b));
    }
    return k;
  }();
  return key.data();
}
}  // namespace

uint64_t SipHash24(const uint8_t key[16], const uint8_t* bytes, size_t size) {
  const uint64_t k0 = Load64(key), k1 = Load64(key + 8);
  SipState s{k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
             k1 ^ 0x7465646279746573ull};
  size_t i = 0;
  for (; i + 8 <= size; i += 8) s.Absorb(Load64(bytes + i));
  // The tail word holds the low byte of the size on top and the 0 to 7 left-over bytes below.
  // JoinToken's 30 bytes give three full words, then six bytes under 0x1E.
  uint64_t last = static_cast<uint64_t>(size & 0xFF) << 56;
  for (size_t b = 0; i + b < size; ++b) last |= static_cast<uint64_t>(bytes[i + b]) << (8 * b);
  s.Absorb(last);
  s.v2 ^= 0xFF;
  for (int r = 0; r < 4; ++r) s.Round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

uint64_t JoinToken(uint32_t address, uint16_t port, const GUID& session, int64_t slot) {
  uint8_t m[4 + 2 + 16 + 8];
  size_t n = 0;
  auto put = [&](uint64_t v, int bytes) {
    for (int b = 0; b < bytes; ++b) m[n++] = static_cast<uint8_t>(v >> (8 * b));
  };
  // The widths put here must add up to the size of m, 30 bytes; put doesn't check.
  put(address, 4);
  put(port, 2);
  put(session.Data1, 4);
  put(session.Data2, 2);
  put(session.Data3, 2);
  for (uint8_t b : session.Data4) put(b, 1);
  put(static_cast<uint64_t>(slot), 8);
  const uint64_t token = SipHash24(ProcessKey(), m, n);
  return token ? token : 1;
}

bool JoinTokenValid(uint64_t token, uint32_t address, uint16_t port, const GUID& session, int64_t slot) {
  // A token made in slot 7 passes when slot is 7 or 8 and no longer matches at 9.
  return token != 0 &&
         (token == JoinToken(address, port, session, slot) || token == JoinToken(address, port, session, slot - 1));
}
