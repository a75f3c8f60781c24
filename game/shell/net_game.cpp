#include "game/shell/net_game.h"

#include <cstdio>
#include <cstring>

#include "game/shell/game_loop.h"
#include "game/shell/race_loop.h"
#include "game/sim/race_progress.h"
#include "game/sim/vehicle.h"
#include "game/world/race_views.h"
#include "platform/app_shell.h"
#include "platform/fatal_errors.h"
#include "platform/input_devices.h"
#include "port/console_graphics.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"


IDirectPlayLobby2A* netLobby = nullptr;
int32_t netProviderConnections[kNetProviderRows];
ExNetPlayer* netLocalPlayer = nullptr;
const GUID kDunexApplication = {0x5d1e0c77, 0x2b4a, 0x4e6f, {0x8c, 0x31, 0x6a, 0x55, 0x0d, 0x9e, 0x42, 0x17}};
NetMessage netOutMessage;

RacerSlot netSavedRacerSlots[kRacerSlotCount];
Vehicle linkedVehicles[kRacerSlotCount];
AttachedEffect linkedEffectRecords[kRacerSlotCount];

namespace {
// What the checks of received messages need beyond the Part's state: the host's player id as a
// guest first heard it answer, the slots a guest has learnt this race (each counted once), the
// player id each slot's vehicle state comes from, and the slots whose countdown report counted.
DPID netHostPlayer = 0;
uint32_t knownSlotsMask = 0;
DPID slotSenders[kRacerSlotCount];
uint32_t reportedSlotsMask = 0;
int32_t netSlotGranted = 0;
int32_t joinsClosedRepeats = 0;
// Frames between repeats of a request whose answer a lost datagram may have taken.
constexpr int32_t kNetRetryTicks = 60;

// ---- little-endian fields ----
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

struct FieldWriter {
  uint8_t* p;
  void I32(int32_t v) {
    PutU32(p, static_cast<uint32_t>(v));
    p += 4;
  }
  void I16(int16_t v) {
    PutU16(p, static_cast<uint16_t>(v));
    p += 2;
  }
  void Skip(size_t n) { p += n; }
  void Words(const int32_t* w, int n) {
    for (int i = 0; i < n; ++i) I32(w[i]);
  }
};
struct FieldReader {
  const uint8_t* p;
  int32_t I32() {
    int32_t v = static_cast<int32_t>(GetU32(p));
    p += 4;
    return v;
  }
  int16_t I16() {
    int16_t v = static_cast<int16_t>(GetU16(p));
    p += 2;
    return v;
  }
  void Skip(size_t n) { p += n; }
  void Words(int32_t* w, int n) {
    for (int i = 0; i < n; ++i) w[i] = I32();
  }
};

void WriteModelInstance(FieldWriter& w, const ModelInstance& m) {
  w.I32(m.model);
  w.Words(m.position, 3);
  w.Words(m.scale, 3);
  for (int16_t v : m.matrix) w.I16(v);
  w.Skip(2);
  w.I32(m.shearX);
  w.I32(static_cast<int32_t>(m.flags));
  w.I32(m.shearZ);
  for (const auto& row : m.lightVectors)
    for (int16_t v : row) w.I16(v);
  for (int16_t v : m.lightColours) w.I16(v);
  w.Skip(2);
  w.Words(m.ambientColour, 3);
}
void ReadModelInstance(FieldReader& r, ModelInstance* m) {
  m->model = r.I32();
  r.Words(m->position, 3);
  r.Words(m->scale, 3);
  for (int16_t& v : m->matrix) v = r.I16();
  r.Skip(2);
  m->shearX = r.I32();
  m->flags = static_cast<uint32_t>(r.I32());
  m->shearZ = r.I32();
  for (auto& row : m->lightVectors)
    for (int16_t& v : row) v = r.I16();
  for (int16_t& v : m->lightColours) v = r.I16();
  r.Skip(2);
  r.Words(m->ambientColour, 3);
}

bool ValidVehicle(int32_t v) { return v >= 0 && v < kVehicleCount; }
bool ValidSlot(int32_t s) { return s >= 0 && s < kRacerSlotCount; }
bool ValidGuestSlot(int32_t s) { return s >= 1 && s < kRacerSlotCount; }

DPID LocalId() { return netLocalPlayer ? netLocalPlayer->id : 0; }

void Send(int32_t type, DPID to) {
  netOutMessage.sender = static_cast<int32_t>(LocalId());
  netOutMessage.type = type;
  netOutMessage.fromHost = netIsHost;
  uint8_t bytes[kNetMessageBytes];
  EncodeNetMessage(netOutMessage, bytes);
  ExNetSend(LocalId(), bytes, kNetMessageBytes, to, 0);
}
void SetA(int32_t v) { netOutMessage.args[0] = static_cast<uint8_t>(v); }
void SetB(int32_t v) { netOutMessage.args[4] = static_cast<uint8_t>(v); }
void SetC(int32_t v) { netOutMessage.args[8] = static_cast<uint8_t>(v); }

void Drop() { netBadMessages += 1; }

// A guest counts each racer slot it learns of once, however often the news comes.
void LearnSlot(int32_t slot) {
  if (knownSlotsMask & (1u << slot)) return;
  knownSlotsMask |= 1u << slot;
  netPlayerCount += 1;
}

// The replies of the host to a granted join, by the slot granted.
void SendGrantReplies(int32_t s) {
  const DPID p1 = static_cast<DPID>(netSlotPlayers[1]), p2 = static_cast<DPID>(netSlotPlayers[2]),
             p3 = static_cast<DPID>(netSlotPlayers[3]);
  const int32_t v1 = netSlotVehicles[1], v2 = netSlotVehicles[2], v3 = netSlotVehicles[3];
  switch (s) {
    case 1:
      NetSendSlotInfo(netHostVehicle, 0, p1);
      NetSendSlotGrant(v1, 1, p1);
      break;
    case 2:
      NetSendSlotInfo(netHostVehicle, 0, p2);
      NetSendSlotAnnounce(v1, 1, p2);
      NetSendSlotGrant(v2, 2, p2);
      NetSendSlotAnnounce(v2, 2, p1);
      break;
    case 3:
      NetSendSlotInfo(netHostVehicle, 0, p3);
      NetSendSlotAnnounce(v1, 1, p3);
      NetSendSlotAnnounce(v2, 2, p3);
      NetSendSlotGrant(v3, 3, p3);
      NetSendSlotAnnounce(v3, 3, p1);
      NetSendSlotAnnounce(v3, 3, p2);
      break;
    default:
      break;
  }
}

int32_t SlotOfPlayer(DPID player) {
  for (int32_t s = 1; s < kRacerSlotCount; ++s)
    if (netSlotPlayers[s] == static_cast<int32_t>(player)) return s;
  return -1;
}

void HostGrantJoin(DPID sender, int32_t vehicle) {
  // A guest that asks again (its answer was lost) hears the same answer again.
  int32_t again = SlotOfPlayer(sender);
  if (again > 0) {
    SendGrantReplies(again);
    return;
  }
  if (!netAcceptingJoins || netNextSlot > 3) {
    NetSendLeave(vehicle);
    return;
  }
  const int32_t s = netNextSlot;
  netSlotVehicles[s] = vehicle;
  netSlotPlayers[s] = static_cast<int32_t>(sender);
  NetTakeRacerSlot(vehicle, s);
  SendGrantReplies(s);
  netPlayerCount += 1;
  netNextSlot += 1;
}

void HostRejoin(DPID sender, int32_t vehicle) {
  if (!netAcceptingJoins || netNextSlot > 3 || SlotOfPlayer(sender) > 0) return;
  const int32_t s = netNextSlot;
  netSlotVehicles[s] = vehicle;
  netSlotPlayers[s] = static_cast<int32_t>(sender);
  NetTakeRacerSlot(vehicle, s);
  NetSendRejoinGrant(vehicle, s, sender);
  if (s == 2) NetSendSlotAnnounce(netSlotVehicles[2], 2, static_cast<DPID>(netSlotPlayers[1]));
  if (s == 3) {
    NetSendSlotAnnounce(netSlotVehicles[3], 3, static_cast<DPID>(netSlotPlayers[1]));
    NetSendSlotAnnounce(netSlotVehicles[3], 3, static_cast<DPID>(netSlotPlayers[2]));
  }
  NetSendSlotInfo(netHostVehicle, 0, sender);
  netRejoinCount += 1;
  // Unlike the first grant, a rejoin kept the slot free for the next asker; the slot is taken now.
  netNextSlot += 1;
}

void HostCountCountdownReport(DPID sender, int32_t slot) {
  if (!ValidGuestSlot(slot) || netSlotPlayers[slot] != static_cast<int32_t>(sender)) {
    Drop();
    return;
  }
  if (netAllReady) {
    // The guest still waits: the release it needs was lost.
    NetSendAllReady();
    return;
  }
  if (reportedSlotsMask & (1u << slot)) return;
  reportedSlotsMask |= 1u << slot;
  netCountdownReports += 1;
  if (netCountdownReports == netPlayerCount - 1) {
    NetSendAllReady();
    netAllReady = 1;
  }
}

// A guest whose race the host ends (from its pause menu, or by leaving) before this racer's
// race is over is told why it goes back to the pages instead of being put there without a word.
void TellHostEndedRace() {
  static constexpr char kWhy[] = "The host has ended the network race.";
  if (netIsHost || raceState != 7 || raceOver || raceExitFadeTimer > 0) return;
  std::fprintf(stderr, "dunex: %s\n", kWhy);
  ExMessageBox("Network game", kWhy);
}

void HostGone(const char* why) {
  if (netHostLost) return;
  netHostLost = 1;
  // A host that closes while the race it ended fades out has simply finished.
  if (raceExitFadeTimer > 0) return;
  std::fprintf(stderr, "dunex: %s\n", why);
  ExMessageBox("Network game", why);
}

// A player of the session has gone (sender 0, type 5): a guest that leaves leaves its racer to the
// computer and the race goes on; the host leaving ends the series for everybody.
void PlayerGone(const uint8_t* bytes, int32_t size) {
  if (size < 12) {
    Drop();
    return;
  }
  const DPID gone = GetU32(bytes + 8);
  if (netIsHost) {
    const int32_t s = SlotOfPlayer(gone);
    if (s > 0) NetPlayerLeft(s);
    return;
  }
  if (netHostPlayer == 0 || gone == netHostPlayer) {
    HostGone("The host has left the network game.");
    NetEndLinkedRace();
  }
}

// Types only the host sends; a guest takes them from the host's player alone.
bool HostOnlyType(int32_t type) {
  switch (type) {
    case NET_SLOT_GRANT:
    case NET_SLOT_INFO:
    case NET_JOINS_CLOSED:
    case NET_END_RACE:
    case NET_PAUSE:
    case NET_RESUME:
    case NET_HOST_RACING:
    case NET_REJOIN_GRANT:
    case NET_START_REPLY:
    case NET_POSITIONS:
    case NET_QUIT_RACE:
    case NET_SLOT_ANNOUNCE:
    case NET_ALL_READY:
      return true;
    default:
      return false;
  }
}

// Laps: -1 before the start line, then up to one past the last lap.
bool LapInRange(int32_t lap) { return lap >= -1 && lap <= kLapSlots + 1; }

// A received vehicle state becomes this machine's copy of the sender's vehicle: every value the
// simulation goes on to add, multiply and compare must lie where a vehicle of this game can be.
// Positions and heights within the terrain grid's reach (0x40000 whole units either way of the
// origin, as the ground look-up takes them); speeds up to 16384.0 per tick, far above every top
// speed (about 290.0) and over 900 frames of free fall; momenta up to that speed at a mass of 8.0
// (the vehicles' masses are 4.0 to 5.2); matrix elements no larger than 1.0 in their fixed point.
constexpr int32_t kNetPositionReach = 0x40000 * 4096;
constexpr int32_t kNetSpeedReach = 1 << 26;
constexpr int32_t kNetMomentumReach = 1 << 29;
// The control bits a player's own vehicle carries. The computer driver (and its boost) drives a
// player's vehicle only once it has finished, as on the sender's machine.
constexpr uint32_t kNetPlayerControlBits =
    CONTROL_DRIVING | CONTROL_CLEAR_GATES | CONTROL_EXTRA | CONTROL_SPIN_REQUEST | CONTROL_SPIN_QUARTER |
    CONTROL_LAPS_SUSPENDED | CONTROL_HELD | CONTROL_RECORD_ENTRY2 | CONTROL_RECORD_ENTRY1 | CONTROL_RECORD_ENTRY0 |
    CONTROL_BEST_LAP | CONTROL_FINISHED | CONTROL_CROSSED_START | CONTROL_KNOCKED | CONTROL_VEHICLE_CONTACT |
    CONTROL_SCENE_CONTACT | CONTROL_TRACTION_FLOOR | CONTROL_AIRBORNE | CONTROL_TIPPED | CONTROL_UPSIDE_DOWN;
constexpr uint32_t kNetFinishedControlBits = CONTROL_COMPUTER | CONTROL_BOOST;

bool Within(int32_t v, int32_t reach) { return v > -reach && v < reach; }
bool AllWithin(const int32_t* v, int n, int32_t reach) {
  for (int i = 0; i < n; ++i)
    if (!Within(v[i], reach)) return false;
  return true;
}

bool ControlsInRange(uint32_t cw) {
  const uint32_t allowed = kNetPlayerControlBits | ((cw & CONTROL_FINISHED) ? kNetFinishedControlBits : 0);
  return (cw & ~allowed) == 0;
}

bool StateInRange(const NetVehicleState& s) {
  if (!LapInRange(s.lap) || !LapInRange(s.lapsDone) || !ControlsInRange(s.controlWord)) return false;
  if (!AllWithin(s.body.position, 3, kNetPositionReach)) return false;
  if (!AllWithin(s.momentum, 3, kNetMomentumReach) || !AllWithin(s.velocity, 3, kNetSpeedReach)) return false;
  if (!AllWithin(s.lastMomentum, 3, 4096 + 1)) return false;  // the momentum's direction, length 4096
  if (s.lastMomentumLength < 0 || s.lastMomentumLength >= 2 * kNetMomentumReach) return false;
  if (s.speed < 0 || s.speed >= kNetSpeedReach) return false;
  if (!AllWithin(s.orientation, 9, (1 << 28) + 1)) return false;
  for (int16_t m : s.body.matrix)
    if (!Within(m, 4096 + 1)) return false;
  return AllWithin(s.springValues, 4, kNetPositionReach) && AllWithin(s.springLengths, 4, kNetPositionReach);
}

// A peer whose states fail the checks is said on the terminal once (per racer slot and player).
DPID warnedStateSenders[kRacerSlotCount];
void WarnBadState(int32_t slot, DPID from) {
  if (warnedStateSenders[slot] == from) return;
  warnedStateSenders[slot] = from;
  std::fprintf(stderr,
               "dunex: a vehicle state from network player %u (racer slot %d) was dropped: its position, "
               "speed, orientation, controls or laps are out of range\n",
               static_cast<unsigned>(from), slot);
}
}  // namespace

