// The game's network layer: the series settings in the session description, the bytes of every
// message, the host's slot grants in join order, its decisions on the field, the start and the end,
// the checks of received messages, and players that leave.
#include "game/shell/net_game.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"
#include "game/world/vehicle_records.h"
#include "host/drivers/headless/headless.h"
#include "port/input_mapping.h"
#include "tests/net/net_test_support.h"

namespace {

// The cases work in one of two ways: over a LoopbackNetwork, with HostSession and Peer machines
// exchanging real messages, or without a network, by handing encoded blocks straight to
// NetHandleMessage. The game keeps its state in globals, so SetUp has to reset each part that a
// case may have touched, or one case's slots and counters would show up in the next.
class NetGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HeadlessReset();
    ResetNetSessionsState();
    ResetNetGameState();
    ResetRaceLoopState();
    ResetVehicleState();
    ResetRaceProgressState();
    fixedKeys = FixedKeyState{};
  }
  // Runs after the body of the case, so its LoopbackNetwork and peers are already gone when the
  // sessions and the game's network state are reset.
  void TearDown() override {
    ResetNetSessionsState();
    ResetNetGameState();
  }

  // This process hosts through the game's own calls, as the create page does.
  void HostSession() {
    // The order matters. Connection 1 is a row of the provider list (TCP), the settings are packed
    // into a description that must be filled first, and both come before NetCreateGame opens the
    // session with it. The series globals must be set before this is called. A failed ASSERT
    // leaves only this helper, not the case that called it.
    NetStartup();
    NetListProviders(netProviderNames);
    ASSERT_EQ(NetOpenConnection(1), 1);
    NetFillSessionDesc();
    NetPackSessionSettings();
    ASSERT_EQ(NetCreateGame(), 1);
    ASSERT_EQ(NetCreateLocalPlayer("QEV"), 1);
    netGameActive = 1;
    netIsHost = 1;
  }

  // A bare machine of the session: joins this process's session and makes its player.
  struct Peer {
    // Owned by the peer and released in its destructor, so a Peer must not be copied: both copies
    // would release the same interface. It stays null until Join has made the object. Cases
    // declare their peers after the LoopbackNetwork, so the peers are released before the network
    // goes.
    IDirectPlay3A* dp = nullptr;
    DPID id = 0;
    ~Peer() {
      if (dp) dp->Release();
    }
  };
  // Works as another machine would: it looks for the application's session on the same connection,
  // opens it by the instance id found, makes a player, and then pumps the host until the host
  // knows that player.
  void Join(Peer& peer) {
    void* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay3A, &object), DP_OK);
    peer.dp = static_cast<IDirectPlay3A*>(object);
    ASSERT_EQ(peer.dp->InitializeConnection(ExNetGetConnection(1)->connection, 0), DP_OK);
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidApplication = kDunexApplication;
    GUID found{};
    ASSERT_EQ(peer.dp->EnumSessions(&d, 0,
                                    [](const DPSESSIONDESC2* s, DWORD*, DWORD flags, void* c) -> BOOL {
                                      // The enumeration calls once more with DPESC_TIMEDOUT when
                                      // its time is up, and then there is no description to read.
                                      // Returning false at that point ends the search; true would
                                      // make it wait for another round. The lambda captures
                                      // nothing because it serves as a plain callback, so the
                                      // result travels through the context pointer.
                                      if (!(flags & DPESC_TIMEDOUT)) *static_cast<GUID*>(c) = s->guidInstance;
                                      return !(flags & DPESC_TIMEDOUT);
                                    },
                                    &found, 0),
              DP_OK);
    d.guidInstance = found;
    ASSERT_EQ(peer.dp->Open(&d, DPOPEN_JOIN), DP_OK);
    ASSERT_EQ(peer.dp->CreatePlayer(&peer.id, nullptr, nullptr, nullptr, 0, 0), DP_OK);
    // The host's machine learns of the player (and its notice is read) before anyone talks.
    ASSERT_TRUE(WaitUntil([&] {
      DWORD f;
      NetReceiveMessages();
      // Only whether the id is known counts; the flags are thrown away.
      return netInterface->GetPlayerFlags(peer.id, &f) == DP_OK;
    }));
  }

  // Lets the host read what comes for a while.
  static void PumpFor(double seconds) {
    // The condition is never met, so the wait lasts its full time. This serves the cases where no
    // variable of the host changes and there is nothing else to wait for.
    WaitUntil([] {
      NetReceiveMessages();
      return false;
    }, seconds);
  }

  // Builds an encoded block. Each argument goes into the lowest byte of its own four-byte field,
  // so -3 travels as 253. The sender word stays 0, because the handler is given the sender's id
  // separately, by the network or by the test itself.
  static std::vector<uint8_t> Message(int32_t type, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t fromHost = 0) {
    NetMessage m{};
    m.type = type;
    m.fromHost = fromHost;
    m.args[0] = static_cast<uint8_t>(a);
    m.args[4] = static_cast<uint8_t>(b);
    m.args[8] = static_cast<uint8_t>(c);
    std::vector<uint8_t> bytes(kNetMessageBytes);
    EncodeNetMessage(m, bytes.data());
    return bytes;
  }

  // The host's messages a peer received, as (type, a, b), until `count` have come.
  static std::vector<std::array<int, 3>> Collect(Peer& peer, size_t count) {
    // Takes messages out of the peer's queue, so a later call sees only what came since. The list
    // can be longer than `count`, as the inner loop empties the queue before the count is looked
    // at, and shorter when the wait runs out; in both cases the comparison in the test fails.
    std::vector<std::array<int, 3>> got;
    WaitUntil([&] {
      DPID from = 0, to = 0;
      uint8_t b[kNetMessageBytes + 8];
      // Receive takes the room in the buffer from `n` and puts the message's length there, so it
      // must be set again before the next call. Otherwise a short message would leave too little
      // room for the one after it.
      DWORD n = sizeof b;
      while (peer.dp->Receive(&from, &to, 0, b, &n) == DP_OK) {
        NetMessage m;
        // What the host sent; the other guests' requests to everybody come too.
        if (from == netLocalPlayer->id && DecodeNetMessage(b, n, &m)) got.push_back({m.type, NetArgA(m), NetArgB(m)});
        n = sizeof b;
      }
      return got.size() >= count;
    });
    return got;
  }
};

