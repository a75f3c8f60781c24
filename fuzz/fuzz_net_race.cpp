// A guest's traffic carried into a race this process hosts: the first track of the made data set set up
// for a network race, a guest joined through the session service (its join, its player and its
// join request delivered as datagrams from its address) and given racer slot 1, the field closed
// and the racers released; then the input's datagrams come from the guest's address while the
// race runs its frames (each frame's wait reads them), so a vehicle state the game takes is raced.
//
// Input: records of a flag byte, a 16-bit little-endian length and that many bytes. With flag bit
// 7 the bytes are a game message the guest's player sends the host (wrapped in a data datagram
// with the next sequence number); without it they are a whole datagram as it comes off the wire.
// Bits 0-1 are the race frames run after the record.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/target_support.h"
#include "game/frontend/front_end.h"
#include "game/render/race_drawing_setup.h"
#include "game/shell/data_files.h"
#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/shell/race_view_setup.h"
#include "game/sim/gates_and_lights.h"
#include "game/sim/level_objects.h"
#include "game/sim/race_progress.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "host/dplay/dplay.h"
#include "host/dplay/wire.h"
#include "host/drivers/headless/headless.h"
#include "host/win/settings.h"
#include "platform/app_shell.h"
#include "platform/display.h"
#include "platform/net_sessions.h"
#include "port/input_mapping.h"
#include "tests/fixtures/effects_data.h"
#include "tests/fixtures/race_sim_data.h"
#include "tests/fixtures/track_writer.h"
#include "tests/fixtures/world_data.h"