// ---- Message blocks ----

void EncodeNetMessage(const NetMessage& message, uint8_t out[kNetMessageBytes]) {
  PutU32(out, static_cast<uint32_t>(message.sender));
  PutU32(out + 4, static_cast<uint32_t>(message.type));
  PutU32(out + 8, static_cast<uint32_t>(message.fromHost));
  PutU32(out + 12, static_cast<uint32_t>(message.value));
  std::memcpy(out + 16, message.args, sizeof message.args);
}

bool DecodeNetMessage(const uint8_t* bytes, size_t size, NetMessage* out) {
  if (!bytes || !out || size != kNetMessageBytes) return false;
  NetMessage m;
  m.sender = static_cast<int32_t>(GetU32(bytes));
  m.type = static_cast<int32_t>(GetU32(bytes + 4));
  m.fromHost = static_cast<int32_t>(GetU32(bytes + 8));
  m.value = static_cast<int32_t>(GetU32(bytes + 12));
  std::memcpy(m.args, bytes + 16, sizeof m.args);
  if (m.type < kNetFirstType || m.type > kNetLastType) return false;
  *out = m;
  return true;
}

void EncodeNetVehicleState(const NetVehicleState& s, uint8_t out[kNetVehicleStateBytes]) {
  std::memset(out, 0, kNetVehicleStateBytes);
  FieldWriter w{out};
  w.I32(static_cast<int32_t>(s.controlWord));
  w.I32(s.slotNumber);
  w.Words(s.momentum, 3);
  w.Words(s.lastMomentum, 3);
  w.I32(s.lastMomentumLength);
  w.Words(s.velocity, 3);
  w.I32(s.speed);
  w.Words(s.contactSums, 12);
  w.I32(s.impactEnergy);
  w.Words(s.vehicleContacts, 9);
  WriteModelInstance(w, s.body);
  w.Words(s.orientation, 9);
  w.Words(s.springValues, 4);
  w.Words(s.springLengths, 4);
  w.I32(s.frameTickCounter);
  w.I32(s.ticksElapsed);
  w.I16(s.lap);
  w.Skip(2);
  w.I32(s.distanceRun);
  w.Skip(6);
  w.I16(s.lapsDone);
}

