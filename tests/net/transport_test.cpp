// The session service's wire format, connection addresses, and two or three session objects
// talking over loopback sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "host/dplay/address.h"
#include "host/dplay/dplay.h"
#include "host/dplay/join_token.h"
#include "host/dplay/wire.h"
#include "tests/net/net_test_support.h"

namespace {

WirePacket Packet(WireKind kind) {
  WirePacket p;
  p.header.kind = kind;
  p.header.session = kTestApplication;
  p.header.from = 0x101;
  p.header.to = 0x102;
  p.header.sequence = 7;
  p.application = kTestApplication;
  p.session.instance = kTestApplication;
  p.session.name = "DUNEX";
  p.session.maxPlayers = 4;
  p.session.user[2] = 0x205;
  p.session.port = 4000;
  p.tag = 9;
  p.id = 0x123;
  p.reason = 5;
  p.token = 0xFEDCBA9876543210ull;
  p.shortName = "TURQ";
  p.longName = "Dunex Player";
  WirePlayerEntry e;
  e.id = 0x200;
  e.address = 0x7F000001;
  e.port = 5000;
  e.shortName = "QEV";
  p.players.push_back(e);
  return p;
}

TEST(WireTest, EveryKindComesBackAsItWasWritten) {
  const uint8_t data[3] = {1, 2, 3};
  for (int k = 1; k <= static_cast<int>(WireKind::Challenge); ++k) {
    SCOPED_TRACE(k);
    WirePacket p = Packet(static_cast<WireKind>(k));
    p.data = data;
    p.dataSize = sizeof data;
    std::vector<uint8_t> bytes = WireEncode(p);
    ASSERT_GE(bytes.size(), kWireHeaderBytes);
    EXPECT_EQ(std::memcmp(bytes.data(), "DNXP", 4), 0);
    EXPECT_EQ(bytes[4], kWireVersion);
    EXPECT_EQ(bytes[6] | (bytes[7] << 8), static_cast<int>(bytes.size() - kWireHeaderBytes));
    WirePacket q;
    ASSERT_TRUE(WireDecode(bytes.data(), bytes.size(), &q));
    EXPECT_EQ(q.header.kind, p.header.kind);
    EXPECT_EQ(q.header.from, 0x101u);
    EXPECT_EQ(q.header.to, 0x102u);
    EXPECT_EQ(q.header.sequence, 7u);
    EXPECT_TRUE(IsEqualGUID(q.header.session, kTestApplication));
    switch (p.header.kind) {
      case WireKind::Session:
      case WireKind::Accept:
        EXPECT_EQ(q.session.name, "DUNEX");
        EXPECT_EQ(q.session.user[2], 0x205u);
        EXPECT_EQ(q.session.port, 4000);
        break;
      case WireKind::Data:
        ASSERT_EQ(q.dataSize, 3u);
        EXPECT_EQ(q.data[2], 3);
        break;
      case WireKind::PlayerRequest:
        EXPECT_EQ(q.longName, "Dunex Player");
        break;
      case WireKind::Join:
        EXPECT_TRUE(IsEqualGUID(q.application, kTestApplication));
        EXPECT_EQ(q.token, 0xFEDCBA9876543210ull);
        break;
      case WireKind::Challenge:
        EXPECT_EQ(q.token, 0xFEDCBA9876543210ull);
        // The answer to an unproven join is smaller than the join.
        EXPECT_LT(bytes.size(), WireEncode(Packet(WireKind::Join)).size());
        break;
      case WireKind::PlayerAdded:
        ASSERT_EQ(q.players.size(), 1u);
        EXPECT_EQ(q.players[0].port, 5000);
        break;
      default:
        break;
    }
  }
}

TEST(WireTest, MalformedDatagramsAreRefused) {
  const uint8_t data[1] = {0};
  WirePacket good = Packet(WireKind::Accept);
  const std::vector<uint8_t> accept = WireEncode(good);
  ASSERT_FALSE(accept.empty());
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> spoil;
  };
  const Case cases[] = {
      {"short of a header", [](std::vector<uint8_t>& b) { b.resize(kWireHeaderBytes - 1); }},
      {"truncated payload", [](std::vector<uint8_t>& b) { b.pop_back(); }},
      {"a byte too many", [](std::vector<uint8_t>& b) { b.push_back(0); }},
      {"bad magic", [](std::vector<uint8_t>& b) { b[0] = 'X'; }},
      {"another version", [](std::vector<uint8_t>& b) { b[4] = kWireVersion + 1; }},
      {"kind 0", [](std::vector<uint8_t>& b) { b[5] = 0; }},
      {"kind 14", [](std::vector<uint8_t>& b) { b[5] = 14; }},
      {"length says more", [](std::vector<uint8_t>& b) { b[6] += 1; }},
      {"player count past its entries", [](std::vector<uint8_t>& b) { b[kWireHeaderBytes + 16 + 16 + 12 + 16 + 2 + 6] = 2; }},
      {"name length past the end", [](std::vector<uint8_t>& b) { b[kWireHeaderBytes + 16 + 16 + 12 + 16 + 2] = 200; }},
      {"zero byte inside a name", [](std::vector<uint8_t>& b) { b[kWireHeaderBytes + 16 + 16 + 12 + 16 + 2 + 1] = 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = accept;
    c.spoil(b);
    WirePacket out;
    EXPECT_FALSE(WireDecode(b.data(), b.size(), &out));
  }
  // What cannot be written is not written.
  WirePacket p = Packet(WireKind::PlayerRequest);
  p.shortName = std::string(kWireMaxName + 1, 'A');
  EXPECT_TRUE(WireEncode(p).empty());
  p = Packet(WireKind::Data);
  p.data = data;
  p.dataSize = 0;
  EXPECT_TRUE(WireEncode(p).empty());
  p.dataSize = kWireMaxData + 1;
  EXPECT_TRUE(WireEncode(p).empty());
  p = Packet(WireKind::Accept);
  p.players.resize(kWireMaxPlayers + 1);
  EXPECT_TRUE(WireEncode(p).empty());
}

TEST(JoinTokenTest, TheHashIsSipHashAndTheTokenIsBoundToAddressPortSessionAndTime) {
  // SipHash-2-4's published values for the key 00..0f and the messages 00..(n-1).
  uint8_t key[16], message[15];
  for (int i = 0; i < 16; ++i) key[i] = static_cast<uint8_t>(i);
  for (int i = 0; i < 15; ++i) message[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(SipHash24(key, message, 0), 0x726fdb47dd0e0e31ull);
  EXPECT_EQ(SipHash24(key, message, 1), 0x74f839c593dc67fdull);
  EXPECT_EQ(SipHash24(key, message, 15), 0xa129ca6149be45e5ull);

  const GUID other = {0x1234abcd, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 11}};
  const uint64_t token = JoinToken(0x7F000001u, 4000, kTestApplication, 10);
  EXPECT_NE(token, 0u);
  EXPECT_EQ(JoinToken(0x7F000001u, 4000, kTestApplication, 10), token) << "nothing is kept per address";
  EXPECT_TRUE(JoinTokenValid(token, 0x7F000001u, 4000, kTestApplication, 10));
  EXPECT_TRUE(JoinTokenValid(token, 0x7F000001u, 4000, kTestApplication, 11)) << "the slot after";
  EXPECT_FALSE(JoinTokenValid(token, 0x7F000001u, 4000, kTestApplication, 12)) << "expired";
  EXPECT_FALSE(JoinTokenValid(token, 0x7F000001u, 4000, kTestApplication, 9)) << "not yet given";
  EXPECT_FALSE(JoinTokenValid(token, 0x7F000002u, 4000, kTestApplication, 10));
  EXPECT_FALSE(JoinTokenValid(token, 0x7F000001u, 4001, kTestApplication, 10));
  EXPECT_FALSE(JoinTokenValid(token, 0x7F000001u, 4000, other, 10));
  EXPECT_FALSE(JoinTokenValid(0, 0x7F000001u, 4000, kTestApplication, 10)) << "0 is no token";
}

TEST(AddressTest, ElementsComeBackAndBadAddressesAreRefused) {
  const char host[] = "127.0.0.1";
  DPCOMPOUNDADDRESSELEMENT e[2] = {{DPAID_ServiceProvider, sizeof(GUID), const_cast<GUID*>(&DPSPGUID_TCPIP)},
                                   {DPAID_INet, sizeof host, const_cast<char*>(host)}};
  std::vector<uint8_t> bytes = BuildCompoundAddress(e, 2);
  ASSERT_EQ(bytes.size(), 12u + 20 + 16 + 20 + sizeof host);
  ParsedAddress parsed;
  ASSERT_TRUE(ParseCompoundAddress(bytes.data(), &parsed));
  EXPECT_TRUE(IsEqualGUID(parsed.provider, DPSPGUID_TCPIP));
  EXPECT_EQ(parsed.host, "127.0.0.1");

  std::vector<uint8_t> cut = bytes;
  cut[4] -= 1;  // the stated size ends inside the last element
  EXPECT_FALSE(ParseCompoundAddress(cut.data(), &parsed));
  std::vector<uint8_t> unterminated = bytes;
  unterminated.back() = 'x';
  EXPECT_FALSE(ParseCompoundAddress(unterminated.data(), &parsed));
  std::vector<uint8_t> huge = bytes;
  huge[5] = 0x40;  // 16 KB stated
  EXPECT_FALSE(ParseCompoundAddress(huge.data(), &parsed));
  std::vector<uint8_t> tooLong(kAddressMaxElement + 1, 'a');
  DPCOMPOUNDADDRESSELEMENT big = {DPAID_INet, static_cast<DWORD>(tooLong.size()), tooLong.data()};
  EXPECT_TRUE(BuildCompoundAddress(&big, 1).empty());
}

// A session object of the service with its connection initialised (TCP/IP unless asked).
IDirectPlay3A* Connected(const GUID& provider = DPSPGUID_TCPIP) {
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DirectPlay, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay3A, &object), DP_OK);
  auto* dp = static_cast<IDirectPlay3A*>(object);
  char empty = 0;
  DPCOMPOUNDADDRESSELEMENT e[2] = {{DPAID_ServiceProvider, sizeof(GUID), const_cast<GUID*>(&provider)},
                                   {DPAID_INet, 1, &empty}};
  std::vector<uint8_t> address = BuildCompoundAddress(e, 2);
  EXPECT_EQ(dp->InitializeConnection(address.data(), 0), DP_OK);
  return dp;
}

