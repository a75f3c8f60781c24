// The game side of network play: the lobby and session glue the front end's network pages call,
// the game's one message (`NetMessage`) with its 22 types, the receipt and dispatch of every
// pending message once per frame wait, and the per-race protocol of a network series (joins,
// the host's field, the start barrier, the vehicle-state exchange and the end of each race).
//
// Everything a peer sends is outside input. A received message is used only when it is exactly
// one `NetMessage` of a known type from a sender allowed to send it (host-only types from the
// host, a vehicle state only for the sender's own racer slot), with its vehicle numbers, slots,
// laps and counts in range; anything else is dropped and counted in netBadMessages.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/world/net_state.h"
#include "game/world/upcalls.h"
#include "game/world/vehicle_records.h"
#include "platform/net_sessions.h"
#include "port/upcalls.h"


// ---- Lobby and session state ----
extern IDirectPlayLobby2A* netLobby;
// The connection each provider row stands for (index into the connection list).
extern int32_t netProviderConnections[kNetProviderRows];
extern ExNetPlayer* netLocalPlayer;
// The game's fixed application id: sessions are listed for it only.
extern const GUID kDunexApplication;

// ---- NetMessage: every game message is one 528-byte block, little-endian ----
//   0 sender (the sending machine's player id)   4 type (100..121)   8 fromHost   12 value
//   16 a   20 b   24 c (byte arguments, read as signed)   20.. payload of types 103 and 116
constexpr size_t kNetMessageBytes = 528;
constexpr size_t kNetPayloadOffset = 20;
constexpr size_t kNetPayloadBytes = kNetMessageBytes - kNetPayloadOffset;
struct NetMessage {
  int32_t sender;
  int32_t type;
  int32_t fromHost;
  int32_t value;
  uint8_t args[kNetMessageBytes - 16];  // a at 0, b at 4, c at 8; the payload from 4
};
static_assert(sizeof(NetMessage) == kNetMessageBytes);
static_assert(offsetof(NetMessage, args) == 16);
constexpr int32_t kNetFirstType = 100, kNetLastType = 121;
enum NetMessageType : int32_t {
  NET_SLOT_GRANT = 100,
  NET_JOIN_REQUEST = 101,
  NET_SLOT_INFO = 102,
  NET_VEHICLE_STATE = 103,
  NET_VALUE = 104,
  NET_LEAVE = 105,
  NET_JOINS_CLOSED = 106,
  NET_END_RACE = 107,
  NET_PAUSE = 108,
  NET_RESUME = 109,
  NET_HOST_RACING = 110,
  NET_MESSAGE_111 = 111,
  NET_REJOIN = 112,
  NET_REJOIN_GRANT = 113,
  NET_START_REQUEST = 114,
  NET_START_REPLY = 115,
  NET_POSITIONS = 116,
  NET_PLAYER_TIMES = 117,
  NET_QUIT_RACE = 118,
  NET_SLOT_ANNOUNCE = 119,
  NET_COUNTDOWN_DONE = 120,
  NET_ALL_READY = 121,
};
// The block as sent: fields little-endian.
void EncodeNetMessage(const NetMessage& message, uint8_t out[kNetMessageBytes]);
// A received block: false unless it is exactly kNetMessageBytes long with a type of 100..121.
bool DecodeNetMessage(const uint8_t* bytes, size_t size, NetMessage* out);
inline int8_t NetArgA(const NetMessage& m) { return static_cast<int8_t>(m.args[0]); }
inline int8_t NetArgB(const NetMessage& m) { return static_cast<int8_t>(m.args[4]); }
inline int8_t NetArgC(const NetMessage& m) { return static_cast<int8_t>(m.args[8]); }
extern NetMessage netOutMessage;

