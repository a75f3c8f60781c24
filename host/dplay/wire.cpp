/*
 * Turns a WirePacket into one datagram and back, switching on the packet's kind in both
 * directions. WireEncode writes the payload into its own buffer first, because the header in front
 * of it states the payload's length. WireDecode checks the header, then reads the payload through
 * a Reader whose failure sticks, so it needs to ask about success only at the end. The two
 * switches, and the Write and Read helpers they call, must keep the same fields in the same order.
 */
#include "host/dplay/wire.h"

#include <cstring>

namespace {
constexpr uint8_t kMagic[4] = {'D', 'N', 'X', 'P'};

class Writer {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v));
    U16(static_cast<uint16_t>(v >> 16));
  }
  void U64(uint64_t v) {
    U32(static_cast<uint32_t>(v));
    U32(static_cast<uint32_t>(v >> 32));
  }
  void Guid(const GUID& g) {
    U32(g.Data1);
    U16(g.Data2);
    U16(g.Data3);
    for (uint8_t b : g.Data4) U8(b);
  }
  // Checks before it writes, so a refused name adds nothing; the 63-byte limit also lets the
  // length fit its single byte.
  bool Name(const std::string& s) {
    if (s.size() > kWireMaxName || s.find('\0') != std::string::npos) return false;
    U8(static_cast<uint8_t>(s.size()));
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return true;
  }
  void Bytes(const uint8_t* p, size_t n) { bytes_.insert(bytes_.end(), p, p + n); }
  std::vector<uint8_t>& Out() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

// Reads within [p, end); every read fails once the bytes run out, and the failure sticks.
class Reader {
 public:
  Reader(const uint8_t* p, size_t n) : p_(p), end_(p + n) {}
  bool Ok() const { return ok_; }
  // False after a failed read as well as when bytes are left over, so one call catches a payload
  // that is too short or too long.
  bool AtEnd() const { return ok_ && p_ == end_; }
  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  uint8_t U8() {
    if (!Need(1)) return 0;
    return *p_++;
  }
  // The low byte is read in its own statement because C++ doesn't fix the order in which the
  // operands of | are evaluated. The bytes 34 12 give 0x1234. U32 and U64 do the same with their
  // halves.
  uint16_t U16() {
    uint16_t lo = U8();
    return static_cast<uint16_t>(lo | (U8() << 8));
  }
  uint32_t U32() {
    uint32_t lo = U16();
    return lo | (static_cast<uint32_t>(U16()) << 16);
  }
  uint64_t U64() {
    uint64_t lo = U32();
    return lo | (static_cast<uint64_t>(U32()) << 32);
  }
  GUID Guid() {
    GUID g{};
    g.Data1 = U32();
    g.Data2 = U16();
    g.Data3 = U16();
    for (uint8_t& b : g.Data4) b = U8();
    return g;
  }
  // When the length byte itself can't be read, U8 gives 0 and Need(0) still fails, since ok_ is
  // already false. A zero byte inside the name fails the reader too, though the string is
  // returned.
  std::string Name() {
    size_t n = U8();
    if (n > kWireMaxName || !Need(n)) {
      ok_ = false;
      return {};
    }
    std::string s(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    if (s.find('\0') != std::string::npos) ok_ = false;
    return s;
  }
  const uint8_t* Here() const { return p_; }

 private:
  // Compares n with the bytes left instead of moving p_ first, so p_ never passes end_. After one
  // failure each later read yields zeros or an empty name and p_ stays put.
  bool Need(size_t n) {
    if (!ok_ || Left() < n) {
      ok_ = false;
      return false;
    }
    return true;
  }
  const uint8_t* p_;
  const uint8_t* end_;
  bool ok_ = true;
};

// Fixed fields take 62 bytes and the name 1 to 64. On a bad name the fixed fields are already in
// the writer, so the caller must drop it.
bool WriteSession(Writer& w, const WireSessionInfo& s) {
  w.Guid(s.instance);
  w.Guid(s.application);
  w.U32(s.flags);
  w.U32(s.maxPlayers);
  w.U32(s.currentPlayers);
  for (uint32_t u : s.user) w.U32(u);
  w.U16(s.port);
  return w.Name(s.name);
}

WireSessionInfo ReadSession(Reader& r) {
  WireSessionInfo s;
  s.instance = r.Guid();
  s.application = r.Guid();
  s.flags = r.U32();
  s.maxPlayers = r.U32();
  s.currentPlayers = r.U32();
  for (uint32_t& u : s.user) u = r.U32();
  s.port = r.U16();
  s.name = r.Name();
  return s;
}

bool WritePlayer(Writer& w, const WirePlayerEntry& p) {
  w.U32(p.id);
  w.U32(p.address);
  w.U16(p.port);
  return w.Name(p.shortName) && w.Name(p.longName);
}

WirePlayerEntry ReadPlayer(Reader& r) {
  WirePlayerEntry p;
  p.id = r.U32();
  p.address = r.U32();
  p.port = r.U16();
  p.shortName = r.Name();
  p.longName = r.Name();
  return p;
}

// A range test, so it holds only while the kinds are numbered without gaps from Query to
// Challenge; a kind added after Challenge needs a new upper bound here.
bool KnownKind(uint8_t k) { return k >= static_cast<uint8_t>(WireKind::Query) && k <= static_cast<uint8_t>(WireKind::Challenge); }
}  // namespace