DPSESSIONDESC2 Description(const char* name) {
  DPSESSIONDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
  d.guidApplication = kTestApplication;
  d.dwMaxPlayers = 4;
  d.lpszSessionNameA = const_cast<char*>(name);
  d.dwUser3 = 0x205;
  return d;
}

std::vector<DPSESSIONDESC2> Sessions(IDirectPlay3A* dp, std::vector<std::string>* names = nullptr) {
  struct Found {
    std::vector<DPSESSIONDESC2> list;
    std::vector<std::string>* names;
    bool timedOut = false;
  } found{{}, names};
  DPSESSIONDESC2 d = Description(nullptr);
  EXPECT_EQ(dp->EnumSessions(
                &d, 0,
                [](const DPSESSIONDESC2* s, DWORD*, DWORD flags, void* c) -> BOOL {
                  auto* f = static_cast<Found*>(c);
                  if (flags & DPESC_TIMEDOUT) {
                    f->timedOut = true;
                    return FALSE;
                  }
                  f->list.push_back(*s);
                  if (f->names) f->names->push_back(s->lpszSessionNameA);
                  return TRUE;
                },
                &found, DPENUMSESSIONS_AVAILABLE),
            DP_OK);
  EXPECT_TRUE(found.timedOut);
  return found.list;
}

