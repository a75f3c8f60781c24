// The platform library's session wrapper: its flags, its records and lists, and its life cycle,
// against the host's session service on loopback.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/drivers/headless/headless.h"
#include "platform/net_sessions.h"
#include "tests/net/net_test_support.h"

namespace {

// Drives the session wrapper through its calls and checks both their results and the globals they
// share, such as netState, netSessionDesc and the receive buffer. The calls build on one another:
// create the interface, list the connections, initialise one, host a session, then create a
// player, while netState goes from 1 to 2 to 3. In the last test a bare service object plays the
// guest, and messages cross in both directions.
TEST(NetSessionsTest, EnumerationAndReceiveFlags) {
  struct Case {
    int32_t async;
    uint32_t flags, expected;
  } cases[] = {{1, 0, 0x91}, {0, 0, 0x1}, {0, 4, 0x4}, {1, 4, 0x94}};
  // A flags value of 0 becomes 1, and a non-zero async adds 0x90: (1, 0) gives 0x91, while (1, 4)
  // gives 0x94 without the 1.
  for (const Case& c : cases) EXPECT_EQ(ExNetEnumSessionsFlags(c.async, c.flags), c.expected) << c.async << " " << c.flags;
  // An id of 0 sets no filter on that side. A sender adds 4 and a receiver adds 2, so (5, 7) gives
  // 6.
  struct Filter {
    DPID from, to;
    uint32_t expected;
  } filters[] = {{0, 0, 0}, {5, 0, 4}, {0, 7, 2}, {5, 7, 6}};
  for (const Filter& f : filters) EXPECT_EQ(ExNetReceiveFlags(f.from, f.to), f.expected) << f.from << " " << f.to;
}

TEST(NetSessionsTest, NothingOpenNothingFound) {
  ResetNetSessionsState();
  EXPECT_EQ(ExNetClose(), 1) << "no interface: nothing to do";
  EXPECT_EQ(ExNetGetSession(0), nullptr);
  EXPECT_EQ(ExNetJoinSession(nullptr), 0);
  EXPECT_EQ(ExNetReceive(0, 0), -1);
  EXPECT_EQ(ExNetSend(1, "x", 1, 0, 0), 0);
  ASSERT_EQ(ExNetCreate(), 1);
  EXPECT_EQ(netState, 1);
  ASSERT_EQ(ExNetEnumConnections(), 1);
  ASSERT_EQ(netConnectionCount, 3);
  const char* prefixes[3] = {"IPX", "Int", "Mod"};
  for (int i = 0; i < 3; ++i) {
    ExNetConnection* c = ExNetGetConnection(i);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::string(c->name->lpszShortNameA).substr(0, 3), prefixes[i]);
    EXPECT_GT(c->connectionSize, 0u);
  }
  EXPECT_EQ(ExNetGetConnection(3), nullptr);
  EXPECT_EQ(ExNetGetConnection(-1), nullptr);
  EXPECT_EQ(ExNetInitConnection(ExNetGetConnection(2)), 0) << "no modem here";
  EXPECT_EQ(ExNetReceive(0, 0), -1);
  EXPECT_EQ(ExNetClose(), 1);
  EXPECT_EQ(netInterface, nullptr);
  EXPECT_EQ(netConnectionCount, 0);
  // So netState alone cannot tell whether an interface is open; netInterface can.
  EXPECT_EQ(netState, 1) << "closing leaves the state as it was";
}

TEST(NetSessionsTest, ThePlatformCannotMakeTheObjectSoTheProgramEnds) {
  HeadlessReset();
  HeadlessCatchExit();
  ResetNetSessionsState();
  // Exits are made catchable before this failure is set up, because ExNetCreate returns no error
  // here: it leaves by throwing HeadlessExit.
  HeadlessFailCall("CoCreateInstance");
  bool ended = false;
  try {
    ExNetCreate();
  } catch (const HeadlessExit&) {
    ended = true;
  }
  EXPECT_TRUE(ended);
  HeadlessCatchExit(false);
  HostClearFailures();
}