void DecodeNetVehicleState(const uint8_t in[kNetVehicleStateBytes], NetVehicleState* s) {
  std::memset(s, 0, sizeof *s);
  FieldReader r{in};
  s->controlWord = static_cast<uint32_t>(r.I32());
  s->slotNumber = r.I32();
  r.Words(s->momentum, 3);
  r.Words(s->lastMomentum, 3);
  s->lastMomentumLength = r.I32();
  r.Words(s->velocity, 3);
  s->speed = r.I32();
  r.Words(s->contactSums, 12);
  s->impactEnergy = r.I32();
  r.Words(s->vehicleContacts, 9);
  ReadModelInstance(r, &s->body);
  r.Words(s->orientation, 9);
  r.Words(s->springValues, 4);
  r.Words(s->springLengths, 4);
  s->frameTickCounter = r.I32();
  s->ticksElapsed = r.I32();
  s->lap = r.I16();
  r.Skip(2);
  s->distanceRun = r.I32();
  r.Skip(6);
  s->lapsDone = r.I16();
}

// ---- Lobby ----

void NetStartup() {
  ExNetCreate();
  ExNetEnumConnections();
  std::snprintf(netGameName, sizeof netGameName, "%s", "DUNEX");
  if (netLobby) {
    netLobby->Release();
    netLobby = nullptr;
  }
  IDirectPlayLobby* lobby = nullptr;
  // Without a lobby no address can be built: the connections then fail to open.
  if (DirectPlayLobbyCreateA(nullptr, &lobby, nullptr, nullptr, 0) != DP_OK || !lobby) return;
  void* second = nullptr;
  if (lobby->QueryInterface(IID_IDirectPlayLobby2A, &second) == DP_OK) netLobby = static_cast<IDirectPlayLobby2A*>(second);
  lobby->Release();
}