std::vector<uint8_t> WireEncode(const WirePacket& packet) {
  Writer body;
  bool ok = true;
  switch (packet.header.kind) {
    case WireKind::Query:
      body.Guid(packet.application);
      break;
    case WireKind::Join:
      body.Guid(packet.application);
      body.U64(packet.token);
      break;
    case WireKind::Challenge:
      body.U64(packet.token);
      break;
    case WireKind::Session:
      ok = WriteSession(body, packet.session);
      break;
    case WireKind::Accept:
      ok = WriteSession(body, packet.session) && packet.players.size() <= kWireMaxPlayers;
      // Leaves before the count is cut to one byte; a list of 257 players would otherwise be
      // announced as 1.
      if (!ok) break;
      body.U8(static_cast<uint8_t>(packet.players.size()));
      // Once one player fails, the && keeps the rest from being written.
      for (const WirePlayerEntry& p : packet.players) ok = ok && WritePlayer(body, p);
      break;
    case WireKind::Refuse:
      body.U32(packet.reason);
      break;
    case WireKind::PlayerRequest:
      body.U32(packet.tag);
      ok = body.Name(packet.shortName) && body.Name(packet.longName);
      break;
    case WireKind::PlayerGrant:
      body.U32(packet.tag);
      body.U32(packet.id);
      break;
    case WireKind::PlayerAdded:
      ok = packet.players.size() == 1 && WritePlayer(body, packet.players[0]);
      break;
    case WireKind::PlayerGone:
      body.U32(packet.id);
      break;
    case WireKind::Data:
      ok = packet.data && packet.dataSize > 0 && packet.dataSize <= kWireMaxData;
      if (ok) body.Bytes(packet.data, packet.dataSize);
      break;
    case WireKind::Alive:
    case WireKind::Leave:
      break;
    default:
      ok = false;
  }
  // A half-written body is dropped here. An empty result can't be mistaken for a datagram, which
  // has at least the 36 header bytes.
  if (!ok) return {};
  Writer w;
  w.Bytes(kMagic, sizeof kMagic);
  w.U8(kWireVersion);
  w.U8(static_cast<uint8_t>(packet.header.kind));
  // The length fits 16 bits: data stops at 10240 bytes, and the largest accept is 126 + 1 + 16 *
  // 138 = 2335.
  w.U16(static_cast<uint16_t>(body.Out().size()));
  w.Guid(packet.header.session);
  w.U32(packet.header.from);
  w.U32(packet.header.to);
  w.U32(packet.header.sequence);
  w.Bytes(body.Out().data(), body.Out().size());
  return std::move(w.Out());
}

bool WireDecode(const uint8_t* bytes, size_t size, WirePacket* packet) {
  // The size test comes first because the next line reads bytes 0 to 5, and because size -
  // kWireHeaderBytes below must not wrap around.
  if (!bytes || !packet || size < kWireHeaderBytes || size > kWireMaxDatagram) return false;
  if (std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || bytes[4] != kWireVersion || !KnownKind(bytes[5])) return false;
  // Starts after the magic, version and kind; the 30 bytes left are exactly the length, session
  // and three numbers, so these reads can't run out.
  Reader head(bytes + 6, kWireHeaderBytes - 6);
  const size_t length = head.U16();
  // A datagram of 40 bytes must state a length of 4; both cut and padded ones are refused.
  if (length != size - kWireHeaderBytes) return false;
  // Filled locally and moved out only on success, so the caller's packet is untouched when
  // decoding fails.
  WirePacket p;
  p.header.kind = static_cast<WireKind>(bytes[5]);
  p.header.session = head.Guid();
  p.header.from = head.U32();
  p.header.to = head.U32();
  p.header.sequence = head.U32();
  Reader r(bytes + kWireHeaderBytes, length);
  switch (p.header.kind) {
    case WireKind::Query:
      p.application = r.Guid();
      break;
    case WireKind::Join:
      p.application = r.Guid();
      p.token = r.U64();
      break;
    case WireKind::Challenge:
      p.token = r.U64();
      break;
    case WireKind::Session:
      p.session = ReadSession(r);
      break;
    case WireKind::Accept: {
      p.session = ReadSession(r);
      size_t count = r.U8();
      if (count > kWireMaxPlayers) return false;
      // Stops at the first failed read instead of adding empty entries up to the stated count;
      // AtEnd then refuses the datagram.
      for (size_t i = 0; i < count && r.Ok(); ++i) p.players.push_back(ReadPlayer(r));
      break;
    }
    case WireKind::Refuse:
      p.reason = r.U32();
      break;
    case WireKind::PlayerRequest:
      p.tag = r.U32();
      p.shortName = r.Name();
      p.longName = r.Name();
      break;
    case WireKind::PlayerGrant:
      p.tag = r.U32();
      p.id = r.U32();
      break;
    case WireKind::PlayerAdded:
      p.players.push_back(ReadPlayer(r));
      break;
    case WireKind::PlayerGone:
      p.id = r.U32();
      break;
    case WireKind::Data:
      if (length == 0 || length > kWireMaxData) return false;
      // No copy is made: the pointer is good only as long as the caller keeps the received buffer
      // unchanged.
      p.data = r.Here();
      p.dataSize = length;
      // Returns here because Here() doesn't advance the reader, so the AtEnd test below would
      // fail.
      return (*packet = std::move(p), true);
    case WireKind::Alive:
    case WireKind::Leave:
      break;
  }
  if (!r.AtEnd()) return false;
  *packet = std::move(p);
  return true;
}