struct Received {
  HRESULT result;
  DPID from;
  std::vector<uint8_t> bytes;
};
Received Take(IDirectPlay3A* dp, DWORD capacity = 10240) {
  Received r{DPERR_NOMESSAGES, 0, {}};
  WaitUntil([&] {
    std::vector<uint8_t> buffer(capacity);
    DPID from = 0, to = 0;
    DWORD size = capacity;
    r.result = dp->Receive(&from, &to, 0, buffer.data(), &size);
    if (r.result != DP_OK) return false;
    r.from = from;
    r.bytes.assign(buffer.begin(), buffer.begin() + size);
    return true;
  });
  return r;
}

// The next message that is not a player-created notice.
Received TakeSkippingCreated(IDirectPlay3A* dp) {
  for (;;) {
    Received r = Take(dp);
    if (r.result == DP_OK && r.from == DPID_SYSMSG && r.bytes.size() >= 4 && r.bytes[0] == DPSYS_CREATEPLAYERORGROUP)
      continue;
    return r;
  }
}

TEST(SessionServiceTest, AGuestFindsJoinsAndTalksToTheHostAndLeaves) {
  LoopbackNetwork network;
  IDirectPlay3A* host = Connected();
  IDirectPlay3A* guest = Connected();
  DPSESSIONDESC2 desc = Description("DUNEX");
  ASSERT_EQ(host->Open(&desc, DPOPEN_CREATE), DP_OK);
  DPID hostId = 0, guestId = 0;
  DPNAME hostName{sizeof(DPNAME), 0, const_cast<char*>("QEV"), const_cast<char*>("Dunex Player")};
  ASSERT_EQ(host->CreatePlayer(&hostId, &hostName, nullptr, nullptr, 0, 0), DP_OK);

  std::vector<std::string> names;
  std::vector<DPSESSIONDESC2> found = Sessions(guest, &names);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(names[0], "DUNEX");
  EXPECT_EQ(found[0].dwMaxPlayers, 4u);
  EXPECT_EQ(found[0].dwCurrentPlayers, 1u);
  EXPECT_EQ(found[0].dwUser3, 0x205u);
  DPSESSIONDESC2 join = Description(nullptr);
  join.guidInstance = found[0].guidInstance;
  ASSERT_EQ(guest->Open(&join, DPOPEN_JOIN), DP_OK);
  DPNAME guestName{sizeof(DPNAME), 0, const_cast<char*>("TURQ"), const_cast<char*>("Dunex Player")};
  ASSERT_EQ(guest->CreatePlayer(&guestId, &guestName, nullptr, nullptr, 0, 0), DP_OK);
  EXPECT_NE(guestId, hostId);
  EXPECT_NE(guestId, 0u);
  DWORD flags = 0;
  ASSERT_EQ(guest->GetPlayerFlags(guestId, &flags), DP_OK);
  EXPECT_EQ(flags, DPPLAYER_LOCAL);
  ASSERT_EQ(guest->GetPlayerFlags(hostId, &flags), DP_OK);
  EXPECT_EQ(flags, 0u);

  // The guest reads the host's description, name and user words included.
  alignas(8) uint8_t buffer[256];
  DWORD size = 8;
  EXPECT_EQ(guest->GetSessionDesc(buffer, &size), DPERR_BUFFERTOOSMALL);
  EXPECT_EQ(size, sizeof(DPSESSIONDESC2) + 6);
  size = sizeof buffer;
  ASSERT_EQ(guest->GetSessionDesc(buffer, &size), DP_OK);
  DPSESSIONDESC2 read;
  std::memcpy(&read, buffer, sizeof read);
  EXPECT_EQ(read.dwUser3, 0x205u);
  EXPECT_STREQ(read.lpszSessionNameA, "DUNEX");

  std::vector<uint8_t> message(528, 0xAB);
  ASSERT_TRUE(WaitUntil([&] {
    DWORD f = 0;
    return host->GetPlayerFlags(guestId, &f) == DP_OK;
  }));
  ASSERT_EQ(host->Send(hostId, 0, 0, message.data(), 528), DP_OK);
  Received r = TakeSkippingCreated(guest);
  ASSERT_EQ(r.result, DP_OK);
  EXPECT_EQ(r.from, hostId);
  EXPECT_EQ(r.bytes, message);
  ASSERT_EQ(guest->Send(guestId, hostId, 0, message.data(), 100), DP_OK);
  r = TakeSkippingCreated(host);
  ASSERT_EQ(r.result, DP_OK);
  EXPECT_EQ(r.from, guestId);
  EXPECT_EQ(r.bytes.size(), 100u);
  // A message longer than the reader's buffer is dropped and the next one still comes.
  ASSERT_EQ(host->Send(hostId, guestId, 0, message.data(), 528), DP_OK);
  ASSERT_EQ(host->Send(hostId, guestId, 0, message.data(), 50), DP_OK);
  r = Take(guest, 100);
  ASSERT_EQ(r.result, DP_OK);
  EXPECT_EQ(r.bytes.size(), 50u);
  HostDplayCounters counters;
  ASSERT_TRUE(HostDplayGetCounters(guest, &counters));
  EXPECT_EQ(counters.droppedOversize, 1u);

  // Nobody sends as another player, and nothing else waits.
  EXPECT_EQ(guest->Send(hostId, 0, 0, message.data(), 10), DPERR_INVALIDPLAYER);
  DPID from = 0, to = 0;
  size = sizeof buffer;
  EXPECT_EQ(guest->Receive(&from, &to, 0, buffer, &size), DPERR_NOMESSAGES);

  // The guest leaves: the host hears that its player was destroyed.
  ASSERT_EQ(guest->Close(), DP_OK);
  r = TakeSkippingCreated(host);
  ASSERT_EQ(r.result, DP_OK);
  EXPECT_EQ(r.from, DPID_SYSMSG);
  ASSERT_EQ(r.bytes.size(), sizeof(DPMSG_DESTROYPLAYERORGROUP));
  DPMSG_DESTROYPLAYERORGROUP gone;
  std::memcpy(&gone, r.bytes.data(), sizeof gone);
  EXPECT_EQ(gone.dwType, DPSYS_DESTROYPLAYERORGROUP);
  EXPECT_EQ(gone.dpId, guestId);
  guest->Release();
  host->Release();
  EXPECT_EQ(HostDplayLiveObjects(), 0);
}