// The session of this test: host in this process, through the wrapper; the guest a bare object.
TEST(NetSessionsTest, HostASessionAndReceiveAGuestsMessages) {
  LoopbackNetwork network;
  ResetNetSessionsState();
  ASSERT_EQ(ExNetCreate(), 1);
  ASSERT_EQ(ExNetEnumConnections(), 1);
  ASSERT_EQ(ExNetInitConnection(ExNetGetConnection(1)), 1);
  EXPECT_EQ(netState, 2);
  netSessionDesc.dwSize = sizeof netSessionDesc;
  netSessionDesc.guidApplication = kTestApplication;
  netSessionDesc.dwMaxPlayers = 4;
  ASSERT_EQ(ExNetHostSession("DUNEX"), 1);
  EXPECT_EQ(netState, 3);
  EXPECT_STREQ(netSessionDesc.lpszSessionNameA, "DUNEX");
  ExNetPlayer* local = ExNetMakePlayerName("QEV", "Dunex Player");
  ASSERT_NE(local, nullptr);
  ASSERT_EQ(ExNetCreatePlayer(local), 1);
  EXPECT_NE(local->id, 0u);

  // A second wrapper cannot live in this process (its state is global), so the guest is a bare
  // object of the service.
  void* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay3A, &object), DP_OK);
  auto* guest = static_cast<IDirectPlay3A*>(object);
  ASSERT_EQ(guest->InitializeConnection(ExNetGetConnection(1)->connection, 0), DP_OK);
  // The callback captures nothing, so it converts to a plain function pointer; what it finds
  // travels through the context pointer instead.
  struct Found {
    GUID instance{};
    int count = 0;
  } found;
  DPSESSIONDESC2 d{};
  d.dwSize = sizeof d;
  d.guidApplication = kTestApplication;
  ASSERT_EQ(guest->EnumSessions(&d, 0,
                                [](const DPSESSIONDESC2* s, DWORD*, DWORD flags, void* c) -> BOOL {
                                  // The timeout call marks the end of the search and is no
                                  // session, so it is handled before s is read.
                                  if (flags & DPESC_TIMEDOUT) return FALSE;
                                  static_cast<Found*>(c)->instance = s->guidInstance;
                                  static_cast<Found*>(c)->count += 1;
                                  return TRUE;
                                },
                                &found, DPENUMSESSIONS_AVAILABLE),
            DP_OK);
  ASSERT_EQ(found.count, 1);
  d.guidInstance = found.instance;
  ASSERT_EQ(guest->Open(&d, DPOPEN_JOIN), DP_OK);
  DPID guestId = 0;
  ASSERT_EQ(guest->CreatePlayer(&guestId, nullptr, nullptr, nullptr, 0, 0), DP_OK);

  uint8_t block[528];
  for (int i = 0; i < 528; ++i) block[i] = static_cast<uint8_t>(i);
  ASSERT_EQ(guest->Send(guestId, 0, 0, block, sizeof block), DP_OK);
  int32_t sender = -1;
  ASSERT_TRUE(WaitUntil([&] {
    // Each poll takes at most one message: -1 means none is waiting yet, and 0 is the sender of
    // system notices.
    sender = ExNetReceive(0, 0);
    // The host's own notice of the guest's player comes first.
    return sender != -1 && sender != 0;
  }));
  EXPECT_EQ(static_cast<DPID>(sender), guestId);
  EXPECT_EQ(netReceiveLength, 528);
  EXPECT_EQ(std::memcmp(netReceiveBuffer, block, sizeof block), 0);
  EXPECT_EQ(ExNetReceive(0, 0), -1);
  EXPECT_EQ(netReceiveLength, 0);

  // The host's send reaches the guest.
  ASSERT_EQ(ExNetSend(local->id, block, 528, 0, 0), 1);
  EXPECT_FALSE(WaitUntil([&] {
    // With this flag f is an input that names the wanted sender. No player has id 0, so the host's
    // message stays queued for the next wait.
    DPID f = 0, t = 0;
    uint8_t b[600];
    DWORD n = sizeof b;
    return guest->Receive(&f, &t, DPRECEIVE_FROMPLAYER, b, &(n)) == DP_OK && n == 528;
  }, 0.3)) << "the from-player filter with from 0 takes nothing";
  ASSERT_TRUE(WaitUntil([&] {
    DPID f = local->id, t = 0;
    uint8_t b[600];
    // n carries the buffer's capacity in and the message's size out, so each poll sets it afresh.
    DWORD n = sizeof b;
    return guest->Receive(&f, &t, DPRECEIVE_FROMPLAYER, b, &n) == DP_OK && n == 528;
  }));

  // The open session is found among the listed ones only after a listing.
  EXPECT_EQ(ExNetFindOpenSession(), nullptr);
  EXPECT_EQ(ExNetCloseSession(), 1);
  EXPECT_EQ(netState, 2);
  // The guest and the wrapper's interface both have to go before the live-object count can reach
  // 0. The player record is freed separately.
  guest->Release();
  EXPECT_EQ(ExNetClose(), 1);
  ExNetFreePlayer(local);
  EXPECT_EQ(HostDplayLiveObjects(), 0);
}
}  // namespace