int32_t NetShutdown() { return ExNetClose(); }

void NetListProviders(char rows[][kNetProviderRowBytes]) {
  netProviderLast = -1;
  int32_t index = 0;
  for (ExNetConnection* c = netConnections; c; c = c->next, ++index) {
    const char* name = c->name ? c->name->lpszShortNameA : nullptr;
    if (!name) continue;
    const char* row = std::strncmp(name, "IPX", 3) == 0 ? "IPX" : std::strncmp(name, "Int", 3) == 0 ? "TCP" : nullptr;
    if (!row || netProviderLast + 1 >= kNetProviderRows) continue;
    netProviderLast += 1;
    if (rows) std::snprintf(rows[netProviderLast], kNetProviderRowBytes, "%s", row);
    // A row opens the connection it was made from, wherever that stands in the list.
    netProviderConnections[netProviderLast] = index;
  }
}

HRESULT NetBuildAddress(int32_t providerRow, HGLOBAL* address, DWORD* size) {
  if (!address || !size) return DPERR_INVALIDPARAMS;
  *address = nullptr;
  *size = 0;
  if (providerRow < 0 || providerRow > netProviderLast || providerRow >= kNetProviderRows) return DPERR_INVALIDPARAMS;
  ExNetConnection* connection = ExNetGetConnection(netProviderConnections[providerRow]);
  if (!connection || !connection->provider || !netLobby) return DPERR_UNAVAILABLE;
  char host[1] = {0};
  DPCOMPOUNDADDRESSELEMENT elements[2];
  DWORD count = 0;
  if (IsEqualGUID(*connection->provider, DPSPGUID_TCPIP)) {
    elements[0] = {DPAID_ServiceProvider, sizeof(GUID), const_cast<GUID*>(&DPSPGUID_TCPIP)};
    elements[1] = {DPAID_INet, static_cast<DWORD>(std::strlen(host) + 1), host};
    count = 2;
  } else if (IsEqualGUID(*connection->provider, DPSPGUID_IPX)) {
    elements[0] = {DPAID_ServiceProvider, sizeof(GUID), const_cast<GUID*>(&DPSPGUID_IPX)};
    count = 1;
  }
  DWORD needed = 0;
  HRESULT result = netLobby->CreateCompoundAddress(elements, count, nullptr, &needed);
  if (result != DPERR_BUFFERTOOSMALL) return result == DP_OK ? DPERR_GENERIC : result;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, needed);
  void* memory = block ? GlobalLock(block) : nullptr;
  if (!memory) {
    if (block) GlobalFree(block);
    return E_OUTOFMEMORY;
  }
  result = netLobby->CreateCompoundAddress(elements, count, memory, &needed);
  if (result != DP_OK) {
    GlobalUnlock(block);
    GlobalFree(block);
    return result;
  }
  *address = block;
  *size = needed;
  return DP_OK;
}

int32_t NetOpenConnection(int32_t providerRow) {
  HGLOBAL address = nullptr;
  DWORD size = 0;
  if (!netInterface || NetBuildAddress(providerRow, &address, &size) != DP_OK) return 0;
  const HRESULT result = netInterface->InitializeConnection(GlobalLock(address), 0);
  GlobalUnlock(address);
  GlobalFree(address);
  if (result != DP_OK) return 0;
  netState = 2;
  return 1;
}

void NetListSessions(char rows[][kNetSessionRowBytes]) {
  netSessionCount = 0;
  for (ExNetSession* s = netSessions; s && netSessionCount < kNetSessionRows; s = s->next) {
    char* row = rows[netSessionCount];
    std::memset(row, 0, kNetSessionRowBytes);
    const char* name = s->name ? s->name : "";
    // A remote name reaches the page font: only the characters it draws are kept.
    for (int i = 0; i < kNetSessionRowBytes - 1 && name[i]; ++i) {
      const uint8_t c = static_cast<uint8_t>(name[i]);
      row[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c) : ' ';
    }
    netSessionCount += 1;
  }
}

void NetFillSessionDesc() {
  char* name = netSessionDesc.lpszSessionNameA;
  std::memset(&netSessionDesc, 0, sizeof netSessionDesc);
  // The name copy stays the session wrapper's (it frees it).
  netSessionDesc.lpszSessionNameA = name;
  netSessionDesc.dwSize = sizeof netSessionDesc;
  netSessionDesc.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
  netSessionDesc.guidApplication = kDunexApplication;
  netSessionDesc.dwMaxPlayers = 4;
}

void NetPackSessionSettings() {
  netSessionDesc.dwUser1 = static_cast<DWORD>(netRaceCount);
  netSessionDesc.dwUser2 = static_cast<DWORD>(netBonusGates);
  netSessionDesc.dwUser3 = static_cast<DWORD>(netLapCount << 8 | (netTracks[0] & 0xF));
  netSessionDesc.dwUser4 = static_cast<DWORD>((netTracks[4] & 0xF) << 12 | (netTracks[3] & 0xF) << 8 |
                                              (netTracks[2] & 0xF) << 4 | (netTracks[1] & 0xF));
}

int32_t NetReadSessionSettings() {
  if (!netInterface) return 0;
  alignas(8) uint8_t buffer[256];
  DWORD size = sizeof buffer;
  if (netInterface->GetSessionDesc(buffer, &size) != DP_OK || size < sizeof(DPSESSIONDESC2)) return 0;
  DPSESSIONDESC2 desc;
  std::memcpy(&desc, buffer, sizeof desc);
  const int32_t races = static_cast<int32_t>(desc.dwUser1);
  const int32_t laps = static_cast<int32_t>(desc.dwUser3) >> 8;
  // The host's words size the guest's lap tables and its series: only the values the create page
  // can make are taken.
  if ((races != 1 && races != 3 && races != 5) || laps < 1 || laps > 3) return 0;
  netRaceCount = races;
  netBonusGates = static_cast<int32_t>(desc.dwUser2);
  netLapCount = laps;
  netTracks[0] = static_cast<int32_t>(desc.dwUser3 & 0xF);
  for (int i = 1; i < kNetTrackCount; ++i) netTracks[i] = static_cast<int32_t>((desc.dwUser4 >> (4 * (i - 1))) & 0xF);
  return 1;
}