TEST(SessionServiceTest, AVanishedHostIsReportedGoneAndTheLowestPlayerBecomesHost) {
  LoopbackNetwork network(400);
  IDirectPlay3A* host = Connected();
  IDirectPlay3A* guests[2] = {Connected(), Connected()};
  DPSESSIONDESC2 desc = Description("DUNEX");
  ASSERT_EQ(host->Open(&desc, DPOPEN_CREATE), DP_OK);
  DPID ids[3] = {};
  ASSERT_EQ(host->CreatePlayer(&ids[0], nullptr, nullptr, nullptr, 0, 0), DP_OK);
  for (int g = 0; g < 2; ++g) {
    std::vector<DPSESSIONDESC2> found = Sessions(guests[g]);
    ASSERT_EQ(found.size(), 1u);
    DPSESSIONDESC2 join = Description(nullptr);
    join.guidInstance = found[0].guidInstance;
    ASSERT_EQ(guests[g]->Open(&join, DPOPEN_JOIN), DP_OK);
    ASSERT_EQ(guests[g]->CreatePlayer(&ids[g + 1], nullptr, nullptr, nullptr, 0, 0), DP_OK);
  }
  // The guests know each other: a message of the first reaches the second directly.
  ASSERT_TRUE(WaitUntil([&] {
    DWORD f;
    return guests[0]->GetPlayerFlags(ids[2], &f) == DP_OK;
  }));
  uint8_t hello[4] = {1, 2, 3, 4};
  ASSERT_EQ(guests[1]->Send(ids[2], 0, 0, hello, 4), DP_OK);
  Received r = TakeSkippingCreated(guests[0]);
  ASSERT_EQ(r.result, DP_OK);
  EXPECT_EQ(r.from, ids[2]);

  ASSERT_TRUE(HostDplaySilence(host));
  for (int g = 0; g < 2; ++g) {
    SCOPED_TRACE(g);
    bool destroyed = false, becameHost = false;
    ASSERT_TRUE(WaitUntil([&] {
      Received m = Take(guests[g]);
      if (m.result == DP_OK && m.from == DPID_SYSMSG && m.bytes.size() >= 4) {
        uint32_t type;
        std::memcpy(&type, m.bytes.data(), 4);
        if (type == DPSYS_DESTROYPLAYERORGROUP && m.bytes.size() == 12 && m.bytes[8] == (ids[0] & 0xFF)) destroyed = true;
        if (type == DPSYS_HOST) becameHost = true;
      }
      return destroyed;
    }));
    // The host message, when it comes, is already queued behind the notice.
    for (;;) {
      DPID f = 0, t = 0;
      uint8_t b[64];
      DWORD n = sizeof b;
      if (guests[g]->Receive(&f, &t, 0, b, &n) != DP_OK) break;
      uint32_t type = 0;
      if (f == DPID_SYSMSG && n >= 4) std::memcpy(&type, b, 4);
      if (type == DPSYS_HOST) becameHost = true;
    }
    // Ids grow in join order, so the first guest's player is the lowest left.
    EXPECT_EQ(becameHost, g == 0);
  }
  for (IDirectPlay3A* g : guests) g->Release();
  host->Release();
}