// The first two words are the race count and the bonus gates. The third is laps * 256 + the first
// track, and the fourth holds the other four tracks in four bits each, the second track lowest.
// With 2 laps and tracks 5, 1, 9, 12, 3 that gives 0x205 and 0x3C91.
TEST_F(NetGameTest, SeriesSettingsPackIntoTheSessionDescriptionAndComeBack) {
  struct Case {
    int32_t races, bonus, laps, tracks[5];
    DWORD user1, user2, user3, user4;
  } cases[] = {
      {3, 0, 2, {5, 1, 9, 12, 3}, 3, 0, 0x205, 0x3C91},
      {1, 1, 3, {0, 0, 0, 0, 0}, 1, 1, 0x300, 0},
      {5, 1, 1, {15, 14, 13, 12, 11}, 5, 1, 0x10F, 0xBCDE},
  };
  LoopbackNetwork network;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.races * 100 + c.laps);
    netRaceCount = c.races;
    netBonusGates = c.bonus;
    netLapCount = c.laps;
    std::memcpy(netTracks, c.tracks, sizeof netTracks);
    HostSession();
    EXPECT_EQ(netSessionDesc.dwUser1, c.user1);
    EXPECT_EQ(netSessionDesc.dwUser2, c.user2);
    EXPECT_EQ(netSessionDesc.dwUser3, c.user3);
    EXPECT_EQ(netSessionDesc.dwUser4, c.user4);
    EXPECT_EQ(netSessionDesc.dwFlags, 0x44u);
    EXPECT_EQ(netSessionDesc.dwMaxPlayers, 4u);
    // Cleared so that the values checked next can only have come out of the session's description.
    netRaceCount = netBonusGates = netLapCount = 0;
    std::memset(netTracks, 0, sizeof netTracks);
    ASSERT_EQ(NetReadSessionSettings(), 1);
    EXPECT_EQ(netRaceCount, c.races);
    EXPECT_EQ(netBonusGates, c.bonus);
    EXPECT_EQ(netLapCount, c.laps);
    EXPECT_EQ(std::vector<int32_t>(netTracks, netTracks + 5), std::vector<int32_t>(c.tracks, c.tracks + 5));
    NetShutdown();
  }
}

// The lap count sits above the low byte of dwUser3: 0x005 means 0 laps, 0x400 means 4, and
// 0xFFFFFF05 means -1 when taken as signed. The race counts 1, 3 and 5 pass in the test before
// this one; 2 does not.
TEST_F(NetGameTest, SettingsOutOfRangeAreNotTakenFromTheHost) {
  struct Case {
    const char* what;
    DWORD user1, user3;
  } cases[] = {{"two races", 2, 0x200}, {"no laps", 3, 0x005}, {"four laps", 3, 0x400},
               {"negative laps", 3, 0xFFFFFF05u}, {"a huge series", 0x7FFFFFFF, 0x100}};
  LoopbackNetwork network;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NetStartup();
    NetListProviders(netProviderNames);
    ASSERT_EQ(NetOpenConnection(1), 1);
    NetFillSessionDesc();
    // Written straight into the description, without NetPackSessionSettings, which would put the
    // game's own settings over them.
    netSessionDesc.dwUser1 = c.user1;
    netSessionDesc.dwUser3 = c.user3;
    ASSERT_EQ(NetCreateGame(), 1);
    // Marker values: a refused description must leave the settings already held as they were, not
    // half replaced.
    netRaceCount = 3;
    netLapCount = 2;
    EXPECT_EQ(NetReadSessionSettings(), 0);
    EXPECT_EQ(netRaceCount, 3);
    EXPECT_EQ(netLapCount, 2);
    NetShutdown();
  }
  EXPECT_EQ(NetReadSessionSettings(), 0) << "no session: nothing read";
}