void NetFindSessions(int32_t async) { ExNetEnumSessions(async ? 1 : 0, 0); }

int32_t NetCreateGame() { return ExNetHostSession(netGameName); }

int32_t NetJoinGame(int32_t sessionRow) { return ExNetJoinSession(ExNetGetSession(sessionRow)); }

int32_t NetCreateLocalPlayer(const char* shortName) {
  // The previous session's record is ours to free (the session wrapper never linked it).
  ExNetFreePlayer(netLocalPlayer);
  netLocalPlayer = ExNetMakePlayerName(shortName, "Dunex Player");
  return ExNetCreatePlayer(netLocalPlayer);
}

void NetResetSessionName() {
  std::free(netSessionDesc.lpszSessionNameA);
  netSessionDesc.lpszSessionNameA = nullptr;
  netState = 1;
}

// ---- Senders ----

void NetSendSlotGrant(int32_t vehicle, int32_t slot, DPID player) {
  SetA(vehicle);
  SetB(slot);
  Send(NET_SLOT_GRANT, player);
}
void NetSendJoinRequest(int32_t vehicle) {
  SetA(vehicle);
  Send(NET_JOIN_REQUEST, 0);
}
void NetSendSlotInfo(int32_t vehicle, int32_t slot, DPID player) {
  SetA(vehicle);
  SetB(slot);
  Send(NET_SLOT_INFO, player);
}
void NetSendVehicleState(const uint8_t* data, int32_t size, int32_t slot) {
  if (!data || size < 0 || static_cast<size_t>(size) > kNetPayloadBytes) return;
  netOutMessage.value = 0;
  SetA(slot);
  std::memcpy(netOutMessage.args + 4, data, static_cast<size_t>(size));
  Send(NET_VEHICLE_STATE, 0);
}
void NetSendLeave(int32_t slotOrVehicle) {
  SetA(slotOrVehicle);
  Send(NET_LEAVE, 0);
}
void NetSendJoinsClosed() { Send(NET_JOINS_CLOSED, 0); }
void NetSendEndRace(int32_t value) {
  netOutMessage.value = value;
  Send(NET_END_RACE, 0);
}
void NetSendPause() { Send(NET_PAUSE, 0); }
void NetSendResume() { Send(NET_RESUME, 0); }
void NetSendHostRacing() { Send(NET_HOST_RACING, 0); }
void NetSendMessage111() { Send(NET_MESSAGE_111, 0); }
void NetSendRejoin(int32_t vehicle) {
  SetA(vehicle);
  Send(NET_REJOIN, 0);
}
void NetSendRejoinGrant(int32_t vehicle, int32_t slot, DPID player) {
  SetA(vehicle);
  SetB(slot);
  Send(NET_REJOIN_GRANT, player);
}
void NetSendStartRequest() { Send(NET_START_REQUEST, 0); }
void NetSendStartReply(int32_t allowed, DPID player) {
  SetA(allowed);
  Send(NET_START_REPLY, player);
}
void NetSendPositions(const uint8_t* data, int32_t size, int32_t byte) {
  if (!data || size < 0 || static_cast<size_t>(size) > kNetPayloadBytes) return;
  netOutMessage.value = 0;
  SetA(byte);
  std::memcpy(netOutMessage.args + 4, data, static_cast<size_t>(size));
  Send(NET_POSITIONS, 0);
}
void NetSendPlayerTimes(int32_t x, int32_t y, int32_t slot) {
  netOutMessage.value = 0;
  SetA(slot);
  SetB(x);
  SetC(y);
  Send(NET_PLAYER_TIMES, 0);
}
void NetSendQuitRace() { Send(NET_QUIT_RACE, 0); }
void NetSendSlotAnnounce(int32_t vehicle, int32_t slot, DPID player) {
  SetA(vehicle);
  SetB(slot);
  Send(NET_SLOT_ANNOUNCE, player);
}
void NetSendCountdownDone(int32_t slot) {
  SetA(slot);
  Send(NET_COUNTDOWN_DONE, 0);
}
void NetSendAllReady() { Send(NET_ALL_READY, 0); }

// ---- Receipt ----