TEST(SessionServiceTest, TheIpxRowFindsSessionsByBroadcastAndAFullSessionRefusesAJoin) {
  LoopbackNetwork network(5000, true);
  IDirectPlay3A* host = Connected(DPSPGUID_IPX);
  DPSESSIONDESC2 desc = Description("SMALL");
  desc.dwMaxPlayers = 1;
  ASSERT_EQ(host->Open(&desc, DPOPEN_CREATE), DP_OK);
  IDirectPlay3A* guest = Connected(DPSPGUID_IPX);
  // Found while not yet full; once the host's own player fills it, the available list omits it.
  std::vector<DPSESSIONDESC2> found = Sessions(guest);
  ASSERT_EQ(found.size(), 1u);
  DPID id = 0;
  ASSERT_EQ(host->CreatePlayer(&id, nullptr, nullptr, nullptr, 0, 0), DP_OK);
  EXPECT_TRUE(Sessions(guest).empty());
  DPSESSIONDESC2 join = Description(nullptr);
  join.guidInstance = found[0].guidInstance;
  EXPECT_EQ(guest->Open(&join, DPOPEN_JOIN), DPERR_CANTADDPLAYER);
  guest->Release();
  host->Release();
}

// A session query is answered with a datagram about twice its size, to an address nobody proved:
// one address gets a bounded number of answers a second, and other addresses still get theirs.
TEST(SessionServiceTest, AnswersToOneAddressAreCappedPerSecond) {
  LoopbackNetwork network;
  IDirectPlay3A* host = Connected();
  DPSESSIONDESC2 desc = Description("DUNEX");
  ASSERT_EQ(host->Open(&desc, DPOPEN_CREATE), DP_OK);
  WirePacket query;
  query.header.kind = WireKind::Query;
  query.application = kTestApplication;
  const std::vector<uint8_t> bytes = WireEncode(query);
  HostDplayCounters before, after;
  ASSERT_TRUE(HostDplayGetCounters(host, &before));
  // A flood of 200 queries as from one forged address (on many ports), within well under a second.
  for (int n = 0; n < 200; ++n)
    ASSERT_TRUE(HostDplayDeliver(host, bytes.data(), bytes.size(), 0x7F000009u, static_cast<uint16_t>(40000 + n)));
  ASSERT_TRUE(HostDplayGetCounters(host, &after));
  const uint64_t answered = after.datagramsSent - before.datagramsSent;
  EXPECT_GE(answered, 32u);
  EXPECT_LE(answered, 64u) << "at most two seconds' worth, should the flood straddle one";
  EXPECT_EQ(after.unanswered - before.unanswered, 200u - answered);
  // Another address is answered at once.
  ASSERT_TRUE(HostDplayDeliver(host, bytes.data(), bytes.size(), 0x7F00000Au, 40000));
  HostDplayCounters other;
  ASSERT_TRUE(HostDplayGetCounters(host, &other));
  EXPECT_EQ(other.datagramsSent, after.datagramsSent + 1);
  EXPECT_EQ(other.unanswered, after.unanswered);
  // And a real search from this machine still finds the session.
  IDirectPlay3A* guest = Connected();
  EXPECT_EQ(Sessions(guest).size(), 1u);
  guest->Release();
  host->Release();
}