namespace {
constexpr uint32_t kGuestAddress = 0x7F000002u;
constexpr uint16_t kGuestPort = 30000;
std::vector<uint8_t> layout;  // the track's layout file as the data set holds it
std::vector<uint8_t> raced;   // the copy a run races on (the race writes into its tables)

void Start() {
  FuzzFolder();
  // Peers speak only through the input; loopback and a port of its own all the same.
  HostSetSetting("DUNEX_NET_BIND", "127.0.0.1");
  HostSetSetting("DUNEX_NET_HOST", "127.0.0.1");
  HostSetSetting("DUNEX_NET_PORT", std::to_string(20000 + ::getpid() % 20000));
  HeadlessCatchExit();
  appActive = 1;
  minimiseCount = 1;  // nothing is presented
  trackIndex = 0;
  mapNumber = trackTable[trackIndex].map;
  // The layout the data set holds for the track's map (its race layout), made as the data set
  // makes it.
  const int variant = mapNumber % 2, number = TrackLayoutNumber(6, 0, 0);
  TrackLayoutPlan plan = MakeWorldTrackLayout(variant, number);
  AddSceneryEffects(plan);
  AddRaceSimulationContent(plan, variant, number);
  layout = WriteMapFile(plan);
}

// One session object for the runs, cut off the network (the guest is the input); made again
// only when a run's race closed it.
bool Connect() {
  if (netInterface && netState >= 2) return true;
  ExNetCreate();
  ExNetEnumConnections();
  for (ExNetConnection* c = netConnections; c; c = c->next)
    if (c->provider && IsEqualGUID(*c->provider, DPSPGUID_TCPIP) && ExNetInitConnection(c)) break;
  return netState == 2 && HostDplaySilence(netInterface);
}

void Deliver(const WirePacket& packet) {
  const std::vector<uint8_t> bytes = WireEncode(packet);
  HostDplayDeliver(netInterface, bytes.data(), bytes.size(), kGuestAddress, kGuestPort);
}

GUID instance{};  // the hosted session's

GUID HostedInstance() {
  alignas(8) uint8_t buffer[256];
  DWORD n = sizeof buffer;
  DPSESSIONDESC2 desc{};
  if (netInterface->GetSessionDesc(buffer, &n) == DP_OK) std::memcpy(&desc, buffer, sizeof desc);
  return desc.guidInstance;
}

DPID GuestPlayer() {
  ExNetEnumPlayers(nullptr);
  for (ExNetPlayer* p = netPlayers; p; p = p->next)
    if (!(p->type & DPPLAYER_LOCAL)) return p->id;
  return 0;
}

// The host's session, the guest in it, and the race set up as the race session does, racing.
bool StartRace(DPID* guest, uint32_t* sequence) {
  ResetNetGameState();
  if (!Connect()) return false;
  NetFillSessionDesc();
  if (!ExNetHostSession("FUZZ RACE") || !NetCreateLocalPlayer("QEV")) return false;
  instance = HostedInstance();
  WirePacket join;
  join.header.kind = WireKind::Join;
  join.header.session = instance;
  join.application = kDunexApplication;
  // The host's challenge is not heard (the object is cut off): the guest echoes the token the
  // challenge holds, as a guest that reads it does.
  if (!HostDplayJoinToken(netInterface, kGuestAddress, kGuestPort, &join.token)) return false;
  Deliver(join);
  WirePacket ask;
  ask.header.kind = WireKind::PlayerRequest;
  ask.header.session = instance;
  ask.tag = 1;
  ask.shortName = "TURQ";
  ask.longName = "Dunex Player";
  Deliver(ask);
  *guest = GuestPlayer();
  if (!*guest) return false;

  netGameActive = 1;
  netIsHost = 1;
  raceState = 6;
  gameType = 0;
  menuExitCode = 1;
  raceLaps = 3;
  raceExitRequest = 0;
  levelTables = LevelTables{};
  size_t used = 0;
  raced = layout;
  if (ParseTrackData(raced.data(), raced.size(), &levelTables, &used) != TrackFileError::None) return false;
  // A new game's first four vehicles are open, in the level as in the progress it came from.
  for (int32_t v = 0; v < 4; ++v) {
    SetLevelSwitch(99 + v, kSwitchOn);
    switchProgress[99 + v] = kSwitchOn;
  }
  // What the race session makes ready after loading a track (its models, textures and sounds,
  // files of their own, stay out), then the per-race set-up.
  SetupRaceViews(0, mapNumber);
  AssignLevelLights();
  MarkBoxCarriers();
  InitFramePackets();
  InitTextureAnimations(mapNumber);
  racerSlots[0].vehicleIndex = 2;
  racerSlots[0].vehicle = &vehicles[2];
  PerRaceSetup();
  if (raceExitRequest) return false;

  // The guest asks to join with vehicle 3 and is granted slot 1; the field closes and the start
  // is over.
  raceState = 7;
  uint8_t request[kNetMessageBytes] = {};
  request[4] = NET_JOIN_REQUEST;
  request[16] = 3;
  WirePacket data;
  data.header.kind = WireKind::Data;
  data.header.session = instance;
  data.header.from = *guest;
  data.header.sequence = ++*sequence;
  data.data = request;
  data.dataSize = sizeof request;
  Deliver(data);
  NetReceiveMessages();
  if (netSlotPlayers[1] != static_cast<int32_t>(*guest)) return false;
  netAcceptingJoins = 0;
  netAllReady = 1;
  countdownStep = 0;
  for (RacerSlot& slot : racerSlots)
    if (slot.vehicle) slot.vehicle->controlWord &= ~CONTROL_HELD;
  return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  static int runs = 0;
  (void)started;
  // The boxes of the race's end pile up in the headless record; start it clean now and then.
  if (runs++ % 1024 == 0) HeadlessReset(), HeadlessCatchExit();
  DPID guest = 0;
  uint32_t sequence = 0;
  if (!StartRace(&guest, &sequence)) __builtin_trap();
  std::vector<uint8_t> bytes;
  int frames = 0;
  while (size >= 3 && frames < 64 && !raceExitRequest) {
    const uint8_t flags = data[0];
    size_t length = data[1] | static_cast<size_t>(data[2]) << 8;
    data += 3;
    size -= 3;
    if (length > size) length = size;
    bytes.assign(data, data + length);
    data += length;
    size -= length;
    if (flags & 0x80) {
      WirePacket message;
      message.header.kind = WireKind::Data;
      message.header.session = instance;
      message.header.from = guest;
      message.header.to = netLocalPlayer ? netLocalPlayer->id : 0;
      message.header.sequence = ++sequence;
      message.data = bytes.data();
      message.dataSize = bytes.size();
      Deliver(message);
    } else {
      HostDplayDeliver(netInterface, bytes.data(), bytes.size(), kGuestAddress, kGuestPort);
    }
    for (int n = 0; n < (flags & 3) && !raceExitRequest; ++n, ++frames) RunRaceFrame();
  }
  // What came last is read and raced too.
  for (int n = 0; n < 2 && !raceExitRequest; ++n) RunRaceFrame();
  ExNetCloseSession();
  ExNetEnumPlayers(nullptr);  // frees the list (there is no session now)
  levelTables = LevelTables{};
  return 0;
}