void NetHandleMessage(int32_t sender, const uint8_t* bytes, int32_t size) {
  if (sender == 0) {
    if (size < 4) {
      Drop();
      return;
    }
    const uint32_t type = GetU32(bytes);
    if (type == DPSYS_DESTROYPLAYERORGROUP) {
      PlayerGone(bytes, size);
    } else if (type == DPSYS_HOST) {
      // The host has gone and this machine was made the host: the series cannot go on.
      HostGone("The host has left the network game.");
      NetSendQuitRace();
      NetEndLinkedRace();
    }
    return;
  }
  NetMessage m;
  if (size < 0 || !DecodeNetMessage(bytes, static_cast<size_t>(size), &m)) {
    Drop();
    return;
  }
  const DPID from = static_cast<DPID>(sender);
  if (HostOnlyType(m.type)) {
    // The host is the one that answers first; after that only it is heard on these types. A host
    // takes them from nobody: no guest ends, pauses or releases the race for everybody.
    if (!netIsHost && netHostPlayer == 0 && m.fromHost == 1) netHostPlayer = from;
    if (netIsHost || from != netHostPlayer) {
      Drop();
      return;
    }
  }
  const int32_t a = NetArgA(m), b = NetArgB(m);
  switch (m.type) {
    case NET_SLOT_GRANT:
    case NET_SLOT_INFO:
    case NET_SLOT_ANNOUNCE:
    case NET_REJOIN_GRANT: {
      if (netIsHost || !ValidVehicle(a) || !ValidSlot(b) || (m.type == NET_SLOT_INFO) != (b == 0)) {
        Drop();
        return;
      }
      NetTakeRacerSlot(a, b);
      if (m.type == NET_REJOIN_GRANT) {
        netRejoinCount += 1;
        return;
      }
      LearnSlot(b);
      if (m.type == NET_SLOT_GRANT) {
        netLocalSlot = b;
        netSlotGranted = 1;
      }
      if (m.type == NET_SLOT_INFO) netJoinReplied = 1;
      return;
    }
    case NET_JOIN_REQUEST:
      if (!netIsHost) return;
      if (!ValidVehicle(a)) {
        Drop();
        return;
      }
      HostGrantJoin(from, a);
      return;
    case NET_VEHICLE_STATE: {
      if (!ValidSlot(a) || (a == netLocalSlot && (netIsHost || netSlotGranted))) {
        Drop();
        return;
      }
      // Before its own slot is granted a guest has no racer the state could be for.
      if (!netIsHost && !netSlotGranted) return;
      // A state only for the slot its sender plays: the host knows each guest's slot, a guest
      // takes the first sender of a slot as its player.
      if (netIsHost ? netSlotPlayers[a] != static_cast<int32_t>(from) : (slotSenders[a] && slotSenders[a] != from)) {
        Drop();
        return;
      }
      if (!netIsHost && raceState == 7) slotSenders[a] = from;
      NetVehicleState state;
      DecodeNetVehicleState(m.args + 4, &state);
      if (!StateInRange(state)) {
        Drop();
        WarnBadState(a, from);
        return;
      }
      ApplyRemoteVehicle(a, m.args + 4);
      if (raceState == 7) netStatesApplied += 1;
      return;
    }
    case NET_VALUE:
    case NET_MESSAGE_111:
      return;
    case NET_LEAVE:
      if (!netIsHost) {
        // The host refuses a join with the asker's vehicle number; the guest still waiting for
        // its slot with that vehicle has been refused and leaves instead of waiting on.
        if (from == netHostPlayer && !netJoinReplied && netLocalSlot < 0 && racerSlots[0].vehicleIndex == a) {
          std::fprintf(stderr, "dunex: the host refused the join (the field is full or closed)\n");
          netLeaveRequest = 1;
        }
        return;
      }
      if (!ValidGuestSlot(a) || netSlotPlayers[a] != static_cast<int32_t>(from)) {
        Drop();
        return;
      }
      NetPlayerLeft(a);
      return;
    case NET_JOINS_CLOSED:
      netAcceptingJoins = 0;
      netStartAllowed = 0;
      netStartReplied = 1;
      return;
    case NET_END_RACE:
      TellHostEndedRace();
      NetStartEndFade();
      return;
    case NET_PAUSE:
      netPaused = 1;
      return;
    case NET_RESUME:
      netPaused = 0;
      return;
    case NET_HOST_RACING:
      netHostRunning = 1;
      return;
    case NET_REJOIN:
      if (!netIsHost) return;
      if (!ValidVehicle(a)) {
        Drop();
        return;
      }
      HostRejoin(from, a);
      return;
    case NET_START_REQUEST:
      if (netIsHost) NetSendStartReply(netAcceptingJoins, from);
      return;
    case NET_START_REPLY:
      netStartReplied = 1;
      netStartAllowed = a;
      return;
    case NET_POSITIONS:
      ApplyPositions(m.args + 4);
      return;
    case NET_PLAYER_TIMES:
      if (!ValidSlot(a)) {
        Drop();
        return;
      }
      netSlotTickCounters[a] = b;
      netSlotTicksElapsed[a] = NetArgC(m);
      return;
    case NET_QUIT_RACE:
      // The host left the race from its pause menu: the series ends here too. The guest is told
      // why it is back at the pages instead of being put there without a word.
      TellHostEndedRace();
      NetEndLinkedRace();
      return;
    case NET_COUNTDOWN_DONE:
      if (netIsHost) HostCountCountdownReport(from, a);
      return;
    case NET_ALL_READY:
      netAllReady = 1;
      return;
    default:
      Drop();
      return;
  }
}

void NetReceiveMessages() {
  for (int32_t n = 0; n < kNetMessagesPerWait; ++n) {
    const int32_t sender = ExNetReceive(0, 0);
    if (sender == -1) return;
    NetHandleMessage(sender, netReceiveBuffer, netReceiveLength);
  }
}

// ---- The network race ----

void CopyVehicleTemplate(int32_t vehicleIndex, int32_t slot) {
  if (!ValidVehicle(vehicleIndex) || !ValidSlot(slot)) return;
  linkedVehicles[slot] = vehicles[vehicleIndex];
  if (vehicles[vehicleIndex].effects) linkedEffectRecords[slot] = *vehicles[vehicleIndex].effects;
}

int32_t NetTakeRacerSlot(int32_t vehicle, int32_t slot) {
  if (!ValidVehicle(vehicle) || !ValidSlot(slot)) return 1;
  racerSlots[slot].vehicleIndex = vehicle;
  CopyVehicleTemplate(vehicle, slot);
  Vehicle* v = &linkedVehicles[slot];
  racerSlots[slot].vehicle = v;
  v->slotNumber = slot;
  v->effects = &linkedEffectRecords[slot];
  ResetVehicle(v, slot);
  v->controlWord |= CONTROL_HELD;
  return 1;
}

namespace {
// The record's fields and the vehicle's, one to one. The wheel words: the fourth spring value is
// the compression, the current length the spring's ground height.
void FillVehicleState(const Vehicle& v, int32_t slot, NetVehicleState* s) {
  *s = NetVehicleState{};
  s->controlWord = v.controlWord;
  s->slotNumber = v.slotNumber;
  std::memcpy(s->momentum, v.momentum, sizeof s->momentum);
  std::memcpy(s->lastMomentum, v.momentumDirection, sizeof s->lastMomentum);
  s->lastMomentumLength = v.momentumSize;
  std::memcpy(s->velocity, v.velocity, sizeof s->velocity);
  s->speed = v.speed;
  const int32_t contacts[12] = {v.contactPointSum[0], v.contactPointSum[1], v.contactPointSum[2], v.contactCount,
                                v.contactNormal[0],   v.contactNormal[1],   v.contactNormal[2],   v.contactNormalCount,
                                v.contactPush[0],     v.contactPush[1],     v.contactPush[2],     v.contactSpare};
  std::memcpy(s->contactSums, contacts, sizeof contacts);
  s->impactEnergy = v.contactImpact;
  const int32_t pair[9] = {v.pairPointSum[0],  v.pairPointSum[1],  v.pairPointSum[2],  v.pairContactCount, v.pairNormalSum[0],
                           v.pairNormalSum[1], v.pairNormalSum[2], v.pairNormalCount, v.bumpImpact};
  std::memcpy(s->vehicleContacts, pair, sizeof pair);
  s->body = v.body;
  std::memcpy(s->orientation, v.orientation.m, sizeof s->orientation);
  for (int w = 0; w < 4 && w < kWheelCount; ++w) {
    s->springValues[w] = v.wheels[w].compression;
    s->springLengths[w] = v.wheels[w].groundY;
  }
  s->frameTickCounter = frameTickCounter;
  s->ticksElapsed = ticksElapsed;
  s->lap = v.lap;
  s->distanceRun = v.distanceRun;
  s->lapsDone = v.lapsDone;
  (void)slot;
}
}  // namespace