// A UDP socket of the test on the loopback: a hostile peer, or the address a forger names.
struct RawPeer {
  RawPeer() {
    fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~RawPeer() { ::close(fd); }
  void Send(const WirePacket& packet, uint16_t to) {
    const std::vector<uint8_t> bytes = WireEncode(packet);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(to);
    if (::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
        static_cast<ssize_t>(bytes.size()))
      bytesSent += bytes.size();
  }
  // What arrives within `ms`: the kinds (and tokens, session answers) of what decodes, and the
  // bytes of everything.
  struct Heard {
    WireKind kind;
    uint64_t token;
    WireSessionInfo session;
  };
  std::vector<Heard> Listen(int ms) {
    std::vector<Heard> heard;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    uint8_t buffer[kWireMaxDatagram];
    for (;;) {
      ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got < 0) {
        if (std::chrono::steady_clock::now() >= until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        continue;
      }
      bytesReceived += static_cast<size_t>(got);
      WirePacket p;
      if (WireDecode(buffer, static_cast<size_t>(got), &p)) heard.push_back(Heard{p.header.kind, p.token, p.session});
    }
    return heard;
  }
  // The first datagram of `kind` within `ms` (its kind is Query when none came).
  Heard Await(WireKind kind, int ms = 1000) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until)
      for (const Heard& h : Listen(5))
        if (h.kind == kind) return h;
    return Heard{WireKind::Query, 0, {}};
  }
  // Asks the discovery port for the session, as any machine may: its game port and instance.
  WireSessionInfo FindSession(uint16_t discoveryPort) {
    WirePacket query;
    query.header.kind = WireKind::Query;
    query.application = kTestApplication;
    Send(query, discoveryPort);
    return Await(WireKind::Session).session;
  }
  WirePacket Join(const WireSessionInfo& session, uint64_t token = 0) const {
    WirePacket join;
    join.header.kind = WireKind::Join;
    join.header.session = session.instance;
    join.application = kTestApplication;
    join.token = token;
    return join;
  }
  int fd = -1;
  uint16_t port = 0;
  size_t bytesSent = 0, bytesReceived = 0;
};