TEST_F(NetGameTest, EachMessageTypeWritesItsFields) {
  // There is no session here. The test looks at netOutMessage, the one block that the send calls
  // fill in turn, so a local player made by hand is enough to supply the sender's id.
  netLocalPlayer = ExNetMakePlayerName("QEV", "Dunex Player");
  netLocalPlayer->id = 0x01020304;
  netIsHost = 1;
  struct Case {
    int32_t type;
    std::function<void()> send;
    int a, b, c, value;  // -1: not written by the type (the previous message's byte stays)
  };
  const uint8_t payload[kNetVehicleStateBytes] = {0x5A};
  // Types 103 and 116 carry a payload that begins at byte 20, so b shows its first byte (0x5A or
  // 0x21) and c its fifth, which is 0. The 9 that some calls take last shows up in none of the
  // fields checked.
  const Case cases[] = {
      {100, [] { NetSendSlotGrant(7, 2, 9); }, 7, 2, -1, -1},
      {101, [] { NetSendJoinRequest(11); }, 11, -1, -1, -1},
      {102, [] { NetSendSlotInfo(3, 0, 9); }, 3, 0, -1, -1},
      {103, [&] { NetSendVehicleState(payload, sizeof payload, 2); }, 2, 0x5A, 0, 0},
      {105, [] { NetSendLeave(3); }, 3, -1, -1, -1},
      {106, [] { NetSendJoinsClosed(); }, -1, -1, -1, -1},
      {107, [] { NetSendEndRace(77); }, -1, -1, -1, 77},
      {108, [] { NetSendPause(); }, -1, -1, -1, -1},
      {109, [] { NetSendResume(); }, -1, -1, -1, -1},
      {110, [] { NetSendHostRacing(); }, -1, -1, -1, -1},
      {111, [] { NetSendMessage111(); }, -1, -1, -1, -1},
      {112, [] { NetSendRejoin(4); }, 4, -1, -1, -1},
      {113, [] { NetSendRejoinGrant(4, 3, 9); }, 4, 3, -1, -1},
      {114, [] { NetSendStartRequest(); }, -1, -1, -1, -1},
      {115, [] { NetSendStartReply(1, 9); }, 1, -1, -1, -1},
      {116, [] {
         uint8_t block[kNetPositionsBytes] = {0x21};
         NetSendPositions(block, sizeof block, 0);
       }, 0, 0x21, 0, 0},
      {117, [] { NetSendPlayerTimes(12, 3, 1); }, 1, 12, 3, 0},
      {118, [] { NetSendQuitRace(); }, -1, -1, -1, -1},
      {119, [] { NetSendSlotAnnounce(5, 1, 9); }, 5, 1, -1, -1},
      {120, [] { NetSendCountdownDone(2); }, 2, -1, -1, -1},
      {121, [] { NetSendAllReady(); }, -1, -1, -1, -1},
  };
  // Fields a type does not write keep the previous message's bytes.
  std::memset(&netOutMessage, 0xEE, sizeof netOutMessage);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    uint8_t before[kNetMessageBytes];
    // Taken anew before each send, since the block carries over from case to case. Type 105 leaves
    // 3 in the first argument, for example, and type 106, which writes no argument, must still
    // show that 3.
    EncodeNetMessage(netOutMessage, before);
    c.send();
    uint8_t bytes[kNetMessageBytes];
    EncodeNetMessage(netOutMessage, bytes);
    // Puts the word together from single bytes, lowest first, so the check fixes the byte order of
    // the block and does not depend on the machine's own.
    auto word = [&](int at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24; };
    EXPECT_EQ(word(0), 0x01020304) << "sender: the local player";
    EXPECT_EQ(word(4), c.type);
    EXPECT_EQ(word(8), 1) << "fromHost";
    EXPECT_EQ(c.value >= 0 ? word(12) : word(12), c.value >= 0 ? c.value : (before[12] | before[13] << 8 | before[14] << 16 | before[15] << 24));
    const int at[3] = {16, 20, 24};
    const int want[3] = {c.a, c.b, c.c};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bytes[at[i]], want[i] >= 0 ? want[i] : before[at[i]]) << "byte at " << at[i];
    NetMessage back;
    ASSERT_TRUE(DecodeNetMessage(bytes, sizeof bytes, &back));
    EXPECT_EQ(back.type, c.type);
  }
  NetMessage m;
  // One byte longer than a block, to try both wrong lengths. Byte 4 is the low byte of the type;
  // 99 and 122 lie just outside the types from 100 to 121. Type 110 passes with everything else
  // zero, which shows that the two refusals after it are due to the length alone.
  uint8_t bytes[kNetMessageBytes + 1] = {};
  bytes[4] = 99;
  EXPECT_FALSE(DecodeNetMessage(bytes, kNetMessageBytes, &m)) << "type 99";
  bytes[4] = 122;
  EXPECT_FALSE(DecodeNetMessage(bytes, kNetMessageBytes, &m)) << "type 122";
  bytes[4] = 110;
  EXPECT_TRUE(DecodeNetMessage(bytes, kNetMessageBytes, &m));
  EXPECT_FALSE(DecodeNetMessage(bytes, kNetMessageBytes - 1, &m)) << "short";
  EXPECT_FALSE(DecodeNetMessage(bytes, kNetMessageBytes + 1, &m)) << "long";
}

TEST_F(NetGameTest, TheVehicleStateKeepsItsOffsets) {
  NetVehicleState s{};
  s.controlWord = 0x11223344;
  s.slotNumber = 2;
  s.momentum[2] = -5;
  s.speed = 0x1234;
  s.body.model = 7;
  s.body.position[0] = 0x10000;
  s.orientation[0] = 0x10000000;
  s.springLengths[3] = 99;
  s.frameTickCounter = 6;
  s.ticksElapsed = 3;
  s.lap = 2;
  s.distanceRun = 0x00ABCDEF;
  s.lapsDone = 1;
  uint8_t b[kNetVehicleStateBytes];
  EncodeNetVehicleState(s, b);
  // The top byte is widened to unsigned before the shift, so a negative value such as the momentum
  // of -5 comes back whole, with no shift into the sign bit of an int.
  auto word = [&](int at) {
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24);
  };
  struct Field {
    int offset;
    int32_t value;
  } fields[] = {{0, 0x11223344}, {4, 2}, {16, -5}, {48, 0x1234}, {140, 7}, {144, 0x10000}, {256, 0x10000000},
                {320, 99}, {324, 6}, {328, 3}, {336, 0x00ABCDEF}};
  for (const Field& f : fields) EXPECT_EQ(word(f.offset), f.value) << "offset " << f.offset;
  // The lap and the laps done take two bytes each, so they are read apart from the four-byte
  // fields.
  EXPECT_EQ(b[332] | b[333] << 8, 2);
  EXPECT_EQ(b[346] | b[347] << 8, 1);
  NetVehicleState back;
  DecodeNetVehicleState(b, &back);
  // Covers the whole structure, so a field that is missing from the table above must survive the
  // round trip as well.
  EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