void SendOwnVehicle(int32_t slot) {
  if (!ValidSlot(slot) || !racerSlots[slot].vehicle) return;
  NetVehicleState s;
  FillVehicleState(*racerSlots[slot].vehicle, slot, &s);
  uint8_t bytes[kNetVehicleStateBytes];
  EncodeNetVehicleState(s, bytes);
  NetSendVehicleState(bytes, kNetVehicleStateBytes, slot);
}

void ApplyRemoteVehicle(int32_t slot, const uint8_t* payload) {
  if (raceState != 7 || !ValidSlot(slot) || !payload) return;
  Vehicle* v = racerSlots[slot].vehicle;
  if (!v) return;
  NetVehicleState s;
  DecodeNetVehicleState(payload, &s);
  v->controlWord = s.controlWord;
  std::memcpy(v->momentum, s.momentum, sizeof v->momentum);
  std::memcpy(v->momentumDirection, s.lastMomentum, sizeof v->momentumDirection);
  v->momentumSize = s.lastMomentumLength;
  std::memcpy(v->velocity, s.velocity, sizeof v->velocity);
  v->speed = s.speed;
  const int32_t* c = s.contactSums;
  std::memcpy(v->contactPointSum, c, 12);
  v->contactCount = c[3];
  std::memcpy(v->contactNormal, c + 4, 12);
  v->contactNormalCount = c[7];
  std::memcpy(v->contactPush, c + 8, 12);
  v->contactSpare = c[11];
  v->contactImpact = s.impactEnergy;
  const int32_t* p = s.vehicleContacts;
  std::memcpy(v->pairPointSum, p, 12);
  v->pairContactCount = p[3];
  std::memcpy(v->pairNormalSum, p + 4, 12);
  v->pairNormalCount = p[7];
  v->bumpImpact = p[8];
  // The model index stays the one of the local copy: a peer's index would be looked up in this
  // machine's model table. The slot number stays the slot's own.
  const int32_t model = v->body.model;
  v->body = s.body;
  v->body.model = model;
  std::memcpy(v->orientation.m, s.orientation, sizeof v->orientation.m);
  for (int w = 0; w < 4 && w < kWheelCount; ++w) {
    v->wheels[w].compression = s.springValues[w];
    v->wheels[w].groundY = s.springLengths[w];
  }
  v->lap = s.lap;
  v->distanceRun = s.distanceRun;
  v->lapsDone = s.lapsDone;
  netSlotTickCounters[slot] = s.frameTickCounter;
  netSlotTicksElapsed[slot] = s.ticksElapsed;
}

void ApplyPositions(const uint8_t* payload) {
  if (netIsHost || raceState != 7 || !payload) return;
  const int32_t count = netPlayerCount < kRacerSlotCount ? netPlayerCount : kRacerSlotCount;
  for (int32_t s = 0; s < count; ++s) {
    Vehicle* v = racerSlots[s].vehicle;
    if (!v) continue;
    const int16_t lap = static_cast<int16_t>(GetU16(payload + 2 * s));
    const int16_t position = static_cast<int16_t>(GetU16(payload + 8 + 2 * s));
    if (!LapInRange(lap) || position < -1 || position >= kRacerSlotCount) continue;
    v->lap = lap;
    v->racePosition = position;
    v->distanceRun = static_cast<int32_t>(GetU32(payload + 16 + 4 * s));
  }
}

void SendPositions() {
  if (!netIsHost || raceState != 7) return;
  uint8_t block[kNetPositionsBytes] = {};
  const int32_t count = netPlayerCount < kRacerSlotCount ? netPlayerCount : kRacerSlotCount;
  for (int32_t s = 0; s < count; ++s) {
    const Vehicle* v = racerSlots[s].vehicle;
    if (!v) continue;
    PutU16(block + 2 * s, static_cast<uint16_t>(v->lap));
    PutU16(block + 8 + 2 * s, static_cast<uint16_t>(v->racePosition));
    PutU32(block + 16 + 4 * s, static_cast<uint32_t>(v->distanceRun));
  }
  NetSendPositions(block, sizeof block, 0);
}

void NetSendOwnTimes(int32_t slot) { NetSendPlayerTimes(frameTickCounter, ticksElapsed, slot); }

namespace {
void CloseField() {
  NetSendJoinsClosed();
  netAcceptingJoins = 0;
  // The close is not guaranteed to arrive; it is said again over the next frames (it is idempotent).
  joinsClosedRepeats = 5;
}
}  // namespace

void HostJoinWindow() {
  if (!netIsHost) return;
  if (!netAcceptingJoins) {
    if (joinsClosedRepeats > 0) {
      joinsClosedRepeats -= 1;
      NetSendJoinsClosed();
    }
    return;
  }
  if (raceState != 7) return;
  netJoinWindow -= 1;
  if (netPlayerCount < kRacerSlotCount) {
    const bool enterPressed = fixedKeys.enter && !fixedKeys.previousEnter;
    if (netJoinWindow < 0 || enterPressed) CloseField();
    return;
  }
  netJoinCloseDelay -= 1;
  if (netJoinCloseDelay <= 0) {
    netJoinCloseDelay = kNetJoinCloseDelay;
    CloseField();
  }
}

void RejoinWindow() {
  if (!netIsHost || !netAcceptingJoins || raceState != 7) return;
  netJoinWindow -= 1;
  const bool enterPressed = fixedKeys.enter && !fixedKeys.previousEnter;
  if (netJoinWindow < 0 || enterPressed || netRejoinCount >= netPlayerCount) CloseField();
}

void NetPlayerLeft(int32_t slot) {
  if (!netIsHost || raceState != 7 || !ValidGuestSlot(slot)) return;
  // Counted once: a repeated leave of the same slot changes nothing.
  if (netSlotPlayers[slot] == -1) return;
  netSlotPlayers[slot] = -1;
  if (Vehicle* v = racerSlots[slot].vehicle) InitVehicle(v, 0);
  netPlayerCount -= 1;
  // The barrier no longer waits for the racer that left.
  if (!netAllReady && !netAcceptingJoins && netPlayerCount > 0 && netCountdownReports >= netPlayerCount - 1) {
    NetSendAllReady();
    netAllReady = 1;
  }
}

