// The token a host hands a joining machine's address before the machine becomes a peer: only
// the machine that can read datagrams sent to that address can echo it, so a join from a forged
// source address never makes a peer. It is a keyed hash of the address, the port, the session and
// a coarse time slot, under a random key of the process; nothing is kept per asking address.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/win/guid.h"

// How long one time slot lasts; a token is taken in its own slot and the next.
constexpr int64_t kJoinTokenSlotMs = 4000;

// SipHash-2-4 of `size` bytes under the 16-byte `key`.
uint64_t SipHash24(const uint8_t key[16], const uint8_t* bytes, size_t size);
// The token for a join from address:port (IPv4 and port, host order) to `session` in time slot
// `slot`; never 0, which stands for "no token" on the wire.
uint64_t JoinToken(uint32_t address, uint16_t port, const GUID& session, int64_t slot);
// True when `token` is the one of slot `slot` or of the slot before it.
bool JoinTokenValid(uint64_t token, uint32_t address, uint16_t port, const GUID& session, int64_t slot);