TEST_F(NetGameTest, TheHostGrantsSlotsInJoinOrderAndTellsEveryGuest) {
  LoopbackNetwork network;
  HostSession();
  // The host's own vehicle has to be chosen before NetSetupRace, which takes it into
  // netHostVehicle and leaves slot 1 as the first one to grant.
  racerSlots[0].vehicleIndex = 9;
  saveRacerSlotsRequest = 1;
  NetSetupRace();
  raceState = 7;
  EXPECT_EQ(netHostVehicle, 9);
  EXPECT_EQ(netNextSlot, 1);
  netPlayerCount = 1;  // the host's own racer, as the set-up takes it

  Peer guests[3];
  const int vehicle[3] = {4, 5, 6};
  // A join while the field is closed is refused with the asker's vehicle, to everybody.
  Join(guests[0]);
  netAcceptingJoins = 0;
  std::vector<uint8_t> ask = Message(101, vehicle[0]);
  // Sent to id 0, which is everybody, as a guest does not address the host alone. The other guests
  // receive the request too, and Collect leaves it out by its sender.
  ASSERT_EQ(guests[0].dp->Send(guests[0].id, 0, 0, ask.data(), kNetMessageBytes), DP_OK);
  PumpFor(0.3);
  EXPECT_EQ((Collect(guests[0], 1)), (std::vector<std::array<int, 3>>{{105, 4, 0}}));
  netAcceptingJoins = 1;

  for (int g = 0; g < 3; ++g) {
    if (g > 0) Join(guests[g]);
    ask = Message(101, vehicle[g]);
    ASSERT_EQ(guests[g].dp->Send(guests[g].id, 0, 0, ask.data(), kNetMessageBytes), DP_OK);
    // Waiting for the count (the host plus g + 1 guests) before the next guest joins makes the
    // join order certain, and with it the slots expected below.
    ASSERT_TRUE(WaitUntil([&] {
      NetReceiveMessages();
      return netPlayerCount == g + 2;
    }));
    EXPECT_EQ(netSlotPlayers[g + 1], static_cast<int32_t>(guests[g].id));
    EXPECT_EQ(netSlotVehicles[g + 1], vehicle[g]);
    EXPECT_EQ(racerSlots[g + 1].vehicle, &linkedVehicles[g + 1]);
    EXPECT_TRUE(linkedVehicles[g + 1].controlWord & CONTROL_HELD);
  }
  EXPECT_EQ(netNextSlot, 4);
  using Got = std::vector<std::array<int, 3>>;
  // Each guest first hears 102 with the host's vehicle 9 in slot 0, then the guests' slots in
  // ascending order: 100 is its own grant, 119 that of another guest. The first guest hears of the
  // later ones as they join; the third hears of both earlier ones before its own grant.
  EXPECT_EQ(Collect(guests[0], 4), (Got{{102, 9, 0}, {100, 4, 1}, {119, 5, 2}, {119, 6, 3}}));
  EXPECT_EQ(Collect(guests[1], 4), (Got{{102, 9, 0}, {119, 4, 1}, {100, 5, 2}, {119, 6, 3}}));
  EXPECT_EQ(Collect(guests[2], 4), (Got{{102, 9, 0}, {119, 4, 1}, {119, 5, 2}, {100, 6, 3}}));

  // A guest asking again (its answer lost) hears the same answer and takes no second slot.
  ask = Message(101, vehicle[1]);
  ASSERT_EQ(guests[1].dp->Send(guests[1].id, 0, 0, ask.data(), kNetMessageBytes), DP_OK);
  PumpFor(0.3);
  // The same three messages as at its first request, the third guest not among them. The first
  // guest is told of slot 2 once more as well, so a repeated announcement has to be harmless to
  // it.
  EXPECT_EQ(Collect(guests[1], 3), (Got{{102, 9, 0}, {119, 4, 1}, {100, 5, 2}}));
  EXPECT_EQ(Collect(guests[0], 1), (Got{{119, 5, 2}}));
  EXPECT_EQ(netPlayerCount, 4);
}

TEST_F(NetGameTest, TheHostClosesTheFieldWhenTheWindowRunsOutOnANewEnterOrTenFramesAfterTheFourthRacer) {
  struct Case {
    const char* what;
    int32_t players;
    int32_t enterFrom;       // frame from which Enter is held (-1 never)
    bool enterHeldBefore;    // Enter held since before state 7
    int32_t expectedFrames;  // frames until the field closes
  } cases[] = {
      {"the window runs out", 2, -1, false, kNetJoinWindowFrames + 1},
      {"the host alone", 1, -1, false, kNetJoinWindowFrames + 1},
      {"Enter pressed", 2, 40, false, 41},
      {"Enter held from before, then again", 2, 100, true, 101},
      {"four racers in", 4, -1, false, kNetJoinCloseDelay},
  };
  // HostJoinWindow is called once per frame and frames count from 0, so Enter at frame 40 closes
  // the field on the 41st call. In the fourth case Enter is held through frame 49, let go, and
  // pressed anew at frame 100, which makes 101.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetNetGameState();
    netIsHost = 1;
    netGameActive = 1;
    NetSetupRace();
    raceState = 7;
    netPlayerCount = c.players;
    fixedKeys = FixedKeyState{};
    fixedKeys.enter = c.enterHeldBefore;
    int32_t frames = 0;
    // The cap turns a field that never closes into a wrong count instead of an endless loop.
    while (netAcceptingJoins && frames < 5000) {
      // Must be copied before the new state is set: only a change from up to down counts as a
      // press. With Enter held from the start both are 1 on the first frame, so nothing is
      // triggered.
      fixedKeys.previousEnter = fixedKeys.enter;
      fixedKeys.enter = (c.enterHeldBefore && frames < 50) || (c.enterFrom >= 0 && frames >= c.enterFrom);
      if (c.enterHeldBefore && frames == 50) fixedKeys.enter = 0;
      HostJoinWindow();
      ++frames;
    }
    EXPECT_EQ(frames, c.expectedFrames);
    if (c.players == 4) {
      EXPECT_EQ(netJoinCloseDelay, kNetJoinCloseDelay);
    }
  }
}

