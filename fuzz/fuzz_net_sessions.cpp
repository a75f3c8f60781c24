// What peers send about sessions and players, from the datagram to the game: the session service
// takes each datagram as from a peer's address, the platform's wrapper copies the sessions and
// players it lists, and the game makes its join page's rows and takes its messages.
//
// Input: a mode byte (bit 0: this machine hosts a session; else it searches for one), then
// records of a source byte, a 16-bit little-endian length and that many bytes of one datagram.
// The source byte picks the sending machine (bits 0-1 its address, 2-3 its port); with bit 7 the
// datagram's sender field becomes the id of remote player (bits 4-5), as a peer knows its ids.
// With bit 6 (hosting) its session field becomes the hosted session's and a join's token the one
// the host's challenge gives its source, as a peer that hears the host knows them.
// A session answer always comes from the port it names, as the service requires.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/target_support.h"
#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "host/dplay/dplay.h"
#include "host/drivers/headless/headless.h"
#include "host/win/settings.h"
#include "platform/net_sessions.h"

namespace {
volatile uint32_t sink;

void Start() {
  FuzzFolder();
  // No datagram leaves or reaches the object through its sockets: peers speak only through the
  // input. Loopback and a port of its own keep a run off the network all the same.
  HostSetSetting("DUNEX_NET_BIND", "127.0.0.1");
  HostSetSetting("DUNEX_NET_HOST", "127.0.0.1");
  HostSetSetting("DUNEX_NET_PORT", std::to_string(20000 + ::getpid() % 20000));
  NetFillSessionDesc();
  ExNetCreate();
  ExNetEnumConnections();
  for (ExNetConnection* c = netConnections; c; c = c->next)
    if (c->provider && IsEqualGUID(*c->provider, DPSPGUID_TCPIP) && ExNetInitConnection(c)) break;
  if (netState != 2 || !HostDplaySilence(netInterface)) __builtin_trap();
}

std::vector<DPID> RemotePlayers() {
  std::vector<DPID> ids;
  ExNetEnumPlayers(nullptr);
  for (ExNetPlayer* p = netPlayers; p; p = p->next) {
    if (!p->name) __builtin_trap();
    if (!(p->type & DPPLAYER_LOCAL)) ids.push_back(p->id);
    for (const char* name : {p->name->lpszShortNameA, p->name->lpszLongNameA})
      if (name) sink = sink + static_cast<uint32_t>(std::strlen(name));
  }
  return ids;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = (Start(), true);
  static int runs = 0;
  (void)started;
  // The boxes a vanished host shows pile up in the headless record; start it clean now and then.
  if (runs++ % 4096 == 0) HeadlessReset();
  const bool host = FuzzSelector(data, size) & 1;
  GUID instance{};  // the hosted session's
  if (host) {
    if (!ExNetHostSession("FUZZ HOST")) __builtin_trap();
    NetCreateLocalPlayer("HOST");
    alignas(8) uint8_t buffer[256];
    DWORD n = sizeof buffer;
    DPSESSIONDESC2 desc{};
    if (netInterface->GetSessionDesc(buffer, &n) == DP_OK) std::memcpy(&desc, buffer, sizeof desc);
    instance = desc.guidInstance;
  } else if (runs % 64 == 1) {
    // The sessions found so far are dropped by a search that waits; a short one now and then.
    DPSESSIONDESC2 desc{};
    desc.dwSize = sizeof desc;
    desc.guidApplication = kDunexApplication;
    netInterface->EnumSessions(&desc, 1, [](const DPSESSIONDESC2*, DWORD*, DWORD, void*) -> BOOL { return FALSE; },
                               nullptr, 0);
  }
  std::vector<DPID> remote;
  std::vector<uint8_t> datagram;
  while (size >= 3) {
    const uint8_t source = data[0];
    size_t length = data[1] | static_cast<size_t>(data[2]) << 8;
    data += 3;
    size -= 3;
    if (length > size) length = size;
    datagram.assign(data, data + length);
    data += length;
    size -= length;
    uint32_t address = 0x7F000002u + (source & 3);
    uint16_t port = static_cast<uint16_t>(30000 + ((source >> 2) & 3));
    if (datagram.size() >= 98 && datagram[5] == 2) port = static_cast<uint16_t>(datagram[96] | datagram[97] << 8);
    if ((source & 0x40) && host && datagram.size() >= 24) {
      std::memcpy(datagram.data() + 8, &instance, sizeof instance);
      uint64_t token = 0;
      if (datagram.size() == 60 && datagram[5] == 3 && HostDplayJoinToken(netInterface, address, port, &token))
        for (int i = 0; i < 8; ++i) datagram[52 + i] = static_cast<uint8_t>(token >> (8 * i));
    }
    if ((source & 0x80) && datagram.size() >= 28) {
      if (remote.empty()) remote = RemotePlayers();
      if (!remote.empty()) {
        const DPID id = remote[((source >> 4) & 3) % remote.size()];
        for (int i = 0; i < 4; ++i) datagram[24 + i] = static_cast<uint8_t>(id >> (8 * i));
      }
    } else {
      remote.clear();  // a datagram may have added or removed players
    }
    HostDplayDeliver(netInterface, datagram.data(), datagram.size(), address, port);
  }
  if (host) {
    RemotePlayers();
    // The game's receive step, as the host of a race that has not started.
    ResetNetGameState();
    netGameActive = 1;
    netIsHost = 1;
    netPlayerCount = 1;
    NetReceiveMessages();
    NetReceiveMessages();
    ExNetCloseSession();
    ExNetEnumPlayers(nullptr);  // frees the list (there is no session now)
  } else {
    NetFindSessions(1);
    char rows[kNetSessionRows][kNetSessionRowBytes];
    NetListSessions(rows);
    for (int32_t r = 0; r < netSessionCount; ++r)
      for (int i = 0; i < kNetSessionRowBytes && rows[r][i]; ++i)
        if (rows[r][i] < 0x20 || rows[r][i] >= 0x7F || (rows[r][i] >= 'a' && rows[r][i] <= 'z'))
          __builtin_trap();  // the page font draws only these
    for (ExNetSession* s = netSessions; s; s = s->next)
      sink = sink + s->maxPlayers + s->currentPlayers + static_cast<uint32_t>(std::strlen(s->name));
  }
  return 0;
}
