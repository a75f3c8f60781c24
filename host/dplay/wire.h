// The session service's wire format: every datagram is a 36-byte header and a payload whose
// length the header states exactly. All fields little-endian.
//
//   offset size  field
//        0    4  magic "DNXP"
//        4    1  version (kWireVersion; other versions are dropped)
//        5    1  kind (WireKind)
//        6    2  payload length (exactly the bytes after the header)
//        8   16  session instance (zeros in a query, its answer and a join request's refusal)
//       24    4  sending player id (data), else 0
//       28    4  receiving player id (data: 0 = every player of the receiving machine)
//       32    4  sequence number of the sending machine (data: a repeated or older one is dropped)
//
// Payloads by kind (names: a length byte and that many bytes, no zero byte, at most 63):
//   query      application GUID
//   session    SessionInfo: instance, application, flags, max and current players, four user
//              words, game port (u16), name
//   join       application GUID (the session wanted is in the header), u64 token (0: none yet)
//   accept     SessionInfo, then a count byte (at most kWireMaxPlayers) of PlayerEntry
//   refuse     u32 reason (a DirectPlay result)
//   player?    u32 request tag, short name, long name (a guest asks the host for a player id)
//   player!    u32 request tag, u32 id (0: refused)
//   added      PlayerEntry (a player of another machine joined)
//   gone       u32 id
//   data       1..kWireMaxData bytes of the game's message
//   alive      nothing (keep-alive)
//   leave      nothing (the sending machine leaves with all its players)
//   challenge  u64 token: the host's answer to a join without a valid token, to be echoed in the
//              next join (smaller than the join, so a forged source gains nothing by it)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/win/guid.h"

constexpr uint8_t kWireVersion = 1;
constexpr size_t kWireHeaderBytes = 36;
constexpr size_t kWireMaxData = 10240;
constexpr size_t kWireMaxName = 63;
constexpr size_t kWireMaxPlayers = 16;
constexpr size_t kWireMaxDatagram = kWireHeaderBytes + kWireMaxData;

enum class WireKind : uint8_t {
  Query = 1,
  Session = 2,
  Join = 3,
  Accept = 4,
  Refuse = 5,
  PlayerRequest = 6,
  PlayerGrant = 7,
  PlayerAdded = 8,
  PlayerGone = 9,
  Data = 10,
  Alive = 11,
  Leave = 12,
  Challenge = 13,
};

struct WireHeader {
  WireKind kind = WireKind::Alive;
  GUID session{};
  uint32_t from = 0, to = 0, sequence = 0;
};

struct WireSessionInfo {
  GUID instance{}, application{};
  uint32_t flags = 0, maxPlayers = 0, currentPlayers = 0;
  uint32_t user[4] = {0, 0, 0, 0};
  uint16_t port = 0;
  std::string name;
};

struct WirePlayerEntry {
  uint32_t id = 0;
  uint32_t address = 0;  // IPv4, host order
  uint16_t port = 0;
  std::string shortName, longName;
};

// A datagram taken apart; only the fields of its kind mean anything.
struct WirePacket {
  WireHeader header;
  GUID application{};                    // query, join
  WireSessionInfo session;               // session, accept
  std::vector<WirePlayerEntry> players;  // accept (several), added (one)
  uint32_t tag = 0, id = 0, reason = 0;  // player request / grant, gone, refuse
  uint64_t token = 0;                    // join, challenge
  std::string shortName, longName;       // player request
  const uint8_t* data = nullptr;         // data: points into the datagram given to WireDecode
  size_t dataSize = 0;
};

// Writes a datagram of the packet's kind; empty when a field does not fit the format (a name
// too long or holding a zero byte, too many players, data empty or too long).
std::vector<uint8_t> WireEncode(const WirePacket& packet);
// Checks and takes apart one received datagram: false for anything that is not exactly a
// datagram of this version with a valid kind, length and fields.
bool WireDecode(const uint8_t* bytes, size_t size, WirePacket* packet);