// ---- NetVehicleState: the 348-byte payload of message 103, from the sending racer's vehicle ----
constexpr size_t kNetVehicleStateBytes = 348;
struct NetVehicleState {
  uint32_t controlWord;
  int32_t slotNumber;
  int32_t momentum[3];
  int32_t lastMomentum[3];         // at the end of the last step
  int32_t lastMomentumLength;
  int32_t velocity[3];
  int32_t speed;
  int32_t contactSums[12];         // impulse sum and count, normal and a word, velocity change and a word
  int32_t impactEnergy;
  int32_t vehicleContacts[9];      // the vehicle-to-vehicle accumulators
  ModelInstance body;              // its position is the vehicle's position
  int32_t orientation[9];          // 3 x 3, 4.28 fixed point
  int32_t springValues[4];         // the fourth spring value of each wheel
  int32_t springLengths[4];
  int32_t frameTickCounter;
  int32_t ticksElapsed;
  int16_t lap;
  uint8_t unwritten334[2];
  int32_t distanceRun;
  uint8_t unwritten340[6];
  int16_t lapsDone;
};
static_assert(sizeof(NetVehicleState) == kNetVehicleStateBytes);
static_assert(offsetof(NetVehicleState, contactSums) == 52);
static_assert(offsetof(NetVehicleState, body) == 140);
static_assert(offsetof(NetVehicleState, orientation) == 256);
static_assert(offsetof(NetVehicleState, frameTickCounter) == 324);
static_assert(offsetof(NetVehicleState, lap) == 332);
static_assert(offsetof(NetVehicleState, distanceRun) == 336);
static_assert(offsetof(NetVehicleState, lapsDone) == 346);
void EncodeNetVehicleState(const NetVehicleState& state, uint8_t out[kNetVehicleStateBytes]);
void DecodeNetVehicleState(const uint8_t in[kNetVehicleStateBytes], NetVehicleState* state);

// NetPositions: the 48-byte payload of message 116.
constexpr size_t kNetPositionsBytes = 48;

extern RacerSlot netSavedRacerSlots[kRacerSlotCount];

constexpr int32_t kNetJoinWindowFrames = 2500;
// The vehicles of a network race: copies of the players' vehicles, each with a copy of the first
// attached effect of its vehicle.
extern Vehicle linkedVehicles[kRacerSlotCount];
extern AttachedEffect linkedEffectRecords[kRacerSlotCount];

// 0 or a DirectPlay error; on success *address is a global block the caller frees.
HRESULT NetBuildAddress(int32_t providerRow, HGLOBAL* address, DWORD* size);

// ---- Senders ----
void NetSendSlotGrant(int32_t vehicle, int32_t slot, DPID player);
void NetSendJoinRequest(int32_t vehicle);
void NetSendSlotInfo(int32_t vehicle, int32_t slot, DPID player);
void NetSendVehicleState(const uint8_t* data, int32_t size, int32_t slot);
void NetSendLeave(int32_t slotOrVehicle);
void NetSendJoinsClosed();
void NetSendEndRace(int32_t value = 0);
void NetSendHostRacing();
void NetSendMessage111();
void NetSendRejoin(int32_t vehicle);
void NetSendRejoinGrant(int32_t vehicle, int32_t slot, DPID player);
void NetSendStartRequest();
void NetSendStartReply(int32_t allowed, DPID player);
void NetSendPositions(const uint8_t* data, int32_t size, int32_t byte);
void NetSendPlayerTimes(int32_t x, int32_t y, int32_t slot);
void NetSendSlotAnnounce(int32_t vehicle, int32_t slot, DPID player);
void NetSendCountdownDone(int32_t slot);
void NetSendAllReady();

// Reads and acts on the messages that arrived (network game only; at most a bounded number per
// wait, so a flooding peer cannot hold the game inside one wait).
void NetReceiveMessages();
constexpr int32_t kNetMessagesPerWait = 64;
// Acts on one received block (the receive loop's step; tests call it directly).
void NetHandleMessage(int32_t sender, const uint8_t* bytes, int32_t size);

// ---- The network race ----
int32_t NetTakeRacerSlot(int32_t vehicle, int32_t slot);
void CopyVehicleTemplate(int32_t vehicleIndex, int32_t slot);
void SendOwnVehicle(int32_t slot);
void ApplyRemoteVehicle(int32_t slot, const uint8_t* payload);
void ApplyPositions(const uint8_t* payload);
void SendPositions();
void NetSendOwnTimes(int32_t slot);
void HostJoinWindow();
void RejoinWindow();
void NetPlayerLeft(int32_t slot);
void NetStartEndFade();
void NetEndLinkedRace();
void NetReportCountdownDone(int32_t slot);
void SaveRacerSlots();
void RestoreRacerSlots();
void NetBecomeHost(int32_t oldSlot, int32_t newSlot);
int32_t NetLargestTickValue();
// The racer slots of a network race before it starts: saved slots, the reset of the network
// state and the host's or guest's claim of a slot (the guest waits, bounded, for its grant).
void NetSetupRace();
// The host's own tick values, stored every frame as slot 0's.
void NetRecordHostTicks(int32_t frameTicks, int32_t previousTicks);
// Every racer slot's distance run into linkedRaceDistances.
void NetCopyDistanceRun();

void ResetNetGameState();