// A join names its source address, which nobody has proved: the host answers it with a challenge
// no larger than the join, and only a join that echoes the challenge's token makes a peer that
// hears the session. A forger aiming the host at an address gets back less than it sends while a
// race's stream goes to the real guest.
TEST(SessionServiceTest, AForgedJoinGetsNoMoreBytesBackThanItSent) {
  LoopbackNetwork network;
  IDirectPlay3A* host = Connected();
  IDirectPlay3A* guest = Connected();
  DPSESSIONDESC2 desc = Description("DUNEX");
  ASSERT_EQ(host->Open(&desc, DPOPEN_CREATE), DP_OK);
  DPID hostId = 0, guestId = 0;
  ASSERT_EQ(host->CreatePlayer(&hostId, nullptr, nullptr, nullptr, 0, 0), DP_OK);
  std::vector<DPSESSIONDESC2> found = Sessions(guest);
  ASSERT_EQ(found.size(), 1u);
  DPSESSIONDESC2 join = Description(nullptr);
  join.guidInstance = found[0].guidInstance;
  ASSERT_EQ(guest->Open(&join, DPOPEN_JOIN), DP_OK);
  ASSERT_EQ(guest->CreatePlayer(&guestId, nullptr, nullptr, nullptr, 0, 0), DP_OK);

  RawPeer scout;  // finds the session's game port as an attacker would
  const WireSessionInfo session = scout.FindSession(network.port);
  ASSERT_NE(session.port, 0);
  // The forged address: one join from it, then fifty more from one of its ports, then a join
  // with a made-up token.
  RawPeer victim, flooded;
  victim.Send(victim.Join(session), session.port);
  for (int n = 0; n < 50; ++n) flooded.Send(flooded.Join(session), session.port);
  victim.Send(victim.Join(session, 0x1234567890ABCDEFull), session.port);
  // A second of a race's stream from the host (30 messages a second to every player).
  std::vector<uint8_t> message(528, 0x5A);
  std::vector<RawPeer::Heard> heard, heardFlooded;
  for (int n = 0; n < 30; ++n) {
    ASSERT_EQ(host->Send(hostId, 0, 0, message.data(), static_cast<DWORD>(message.size())), DP_OK);
    for (const RawPeer::Heard& h : victim.Listen(33)) heard.push_back(h);
    for (const RawPeer::Heard& h : flooded.Listen(0)) heardFlooded.push_back(h);
  }
  const double ratio = static_cast<double>(victim.bytesReceived + flooded.bytesReceived) /
                       static_cast<double>(victim.bytesSent + flooded.bytesSent);
  std::printf("forged joins: %zu bytes sent, %zu bytes back (x%.2f)\n", victim.bytesSent + flooded.bytesSent,
              victim.bytesReceived + flooded.bytesReceived, ratio);
  EXPECT_LE(victim.bytesReceived, victim.bytesSent);
  EXPECT_LE(flooded.bytesReceived, flooded.bytesSent);
  for (const auto* list : {&heard, &heardFlooded})
    for (const RawPeer::Heard& h : *list) EXPECT_EQ(h.kind, WireKind::Challenge) << static_cast<int>(h.kind);
  EXPECT_FALSE(heard.empty()) << "the address that asked is challenged";
  // The guest was not disturbed: it heard the stream.
  int messages = 0;
  for (;;) {
    Received r = Take(guest);
    if (r.result != DP_OK) break;
    if (r.from == hostId && ++messages == 30) break;
  }
  EXPECT_EQ(messages, 30);
  guest->Release();
  host->Release();
}

// The token binds the address and port it was given to: echoed from another port, or from the
// right one when it has expired, it is challenged again; echoed right, the join is accepted.
TEST(SessionServiceTest, AJoinTokenWorksOnlyFromTheAddressItWasGivenTo) {
  LoopbackNetwork network;
  IDirectPlay3A* host = Connected();
  DPSESSIONDESC2 desc = Description("DUNEX");
  ASSERT_EQ(host->Open(&desc, DPOPEN_CREATE), DP_OK);
  DPID hostId = 0;
  ASSERT_EQ(host->CreatePlayer(&hostId, nullptr, nullptr, nullptr, 0, 0), DP_OK);
  RawPeer asker, other;
  const WireSessionInfo session = asker.FindSession(network.port);
  asker.Send(asker.Join(session), session.port);
  const RawPeer::Heard challenge = asker.Await(WireKind::Challenge);
  ASSERT_EQ(challenge.kind, WireKind::Challenge);
  ASSERT_NE(challenge.token, 0u);
  other.Send(other.Join(session, challenge.token), session.port);
  EXPECT_EQ(other.Await(WireKind::Challenge).kind, WireKind::Challenge);
  for (const RawPeer::Heard& h : other.Listen(100)) EXPECT_NE(h.kind, WireKind::Accept);
  asker.Send(asker.Join(session, challenge.token), session.port);
  EXPECT_EQ(asker.Await(WireKind::Accept).kind, WireKind::Accept);
  host->Release();
}