void NetStartEndFade() { raceExitFadeTimer = 50; }

void NetEndLinkedRace() {
  raceExitRequest = 1;
  netRaceNumber = netRaceCount + 1;
  raceState = 0;
  netLeaveRequest = 1;
}

void NetReportCountdownDone(int32_t slot) { NetSendCountdownDone(slot); }

void SaveRacerSlots() { std::memcpy(netSavedRacerSlots, racerSlots, sizeof netSavedRacerSlots); }
void RestoreRacerSlots() { std::memcpy(racerSlots, netSavedRacerSlots, sizeof netSavedRacerSlots); }

void NetBecomeHost(int32_t oldSlot, int32_t newSlot) {
  netIsHost = 1;
  if (ValidSlot(oldSlot) && racerSlots[oldSlot].vehicle) InitVehicle(racerSlots[oldSlot].vehicle, 0);
  if (ValidSlot(newSlot)) netHostSlot = newSlot;
  netPlayerCount -= 1;
}

int32_t NetLargestTickValue() {
  int32_t largest = 0;
  for (int32_t s = 0; s < kRacerSlotCount; ++s)
    if (netSlotTickCounters[s] > largest) largest = netSlotTickCounters[s];
  return largest;
}

namespace {
// Waits (bounded, as NetWaitFor) for `flag`, saying the request again now and then: the request
// or its answer may be lost on the way.
bool WaitRepeating(const int32_t& flag, void (*again)()) {
  int32_t waited = 0, sinceAsked = 0;
  while (!flag) {
    if (netLeaveRequest || waited >= kNetWaitTicks) return false;
    FrameSync(0);
    const int32_t ticks = ticksThisFrame > 0 ? ticksThisFrame : 1;
    waited += ticks;
    sinceAsked += ticks;
    if (sinceAsked >= kNetRetryTicks && !flag) {
      sinceAsked = 0;
      again();
    }
  }
  return true;
}
void AskToJoin() { NetSendJoinRequest(racerSlots[0].vehicleIndex); }
}  // namespace

void NetSetupRace() {
  if (saveRacerSlotsRequest) {
    SaveRacerSlots();
    saveRacerSlotsRequest = 0;
  }
  for (int32_t s = 0; s < kRacerSlotCount; ++s) {
    netSlotVehicles[s] = -1;
    netSlotPlayers[s] = -1;
    slotSenders[s] = 0;
  }
  netAcceptingJoins = 1;
  netPlayerCount = 0;
  netJoinReplied = 0;
  netHostSlot = 0;
  netJoinWindow = kNetJoinWindowFrames;
  netPaused = 0;
  netHostRunning = 0;
  netGameActive = 1;
  netCountdownReports = 0;
  netAllReady = 0;
  netJoinCloseDelay = kNetJoinCloseDelay;
  knownSlotsMask = reportedSlotsMask = 0;
  netSlotGranted = 0;
  joinsClosedRepeats = 0;
  RestoreRacerSlots();
  if (netIsHost) {
    netHostVehicle = racerSlots[0].vehicleIndex;
    netLocalSlot = 0;
    netNextSlot = 1;
    return;
  }
  if (netStartAllowed == 0) {
    raceExitRequest = 1;
    raceState = 0;
    return;
  }
  netNextSlot = 0;
  netLocalSlot = -1;
  AskToJoin();
  // The slot reply (102) and the grant (100) come together; a lost one is asked for again.
  if (!WaitRepeating(netJoinReplied, AskToJoin) || !WaitRepeating(netSlotGranted, AskToJoin)) {
    netLeaveRequest = 1;
    raceExitRequest = 1;
    raceState = 0;
    netLocalSlot = 0;
  }
}

void NetRecordHostTicks(int32_t frameTicks, int32_t previousTicks) {
  netSlotTickCounters[0] = frameTicks;
  netSlotTicksElapsed[0] = previousTicks;
}

void NetCopyDistanceRun() {
  for (int32_t s = 0; s < kRacerSlotCount; ++s)
    linkedRaceDistances[s] = racerSlots[s].vehicle ? racerSlots[s].vehicle->distanceRun : 0;
}

void ResetNetGameState() {
  if (netLobby) netLobby->Release();
  netLobby = nullptr;
  ExNetFreePlayer(netLocalPlayer);
  netLocalPlayer = nullptr;
  std::memset(netGameName, 0, sizeof netGameName);
  std::memset(netProviderNames, 0, sizeof netProviderNames);
  std::memset(netProviderConnections, 0, sizeof netProviderConnections);
  std::memset(netSessionNames, 0, sizeof netSessionNames);
  netProviderLast = -1;
  netSessionCount = 0;
  std::memset(&netOutMessage, 0, sizeof netOutMessage);
  netRaceCount = 1;
  netRaceNumber = 0;
  std::memset(netTracks, 0, sizeof netTracks);
  netLapCount = 3;
  netBonusGates = 0;
  netGameActive = netIsHost = netHostSlot = netLocalSlot = netNextSlot = netHostVehicle = 0;
  for (int32_t s = 0; s < kRacerSlotCount; ++s) netSlotVehicles[s] = netSlotPlayers[s] = -1;
  netPlayerCount = 0;
  netStartReplied = netStartAllowed = netHostRunning = netLeaveRequest = 0;
  netAcceptingJoins = netPaused = netAllReady = 0;
  netSeriesStarted = 1;
  netJoinReplied = netJoinWindow = netCountdownReports = netRejoinCount = 0;
  netJoinCloseDelay = kNetJoinCloseDelay;
  saveRacerSlotsRequest = 0;
  std::memset(netSavedRacerSlots, 0, sizeof netSavedRacerSlots);
  std::memset(netSlotTickCounters, 0, sizeof netSlotTickCounters);
  std::memset(netSlotTicksElapsed, 0, sizeof netSlotTicksElapsed);
  std::memset(linkedRaceDistances, 0, sizeof linkedRaceDistances);
  std::memset(netTakenSlots, 0, sizeof netTakenSlots);
  netBadMessages = 0;
  netHostLost = 0;
  netStatesApplied = 0;
  netHostPlayer = 0;
  knownSlotsMask = reportedSlotsMask = 0;
  std::memset(slotSenders, 0, sizeof slotSenders);
  std::memset(warnedStateSenders, 0, sizeof warnedStateSenders);
  netSlotGranted = 0;
  joinsClosedRepeats = 0;
}