// The host counts guests, not reports. In the third case slot 1 reports three times, and the
// release comes only with report 5, when slots 2 and 3 have been heard. In the last case slot 3
// repeats itself and slot 1 never reports, so the barrier stays shut.
TEST_F(NetGameTest, TheStartBarrierOpensWhenEveryGuestHasReportedOnce) {
  struct Case {
    const char* what;
    int32_t guests;
    std::vector<int32_t> reports;  // slots whose players report, in order
    int32_t readyAfter;            // reports until the host sends the release (0 never)
  } cases[] = {
      {"one guest: its first report", 1, {1}, 1},
      {"three guests", 3, {1, 2, 3}, 3},
      {"a repeated report counts once", 3, {1, 1, 1, 2, 3}, 5},
      {"two of three", 3, {2, 3, 3}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetNetGameState();
    netIsHost = 1;
    netGameActive = 1;
    NetSetupRace();
    raceState = 7;
    netAcceptingJoins = 0;
    netPlayerCount = c.guests + 1;
    // Made-up player ids, one per slot; the report for slot s must come from 0x500 + s.
    for (int s = 1; s <= c.guests; ++s) netSlotPlayers[s] = 0x500 + s;
    int32_t readyAt = 0;
    for (size_t i = 0; i < c.reports.size(); ++i) {
      std::vector<uint8_t> m = Message(120, c.reports[i]);
      NetHandleMessage(0x500 + c.reports[i], m.data(), kNetMessageBytes);
      // Keeps the first report after which the barrier was open; later ones must not move it.
      if (netAllReady && !readyAt) readyAt = static_cast<int32_t>(i + 1);
    }
    EXPECT_EQ(readyAt, c.readyAfter);
    EXPECT_EQ(netBadMessages, 0);
  }
  // A report for a slot that is not the sender's is dropped.
  std::vector<uint8_t> m = Message(120, 2);
  // Uses the slots that the last case left behind: 0x501 holds slot 1 but speaks for slot 2. The
  // count was 0 until here, which also shows that a repeated report is not counted as bad.
  NetHandleMessage(0x501, m.data(), kNetMessageBytes);
  EXPECT_EQ(netBadMessages, 1);
}

TEST_F(NetGameTest, TheHostsMessagesEndTheRaceAndTheSeries) {
  netGameActive = 1;
  netRaceCount = 3;
  raceState = 7;
  const DPID host = 0x900;
  // Sent with fromHost set, this is how the guest learns which player is its host. The messages
  // after it carry no such mark and are judged by their sender: 0x900 is obeyed, 0x901 is not.
  std::vector<uint8_t> racing = Message(110, 0, 0, 0, 1);
  NetHandleMessage(static_cast<int32_t>(host), racing.data(), kNetMessageBytes);
  EXPECT_EQ(netHostRunning, 1);
  std::vector<uint8_t> end = Message(107);
  NetHandleMessage(0x901, end.data(), kNetMessageBytes);
  EXPECT_EQ(raceExitFadeTimer, 0) << "the end of a race comes from the host only";
  EXPECT_EQ(netBadMessages, 1);
  NetHandleMessage(static_cast<int32_t>(host), end.data(), kNetMessageBytes);
  EXPECT_EQ(raceExitFadeTimer, 50);
  std::vector<uint8_t> quit = Message(118);
  NetHandleMessage(static_cast<int32_t>(host), quit.data(), kNetMessageBytes);
  EXPECT_EQ(raceExitRequest, 1);
  EXPECT_EQ(raceState, 0);
  EXPECT_EQ(netLeaveRequest, 1);
  // One past the three races of the series.
  EXPECT_EQ(netRaceNumber, 4);
  // The series' tracks in order, then the end.
  netRaceNumber = 0;
  const int32_t tracks[3] = {5, 1, 9};
  std::memcpy(netTracks, tracks, sizeof tracks);
  for (int r = 0; r < 3; ++r) {
    // Set back each time, so that the 0 after the loop can only come from the fourth call, when no
    // track is left.
    raceState = 6;
    NextSeriesTrack();
    EXPECT_EQ(trackIndex, tracks[r]);
    EXPECT_EQ(raceState, 6);
  }
  NextSeriesTrack();
  EXPECT_EQ(raceState, 0);
}

// Each case makes one thing wrong in a message and puts it before a host or a guest that is in the
// middle of a race. The message must raise the count by exactly one and change nothing else that
// is checked: player count, own slot, pause, leave request and the vehicles in the slots.
TEST_F(NetGameTest, BadMessagesAreDroppedAndCounted) {
  const DPID host = 0x900, guest = 0x901, stranger = 0x902;
  struct Case {
    const char* what;
    bool asHost;
    DPID sender;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> shortBlock = Message(110, 0, 0, 0, 1);
  // Cut from a message that is valid in itself, so only the length can be the reason for the drop;
  // the long one is made the same way.
  shortBlock.resize(100);
  std::vector<uint8_t> longBlock = Message(110, 0, 0, 0, 1);
  longBlock.resize(600);
  NetVehicleState s{};
  s.lap = 40;
  uint8_t state[kNetVehicleStateBytes];
  EncodeNetVehicleState(s, state);
  std::vector<uint8_t> badLap = Message(103, 1);
  std::memcpy(badLap.data() + kNetPayloadOffset, state, sizeof state);
  const Case cases[] = {
      {"a truncated block", false, host, shortBlock},
      {"an oversized block", false, host, longBlock},
      {"type 99", false, host, Message(99)},
      {"type 122", false, host, Message(122)},
      {"a grant of vehicle 16", false, host, Message(100, 16, 1)},
      {"a grant of slot 4", false, host, Message(100, 3, 4)},
      {"a grant of slot -1", false, host, Message(100, 3, -1)},
      {"a grant of slot 0", false, host, Message(100, 3, 0)},
      {"slot info for slot 2", false, host, Message(102, 3, 2)},
      {"a grant from a stranger", false, stranger, Message(100, 3, 1, 0, 1)},
      {"a pause from a stranger", false, stranger, Message(108, 0, 0, 0, 1)},
      {"a state for our own slot", false, host, Message(103, 2)},
      {"a state for slot 5", false, host, Message(103, 5)},
      {"a lap out of range", false, host, badLap},
      {"a join request for vehicle -3", true, guest, Message(101, -3)},
      {"a state from a player not in that slot", true, stranger, Message(103, 1)},
      {"a leave for another's slot", true, stranger, Message(105, 1)},
      {"times for slot 9", true, guest, Message(117, 9)},
      {"a short system message", false, 0, std::vector<uint8_t>{5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetNetGameState();
    ResetVehicleState();
    netGameActive = 1;
    netIsHost = c.asHost;
    NetSetupRace();
    raceState = 7;
    // The guest sits in slot 2, which is why a state for slot 2 counts as one for its own vehicle;
    // the host is in slot 0.
    netLocalSlot = c.asHost ? 0 : 2;
    netSlotPlayers[1] = static_cast<int32_t>(guest);
    netPlayerCount = 2;
    if (!c.asHost) {
      // The guest knows its host and holds slot 2.
      std::vector<uint8_t> racing = Message(110, 0, 0, 0, 1), grant = Message(100, 3, 2, 0, 1);
      NetHandleMessage(static_cast<int32_t>(host), racing.data(), kNetMessageBytes);
      NetHandleMessage(static_cast<int32_t>(host), grant.data(), kNetMessageBytes);
      // Put back after the grant, because the check below expects exactly 2 on either side.
      netPlayerCount = 2;
    }
    netPaused = 0;
    Vehicle* held[kRacerSlotCount];
    for (int r = 0; r < kRacerSlotCount; ++r) held[r] = racerSlots[r].vehicle;
    // Compared as a difference, so only the message under test counts.
    const int32_t before = netBadMessages;
    NetHandleMessage(static_cast<int32_t>(c.sender), c.bytes.data(), static_cast<int32_t>(c.bytes.size()));
    EXPECT_EQ(netBadMessages, before + 1);
    EXPECT_EQ(netPlayerCount, 2);
    EXPECT_EQ(netLocalSlot, c.asHost ? 0 : 2);
    EXPECT_EQ(netPaused, 0);
    EXPECT_EQ(netLeaveRequest, 0);
    for (int r = 0; r < kRacerSlotCount; ++r) EXPECT_EQ(racerSlots[r].vehicle, held[r]);
  }
}

// A guest's vehicle state becomes the host's copy of its vehicle only when every value lies where
// a vehicle of the game can be; one out of range drops the whole state, counted, and the terminal
// hears of the player once.
TEST_F(NetGameTest, AVehicleStateOutOfRangeIsDroppedAndSaidOnce) {
  const DPID guest = 0x901;
  // 0x40000000 / 4096 is 262144 whole units. The limit itself is already outside on both sides:
  // reach - 1 passes, while reach and -reach do not.
  constexpr int32_t reach = 0x40000000;  // the terrain grid's reach in 20.12
  struct Case {
    const char* what;
    std::function<void(NetVehicleState&)> change;
    bool applied;
  };
  // Every case changes a state that is valid as a whole, so only the change can decide. In the
  // body matrix and the momentum direction 4096 stands for 1.0, in the orientation 1 << 28 does;
  // the limit passes and one more does not. CONTROL_COMPUTER passes only together with
  // CONTROL_FINISHED.
  const Case cases[] = {
      {"a state in range", [](NetVehicleState&) {}, true},
      {"positions just inside the grid",
       [](NetVehicleState& s) {
         s.body.position[0] = reach - 1, s.body.position[1] = -(reach - 1), s.body.position[2] = reach - 1;
       },
       true},
      {"a finished vehicle driven by the computer",
       [](NetVehicleState& s) { s.controlWord |= CONTROL_FINISHED | CONTROL_COMPUTER; }, true},
      {"a full turn of the matrices",
       [](NetVehicleState& s) { s.orientation[4] = -(1 << 28), s.body.matrix[8] = -4096; }, true},
      {"x at the grid's edge", [](NetVehicleState& s) { s.body.position[0] = reach; }, false},
      {"a far z", [](NetVehicleState& s) { s.body.position[2] = INT32_MIN; }, false},
      {"a far height", [](NetVehicleState& s) { s.body.position[1] = -reach; }, false},
      {"the computer driver on a racing vehicle", [](NetVehicleState& s) { s.controlWord |= CONTROL_COMPUTER; }, false},
      {"the computer's boost", [](NetVehicleState& s) { s.controlWord |= CONTROL_BOOST; }, false},
      {"a bit no vehicle carries", [](NetVehicleState& s) { s.controlWord |= 0x10; }, false},
      {"a momentum past any speed", [](NetVehicleState& s) { s.momentum[1] = 1 << 29; }, false},
      {"a velocity past any speed", [](NetVehicleState& s) { s.velocity[0] = -(1 << 26); }, false},
      {"a negative speed", [](NetVehicleState& s) { s.speed = -1; }, false},
      {"a momentum direction longer than 1.0", [](NetVehicleState& s) { s.lastMomentum[2] = 4097; }, false},
      {"a negative momentum length", [](NetVehicleState& s) { s.lastMomentumLength = -5; }, false},
      {"an orientation element past 1.0", [](NetVehicleState& s) { s.orientation[0] = (1 << 28) + 1; }, false},
      {"a body matrix element past 1.0", [](NetVehicleState& s) { s.body.matrix[3] = -4097; }, false},
      {"a far ground height under a wheel", [](NetVehicleState& s) { s.springLengths[2] = INT32_MAX; }, false},
      {"a spring past the grid", [](NetVehicleState& s) { s.springValues[0] = INT32_MIN; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetNetGameState();
    ResetVehicleState();
    netGameActive = 1;
    netIsHost = 1;
    NetSetupRace();
    raceState = 7;
    netSlotPlayers[1] = static_cast<int32_t>(guest);
    // Puts a copy of vehicle 3 into linkedVehicles[1], the record that a state for slot 1 is
    // written to.
    NetTakeRacerSlot(3, 1);
    NetVehicleState s{};
    s.controlWord = CONTROL_ACCELERATE | CONTROL_CROSSED_START;
    s.body.position[0] = 0x123000;
    s.momentum[2] = 0x40000;
    s.velocity[2] = 0x10000;
    s.speed = 0x10000;
    s.lastMomentum[2] = 4096;
    s.lastMomentumLength = 0x40000;
    s.orientation[0] = s.orientation[4] = s.orientation[8] = 1 << 28;
    s.body.matrix[0] = s.body.matrix[4] = s.body.matrix[8] = 4096;
    c.change(s);
    std::vector<uint8_t> bytes = Message(103, 1);
    EncodeNetVehicleState(s, bytes.data() + kNetPayloadOffset);
    const Vehicle before = linkedVehicles[1];
    ::testing::internal::CaptureStderr();
    // The same state three times: each one is counted, but the terminal must mention the player
    // only once.
    for (int n = 0; n < 3; ++n) NetHandleMessage(static_cast<int32_t>(guest), bytes.data(), kNetMessageBytes);
    const std::string said = ::testing::internal::GetCapturedStderr();
    if (c.applied) {
      EXPECT_EQ(netBadMessages, 0);
      EXPECT_EQ(netStatesApplied, 3);
      EXPECT_EQ(linkedVehicles[1].controlWord, s.controlWord);
      EXPECT_EQ(linkedVehicles[1].body.position[2], s.body.position[2]);
      EXPECT_EQ(said, "");
    } else {
      EXPECT_EQ(netBadMessages, 3);
      EXPECT_EQ(netStatesApplied, 0);
      const Vehicle& v = linkedVehicles[1];
      EXPECT_EQ(v.controlWord, before.controlWord) << "nothing of the state taken";
      EXPECT_EQ(v.body.position[0], before.body.position[0]);
      EXPECT_EQ(v.momentum[2], before.momentum[2]);
      EXPECT_EQ(v.speed, before.speed);
      // Said once for the three states, naming the player.
      EXPECT_NE(said.find("network player 2305 (racer slot 1)"), std::string::npos) << said;
      // The first and the last `dunex:` lie at the same place, so there is just one line. The 2305
      // in it is the guest's id 0x901 in decimal.
      EXPECT_EQ(said.find("dunex:"), said.rfind("dunex:")) << said;
    }
  }
}

// Vehicles run from 0 to 15 and slots from 0 to 3; anything outside is refused and leaves every
// slot empty.
TEST_F(NetGameTest, TakingARacerSlotCopiesTheVehicleAndHoldsIt) {
  struct Case {
    int32_t vehicle, slot;
    bool taken;
  } cases[] = {{16, 1, false}, {-1, 1, false}, {3, 4, false}, {3, -1, false}, {5, 2, true}, {0, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vehicle * 10 + c.slot);
    ResetVehicleState();
    // Gives each vehicle a mass of its own, so that 1005 in slot 2 proves that vehicle 5 was
    // copied and not a neighbour.
    for (int v = 0; v < kVehicleCount; ++v) vehicles[v].baseMass = 1000 + v;
    NetTakeRacerSlot(c.vehicle, c.slot);
    for (int s = 0; s < kRacerSlotCount; ++s) {
      const bool here = c.taken && s == c.slot;
      ASSERT_EQ(racerSlots[s].vehicle != nullptr, here);
      if (!here) continue;
      EXPECT_EQ(racerSlots[s].vehicleIndex, c.vehicle);
      EXPECT_EQ(racerSlots[s].vehicle, &linkedVehicles[s]);
      EXPECT_EQ(linkedVehicles[s].mass, 1000 + c.vehicle);
      EXPECT_EQ(linkedVehicles[s].slotNumber, s);
      // The effects must be the slot's own record, not whatever the copied vehicle pointed to, or
      // two racers could share one.
      EXPECT_EQ(linkedVehicles[s].effects, &linkedEffectRecords[s]);
      EXPECT_TRUE(linkedVehicles[s].controlWord & CONTROL_HELD);
    }
  }
}

TEST_F(NetGameTest, ProviderAndSessionRows) {
  NetStartup();
  NetListProviders(netProviderNames);
  // The index of the last row, not the number of rows: two providers give 1.
  EXPECT_EQ(netProviderLast, 1);
  EXPECT_STREQ(netProviderNames[0], "IPX");
  EXPECT_STREQ(netProviderNames[1], "TCP");
  EXPECT_STREQ(netGameName, "DUNEX");
  // Nine sessions, one with a long name, one with bytes the page font has no glyph for.
  const char* names[9] = {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN", "race\x01\xff!", "C", "D", "E", "F", "G", "H", "I"};
  // Points at the link that is to be filled next, first the list's head and then each session's
  // `next`. That keeps the names in order, and calloc leaves the last link null, which ends the
  // list.
  ExNetSession** tail = &netSessions;
  for (const char* n : names) {
    auto* s = static_cast<ExNetSession*>(std::calloc(1, sizeof(ExNetSession)));
    s->name = static_cast<char*>(std::malloc(std::strlen(n) + 1));
    std::strcpy(s->name, n);
    *tail = s;
    tail = &s->next;
  }
  NetListSessions(netSessionNames);
  // Only eight rows are filled, so the ninth session, I, is left out.
  EXPECT_EQ(netSessionCount, 8);
  // A row holds 31 characters and the closing zero, so the 40 letters are cut after the second E.
  // The row below shows small letters turned into capitals, and each byte without a glyph replaced
  // by one blank.
  EXPECT_EQ(std::string(netSessionNames[0]), "ABCDEFGHIJKLMNOPQRSTUVWXYZABCDE");
  EXPECT_EQ(netSessionNames[0][31], 0);
  EXPECT_EQ(std::string(netSessionNames[1]), "RACE  !");
  EXPECT_EQ(std::string(netSessionNames[7]), "H");
}

TEST_F(NetGameTest, AGuestThatLeavesMidRaceLeavesTheRaceToTheOthers) {
  LoopbackNetwork network;
  HostSession();
  racerSlots[0].vehicleIndex = 2;
  NetSetupRace();
  raceState = 7;
  netPlayerCount = 1;
  Peer guests[2];
  for (int g = 0; g < 2; ++g) {
    Join(guests[g]);
    std::vector<uint8_t> ask = Message(101, 4 + g);
    ASSERT_EQ(guests[g].dp->Send(guests[g].id, 0, 0, ask.data(), kNetMessageBytes), DP_OK);
    ASSERT_TRUE(WaitUntil([&] {
      NetReceiveMessages();
      return netPlayerCount == g + 2;
    }));
  }
  netAcceptingJoins = 0;
  ASSERT_EQ(guests[0].dp->Close(), DP_OK);
  ASSERT_TRUE(WaitUntil([&] {
    NetReceiveMessages();
    return netPlayerCount == 2;
  }));
  // Only the player is gone from the slot: -1 marks that, while the vehicle stays in the race and
  // its control word goes over to the computer.
  EXPECT_EQ(netSlotPlayers[1], -1);
  EXPECT_TRUE(racerSlots[1].vehicle->controlWord & CONTROL_COMPUTER) << "the computer drives the racer that left";
  EXPECT_EQ(netLeaveRequest, 0) << "the race goes on";
  EXPECT_EQ(raceState, 7);
  // The other guest's reports still open the barrier.
  std::vector<uint8_t> done = Message(120, 2);
  ASSERT_EQ(guests[1].dp->Send(guests[1].id, 0, 0, done.data(), kNetMessageBytes), DP_OK);
  ASSERT_TRUE(WaitUntil([&] {
    NetReceiveMessages();
    return netAllReady == 1;
  }));
}

TEST_F(NetGameTest, AGuestWhoseHostVanishesLeavesWithAClearMessage) {
  LoopbackNetwork network(400);
  // The host is a bare machine here; this process is the guest, through the join page's calls.
  void* object = nullptr;
  NetStartup();
  NetListProviders(netProviderNames);
  ASSERT_EQ(CoCreateInstance(CLSID_DirectPlay, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay3A, &object), DP_OK);
  auto* host = static_cast<IDirectPlay3A*>(object);
  ASSERT_EQ(host->InitializeConnection(ExNetGetConnection(1)->connection, 0), DP_OK);
  DPSESSIONDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = 0x44;
  d.guidApplication = kDunexApplication;
  d.dwMaxPlayers = 4;
  d.lpszSessionNameA = const_cast<char*>("REMOTE");
  d.dwUser1 = 1;
  // One lap and first track 2, by the packing tested above; the guest must read both back after
  // joining.
  d.dwUser3 = 0x102;
  ASSERT_EQ(host->Open(&d, DPOPEN_CREATE), DP_OK);
  DPID hostId = 0;
  ASSERT_EQ(host->CreatePlayer(&hostId, nullptr, nullptr, nullptr, 0, 0), DP_OK);

  ASSERT_EQ(NetOpenConnection(1), 1);
  NetFillSessionDesc();
  NetFindSessions(0);
  // Turns the sessions found into rows; NetJoinGame then takes the row's number, so 0 is the only
  // session there is.
  NetListSessions(netSessionNames);
  ASSERT_EQ(netSessionCount, 1);
  EXPECT_STREQ(netSessionNames[0], "REMOTE");
  ASSERT_EQ(NetJoinGame(0), 1);
  ASSERT_EQ(NetCreateLocalPlayer("TURQ"), 1);
  ASSERT_EQ(NetReadSessionSettings(), 1);
  EXPECT_EQ(netLapCount, 1);
  EXPECT_EQ(netTracks[0], 2);
  netGameActive = 1;
  raceState = 7;
  std::vector<uint8_t> racing = Message(110, 0, 0, 0, 1);
  // The guest must have heard this from its host first, so that it knows whose loss ends its game.
  ASSERT_EQ(host->Send(hostId, 0, 0, racing.data(), kNetMessageBytes), DP_OK);
  ASSERT_TRUE(WaitUntil([&] {
    NetReceiveMessages();
    return netHostRunning == 1;
  }));
  // The host neither closes its session nor releases its interface here, so the guest has to
  // notice the loss by itself.
  ASSERT_TRUE(HostDplaySilence(host));
  ASSERT_TRUE(WaitUntil([&] {
    NetReceiveMessages();
    return netLeaveRequest == 1;
  }));
  EXPECT_EQ(netHostLost, 1);
  EXPECT_EQ(raceState, 0);
  // Must stop the test when no box was shown, since the next line reads the last one.
  ASSERT_FALSE(HeadlessMessageBoxes().empty());
  EXPECT_EQ(HeadlessMessageBoxes().back().text, "The host has left the network game.");
  // Held in a plain pointer and not in a Peer, so it has to be released by hand.
  host->Release();
}
}  // namespace