// Machines that join and take no player neither fill the session nor stay in it: three of them
// keeping themselves heard do not keep a real guest out, and are dropped after a while.
TEST(SessionServiceTest, PeersWithoutAPlayerDoNotKeepAGuestOut) {
  LoopbackNetwork network(600);  // a peer has as long to take a player as the silence it may keep
  IDirectPlay3A* host = Connected();
  DPSESSIONDESC2 desc = Description("DUNEX");
  ASSERT_EQ(host->Open(&desc, DPOPEN_CREATE), DP_OK);
  DPID hostId = 0, guestId = 0;
  ASSERT_EQ(host->CreatePlayer(&hostId, nullptr, nullptr, nullptr, 0, 0), DP_OK);
  RawPeer idlers[3];
  WireSessionInfo session;
  for (RawPeer& idler : idlers) {
    session = idler.FindSession(network.port);
    idler.Send(idler.Join(session), session.port);
    const RawPeer::Heard challenge = idler.Await(WireKind::Challenge);
    idler.Send(idler.Join(session, challenge.token), session.port);
    ASSERT_EQ(idler.Await(WireKind::Accept).kind, WireKind::Accept);
  }
  WirePacket alive;
  alive.header.kind = WireKind::Alive;
  alive.header.session = session.instance;
  for (RawPeer& idler : idlers) idler.Send(alive, session.port);

  IDirectPlay3A* guest = Connected();
  std::vector<DPSESSIONDESC2> found = Sessions(guest);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].dwCurrentPlayers, 1u);
  DPSESSIONDESC2 join = Description(nullptr);
  join.guidInstance = found[0].guidInstance;
  ASSERT_EQ(guest->Open(&join, DPOPEN_JOIN), DP_OK);
  ASSERT_EQ(guest->CreatePlayer(&guestId, nullptr, nullptr, nullptr, 0, 0), DP_OK);

  // The idlers keep sending but never take a player: the host drops them, and the guest stays.
  for (int n = 0; n < 10; ++n) {
    for (RawPeer& idler : idlers) {
      idler.Send(alive, session.port);
      idler.Listen(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  for (RawPeer& idler : idlers) {
    idler.Send(alive, session.port);
    idler.Listen(0);
  }
  // What was on its way when the host dropped them is read; after that nothing comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  for (RawPeer& idler : idlers) idler.Listen(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // longer than the host's keep-alive beat
  for (RawPeer& idler : idlers) {
    const size_t before = idler.bytesReceived;
    idler.Listen(0);
    EXPECT_EQ(idler.bytesReceived, before) << "a dropped peer hears nothing more";
  }
  DWORD flags = 0;
  EXPECT_EQ(host->GetPlayerFlags(guestId, &flags), DP_OK);
  guest->Release();
  host->Release();
}

TEST(SessionServiceTest, CallsOutOfOrderFailCleanly) {
  void* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay3A, &object), DP_OK);
  auto* dp = static_cast<IDirectPlay3A*>(object);
  DPSESSIONDESC2 d = Description("X");
  EXPECT_EQ(dp->Open(&d, DPOPEN_CREATE), DPERR_UNINITIALIZED);
  EXPECT_EQ(dp->EnumSessions(&d, 0, [](const DPSESSIONDESC2*, DWORD*, DWORD, void*) -> BOOL { return FALSE; },
                             nullptr, 0),
            DPERR_UNINITIALIZED);
  uint8_t b[4];
  EXPECT_EQ(dp->Send(1, 0, 0, b, 4), DPERR_NOCONNECTION);
  EXPECT_EQ(dp->Close(), DPERR_NOCONNECTION);
  DPCOMPOUNDADDRESSELEMENT modem = {DPAID_ServiceProvider, sizeof(GUID), const_cast<GUID*>(&DPSPGUID_MODEM)};
  std::vector<uint8_t> address = BuildCompoundAddress(&modem, 1);
  EXPECT_EQ(dp->InitializeConnection(address.data(), 0), DPERR_UNAVAILABLE);
  EXPECT_EQ(dp->InitializeConnection(b, 0), DPERR_INVALIDPARAMS);
  dp->Release();
  EXPECT_NE(CoCreateInstance(IID_IDirectPlay3A, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay3A, &object), DP_OK);
  EXPECT_EQ(object, nullptr);
}
}  // namespace
