/*
 * Runs multiplayer sessions over UDP behind the session object, and offers a lobby object that
 * builds connection addresses. A caller hands an address to InitializeConnection, which opens a
 * socket and starts the service thread, then searches with EnumSessions and creates or joins with
 * Open. The thread passes datagrams to HandleLocked and sends keep-alives; blocking calls wait on
 * cv_ for the fields HandleLocked fills. Callers and thread share their state under m_, which
 * methods ending in Locked expect to be held. The host grants player ids, while player data goes
 * straight between machines.
 */
#include "host/dplay/dplay.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "host/dplay/address.h"
#include "host/dplay/join_token.h"
#include "host/dplay/wire.h"
#include "host/win/faults.h"
#include "host/win/settings.h"

const GUID CLSID_DirectPlay = {0x6b8e2a10, 0x5c3f, 0x4d21, {0x9a, 0x11, 0x30, 0x44, 0x72, 0xd0, 0x01, 0x01}};
const GUID IID_IDirectPlay3A = {0x6b8e2a10, 0x5c3f, 0x4d21, {0x9a, 0x11, 0x30, 0x44, 0x72, 0xd0, 0x01, 0x02}};
const GUID IID_IDirectPlayLobby = {0x6b8e2a10, 0x5c3f, 0x4d21, {0x9a, 0x11, 0x30, 0x44, 0x72, 0xd0, 0x01, 0x03}};
const GUID IID_IDirectPlayLobby2A = {0x6b8e2a10, 0x5c3f, 0x4d21, {0x9a, 0x11, 0x30, 0x44, 0x72, 0xd0, 0x01, 0x04}};
const GUID DPSPGUID_IPX = {0x6b8e2a10, 0x5c3f, 0x4d21, {0x9a, 0x11, 0x30, 0x44, 0x72, 0xd0, 0x02, 0x01}};
const GUID DPSPGUID_TCPIP = {0x6b8e2a10, 0x5c3f, 0x4d21, {0x9a, 0x11, 0x30, 0x44, 0x72, 0xd0, 0x02, 0x02}};
const GUID DPSPGUID_MODEM = {0x6b8e2a10, 0x5c3f, 0x4d21, {0x9a, 0x11, 0x30, 0x44, 0x72, 0xd0, 0x02, 0x03}};
const GUID DPAID_ServiceProvider = {0x6b8e2a10, 0x5c3f, 0x4d21, {0x9a, 0x11, 0x30, 0x44, 0x72, 0xd0, 0x03, 0x01}};
const GUID DPAID_INet = {0x6b8e2a10, 0x5c3f, 0x4d21, {0x9a, 0x11, 0x30, 0x44, 0x72, 0xd0, 0x03, 0x02}};

namespace {
int liveDplayObjects = 0;
int liveLobbyObjects = 0;

constexpr uint16_t kDefaultDiscoveryPort = 28760;
constexpr size_t kQueueLimit = 512;
constexpr int kAliveEveryMs = 250;
constexpr int kRetryEveryMs = 150;
constexpr int kAnswersPerSecond = 32;        // session answers to one address
constexpr size_t kAnsweredAddresses = 1024;  // addresses counted at once
constexpr size_t kPlayerlessPeers = kWireMaxPlayers;  // admitted machines yet to take a player

using Clock = std::chrono::steady_clock;
// Steady time, so a change of the wall clock neither ends nor stretches a wait or a timeout.
int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// A whole-number setting within [low, high], else the fallback.
long NumberSetting(const char* name, long fallback, long low, long high) {
  std::string text = HostSetting(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  // The text must be a number to its last character: "80x" stops at the x and gives the fallback.
  // A number too large for long comes back as the largest long and fails the ranges used here.
  long v = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != 0 || v < low || v > high) return fallback;
  return v;
}

// Takes dotted decimal only; a host name gives false. The result is in host byte order, which is
// how Endpoint and the bind and host addresses keep it.
bool ParseIpv4(const std::string& text, uint32_t* address) {
  in_addr a{};
  if (inet_pton(AF_INET, text.c_str(), &a) != 1) return false;
  *address = ntohl(a.s_addr);
  return true;
}

// A machine is known by the address and port its datagrams come from. Both are in host byte order,
// and the ordering lets it serve as a map key.
struct Endpoint {
  uint32_t address = 0;
  uint16_t port = 0;
  bool operator==(const Endpoint& o) const { return address == o.address && port == o.port; }
  bool operator<(const Endpoint& o) const { return address != o.address ? address < o.address : port < o.port; }
};

struct Player {
  DPID id = 0;
  Endpoint where;  // the machine it plays on (none for a local player)
  bool local = false;
  std::string shortName, longName;
};

struct Peer {
  int64_t lastHeardMs = 0;
  // Newest data number taken from this machine; meaningless until sequenced is set, so the first
  // number is accepted whatever it is.
  uint32_t lastSequence = 0;
  bool sequenced = false;
  // When the host admitted the machine, until it takes its first player (0: not waiting). A
  // machine that never takes one is dropped, and never counts toward the session's size.
  int64_t awaitingPlayerSinceMs = 0;
};

struct FoundSession {
  WireSessionInfo info;
  Endpoint where;
};

struct Queued {
  DPID from, to;
  std::vector<uint8_t> bytes;
};

// Reads at most kWireMaxName bytes, so a longer name is cut and a missing terminating zero does
// not lead the read further. Null gives an empty name.
std::string CappedName(const char* name) {
  if (!name) return {};
  std::string s(name, strnlen(name, kWireMaxName));
  return s;
}

// A new instance per session keeps late datagrams of an earlier one apart: their header no longer
// matches session_.instance.
GUID RandomGuid() {
  std::random_device device;
  GUID g{};
  g.Data1 = device();
  g.Data2 = static_cast<uint16_t>(device());
  g.Data3 = static_cast<uint16_t>(device());
  for (uint8_t& b : g.Data4) b = static_cast<uint8_t>(device());
  return g;
}

// One network connection and at most one session on it. socket_ and the thread last from
// InitializeConnection to destruction, while open_, players_ and peers_ come and go with Open and
// Close. User callbacks run with m_ released, on copies, so a callback may call back into the
// object.
class DirectPlayObject : public HostComObject<IDirectPlay3A, liveDplayObjects> {
 public:
  ~DirectPlayObject() override {
    {
      // The lock must be released before the join below, because Service takes it to see stop_;
      // holding it would wait forever. The thread notices after a poll of at most 50 ms. socket_
      // is closed last, once nothing polls it.
      std::unique_lock<std::mutex> lock(m_);
      if (open_) CloseLocked();
      stop_ = true;
    }
    if (thread_.joinable()) thread_.join();
    if (socket_ >= 0) ::close(socket_);
  }

  // Cuts the machine off without a farewell: SendLocked sends nothing and Service throws away what
  // it reads, so the others see a timeout. Deliver still reaches HandleLocked.
  void Silence() {
    std::lock_guard<std::mutex> lock(m_);
    silent_ = true;
  }

  void Deliver(const uint8_t* bytes, size_t size, const Endpoint& src) {
    std::lock_guard<std::mutex> lock(m_);
    if (size <= kWireMaxDatagram) HandleLocked(bytes, size, src);
  }

  // Gives the token that a Challenge to src would carry at this moment, so a join can be delivered
  // as proven without seeing the challenge.
  bool JoinTokenFor(const Endpoint& src, uint64_t* token) {
    std::lock_guard<std::mutex> lock(m_);
    if (!open_ || !isHost_) return false;
    *token = JoinToken(src.address, src.port, session_.instance, NowMs() / kJoinTokenSlotMs);
    return true;
  }

  HostDplayCounters Counters() {
    std::lock_guard<std::mutex> lock(m_);
    return counters_;
  }

  // Lists three fixed providers. The address and name last just for the callback, which must copy
  // what it keeps; a false return ends the list. The modem appears here, but InitializeConnection
  // refuses it as unavailable.
  HRESULT EnumConnections(const GUID*, LPDPENUMCONNECTIONSCALLBACK callback, void* context, DWORD) override {
    if (!callback) return DPERR_INVALIDPARAMS;
    struct Provider {
      const GUID* guid;
      const char* name;
      bool inet;
    };
    const Provider providers[] = {{&DPSPGUID_IPX, "IPX network (local broadcast)", false},
                                  {&DPSPGUID_TCPIP, "Internet TCP/IP network", true},
                                  {&DPSPGUID_MODEM, "Modem (not present)", false}};
    for (const Provider& p : providers) {
      // A host string of just its zero, which the parser requires. It reads as an empty host, and
      // InitializeConnection then consults DUNEX_NET_HOST.
      char empty = 0;
      DPCOMPOUNDADDRESSELEMENT elements[2] = {{DPAID_ServiceProvider, sizeof(GUID), const_cast<GUID*>(p.guid)},
                                              {DPAID_INet, 1, &empty}};
      std::vector<uint8_t> address = BuildCompoundAddress(elements, p.inet ? 2 : 1);
      DPNAME name{sizeof(DPNAME), 0, const_cast<char*>(p.name), nullptr};
      if (!callback(p.guid, address.data(), static_cast<DWORD>(address.size()), &name, 0, context)) break;
    }
    return DP_OK;
  }

  // Reads the settings, opens the socket and starts the service thread. socket_ is set after the
  // checks that can refuse, so a failed call may be repeated with other settings.
  HRESULT InitializeConnection(void* connection, DWORD) override {
    ParsedAddress address;
    if (!ParseCompoundAddress(connection, &address) || !address.hasProvider) return DPERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(m_);
    // The same connection again (a second search of the join page) is no failure.
    if (socket_ >= 0) return IsEqualGUID(address.provider, provider_) ? DP_OK : DPERR_ALREADYINITIALIZED;
    if (!IsEqualGUID(address.provider, DPSPGUID_TCPIP) && !IsEqualGUID(address.provider, DPSPGUID_IPX))
      return DPERR_UNAVAILABLE;
    if (HostCallFails("InitializeConnection")) return DPERR_UNAVAILABLE;
    discoveryPort_ = static_cast<uint16_t>(NumberSetting("DUNEX_NET_PORT", kDefaultDiscoveryPort, 1, 65535));
    enumMs_ = static_cast<int>(NumberSetting("DUNEX_NET_ENUM_MS", 300, 10, 10000));
    timeoutMs_ = static_cast<int>(NumberSetting("DUNEX_NET_TIMEOUT_MS", 5000, 100, 600000));
    bindAddress_ = INADDR_ANY;
    std::string bind = HostSetting("DUNEX_NET_BIND");
    if (!bind.empty() && !ParseIpv4(bind, &bindAddress_)) return DPERR_INVALIDPARAMS;
    // The TCP/IP provider asks a named host when it has one; IPX always broadcasts.
    hostAddress_ = 0;
    if (IsEqualGUID(address.provider, DPSPGUID_TCPIP)) {
      std::string host = address.host.empty() ? HostSetting("DUNEX_NET_HOST") : address.host;
      if (!host.empty() && !ParseIpv4(host, &hostAddress_)) return DPERR_INVALIDPARAMS;
    }
    // Port 0 lets the system pick a free port, so several programs can run on one machine.
    // Datagrams are sent from this socket, and its port becomes part of the machine's identity to
    // the others.
    int s = OpenSocket(bindAddress_, 0, false);
    if (s < 0) return DPERR_UNAVAILABLE;
    socket_ = s;
    provider_ = address.provider;
    thread_ = std::thread([this] { Service(); });
    return DP_OK;
  }

  // Without DPENUMSESSIONS_ASYNC it clears the old finds, then blocks while HandleLocked fills
  // found_. With the flag it sends one query and at once reports what earlier answers have left
  // there, so results build up over repeated calls.
  HRESULT EnumSessions(DPSESSIONDESC2* desc, DWORD timeOut, LPDPENUMSESSIONSCALLBACK2 callback, void* context,
                       DWORD flags) override {
    if (!desc || desc->dwSize != sizeof(DPSESSIONDESC2) || !callback) return DPERR_INVALIDPARAMS;
    std::vector<FoundSession> found;
    {
      std::unique_lock<std::mutex> lock(m_);
      if (socket_ < 0) return DPERR_UNINITIALIZED;
      enumApplication_ = desc->guidApplication;
      if (!(flags & DPENUMSESSIONS_ASYNC)) {
        found_.clear();
        // A timeOut of 0 means the configured span, 300 ms by default; 60000 is cut to 10000. At
        // 300 ms the queries leave at about 0, 100 and 200 ms.
        const int64_t until = NowMs() + (timeOut ? std::min<DWORD>(timeOut, 10000) : enumMs_);
        // The query goes out every 100 ms: a datagram may be lost. An answer does not send the
        // next one sooner, so a search asks at a steady rate that hosts answer in full.
        int64_t nextQuery = 0;
        while (NowMs() < until && !stop_) {
          if (NowMs() >= nextQuery) {
            SendQueryLocked();
            nextQuery = NowMs() + 100;
          }
          // Sleeps to the next query or the end, whichever is sooner; the floor of 1 ms covers a
          // moment that has passed since the loop test. The wait gives up the lock, which lets
          // Service store answers.
          cv_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(std::min(until, nextQuery) - NowMs(), 1)));
        }
      } else {
        SendQueryLocked();
      }
      for (const auto& [instance, session] : found_) {
        if (!IsEqualGUID(session.info.application, desc->guidApplication)) continue;
        const bool available = session.info.currentPlayers < session.info.maxPlayers;
        // Full sessions are shown only with DPENUMSESSIONS_ALL and without
        // DPENUMSESSIONS_AVAILABLE; with neither flag they are left out.
        if ((flags & DPENUMSESSIONS_AVAILABLE || !(flags & DPENUMSESSIONS_ALL)) && !available) continue;
        found.push_back(session);
      }
    }
    for (const FoundSession& session : found) {
      DPSESSIONDESC2 d{};
      d.dwSize = sizeof d;
      d.dwFlags = session.info.flags;
      d.guidInstance = session.info.instance;
      d.guidApplication = session.info.application;
      d.dwMaxPlayers = session.info.maxPlayers;
      d.dwCurrentPlayers = session.info.currentPlayers;
      std::string name = session.info.name;
      d.lpszSessionNameA = name.data();
      d.dwUser1 = session.info.user[0];
      d.dwUser2 = session.info.user[1];
      d.dwUser3 = session.info.user[2];
      d.dwUser4 = session.info.user[3];
      DWORD t = timeOut;
      if (!callback(&d, &t, 0, context)) return DP_OK;
    }
    DWORD t = timeOut;
    // A null session with DPESC_TIMEDOUT marks the end of the list. A callback that stopped early
    // does not get it.
    callback(nullptr, &t, DPESC_TIMEDOUT, context);
    return DP_OK;
  }

  // Creating is immediate. Joining blocks until HandleLocked sets joinResult_: normally the first
  // Join carries token 0 and draws a Challenge, and the second carries its token and draws an
  // Accept, by which time session_, players_ and peers_ are filled.
  HRESULT Open(DPSESSIONDESC2* desc, DWORD flags) override {
    if (!desc || desc->dwSize != sizeof(DPSESSIONDESC2)) return DPERR_INVALIDPARAMS;
    std::unique_lock<std::mutex> lock(m_);
    if (socket_ < 0) return DPERR_UNINITIALIZED;
    if (open_) return DPERR_ALREADYINITIALIZED;
    if (flags & DPOPEN_CREATE) {
      if (desc->dwMaxPlayers == 0 || desc->dwMaxPlayers > kWireMaxPlayers) return DPERR_INVALIDPARAMS;
      // Opened before the session is written, so a failure leaves the object closed. Queries
      // arrive on this port; answers still leave from socket_.
      int d = OpenSocket(bindAddress_, discoveryPort_, true);
      if (d < 0) return DPERR_UNAVAILABLE;
      discovery_ = d;
      session_ = WireSessionInfo{};
      session_.instance = RandomGuid();
      session_.application = desc->guidApplication;
      session_.flags = desc->dwFlags;
      session_.maxPlayers = desc->dwMaxPlayers;
      session_.user[0] = desc->dwUser1;
      session_.user[1] = desc->dwUser2;
      session_.user[2] = desc->dwUser3;
      session_.user[3] = desc->dwUser4;
      session_.name = CappedName(desc->lpszSessionNameA);
      desc->guidInstance = session_.instance;
      isHost_ = true;
      open_ = true;
      std::random_device device;
      // A random start makes ids of separate sessions unlikely to coincide and stays clear of 1,
      // which pendingId_ uses for waiting. A draw of 0x1234 gives 0x123500.
      nextId_ = 0x100 + (device() & 0xFFFF) * 0x100;
      return DP_OK;
    }
    if (!(flags & DPOPEN_JOIN)) return DPERR_INVALIDPARAMS;
    auto it = found_.find(GuidKey(desc->guidInstance));
    if (it == found_.end()) return DPERR_NOSESSIONS;
    host_ = it->second.where;
    joinInstance_ = desc->guidInstance;
    joining_ = true;
    // 1 means no answer yet; HandleLocked replaces it with DP_OK or an error. A joinToken_ of 0
    // likewise means no challenge yet.
    joinResult_ = 1;
    joinToken_ = 0;
    // The host first answers with a challenge; the join goes again at once with its token.
    const int64_t until = NowMs() + std::min(timeoutMs_, 5000);
    int64_t nextJoin = 0;
    uint64_t sentToken = 0;
    while (joinResult_ == 1 && NowMs() < until && !stop_) {
      // Sends when the 150 ms retry is due, or at once when a Challenge has brought a token not
      // yet sent.
      if (NowMs() >= nextJoin || joinToken_ != sentToken) {
        WirePacket join;
        join.header.kind = WireKind::Join;
        join.header.session = joinInstance_;
        join.application = it->second.info.application;
        join.token = sentToken = joinToken_;
        SendLocked(join, host_);
        nextJoin = NowMs() + kRetryEveryMs;
      }
      cv_.wait_for(lock, std::chrono::milliseconds(std::max<int64_t>(nextJoin - NowMs(), 1)));
    }
    // From here a late Accept or Refuse is ignored; an Accept could otherwise replace the session
    // in use.
    joining_ = false;
    if (joinResult_ == 1) return DPERR_TIMEOUT;
    if (joinResult_ != DP_OK) return joinResult_;
    isHost_ = false;
    open_ = true;
    return DP_OK;
  }

  HRESULT Close() override {
    std::lock_guard<std::mutex> lock(m_);
    if (!open_) return DPERR_NOCONNECTION;
    CloseLocked();
    return DP_OK;
  }

  // A host takes an id itself. A guest repeats its request to the host and waits for pendingId_ to
  // change; the host tells the other machines, so a guest announces nothing.
  HRESULT CreatePlayer(DPID* id, DPNAME* name, HANDLE, void*, DWORD, DWORD) override {
    if (!id) return DPERR_INVALIDPARAMS;
    std::unique_lock<std::mutex> lock(m_);
    if (!open_) return DPERR_NOCONNECTION;
    Player player;
    player.local = true;
    if (name) {
      player.shortName = CappedName(name->lpszShortNameA);
      player.longName = CappedName(name->lpszLongNameA);
    }
    if (isHost_) {
      if (players_.size() >= session_.maxPlayers) return DPERR_CANTADDPLAYER;
      player.id = NewIdLocked();
    } else {
      // One tag serves for the repeats of this request, so the host can recognise them and grant
      // the same id again.
      pendingTag_ = static_cast<uint32_t>(NowMs()) ^ 0x5A5A0000u;
      // 1 means waiting, 0 refused, and another value is the granted id.
      pendingId_ = 1;
      const int64_t until = NowMs() + std::min(timeoutMs_, 5000);
      while (pendingId_ == 1 && open_ && NowMs() < until && !stop_) {
        WirePacket ask;
        ask.header.kind = WireKind::PlayerRequest;
        ask.header.session = session_.instance;
        ask.tag = pendingTag_;
        ask.shortName = player.shortName;
        ask.longName = player.longName;
        SendLocked(ask, host_);
        cv_.wait_for(lock, std::chrono::milliseconds(kRetryEveryMs));
      }
      if (pendingId_ == 1) return DPERR_TIMEOUT;
      if (pendingId_ == 0) return DPERR_CANTADDPLAYER;
      player.id = pendingId_;
    }
    players_[player.id] = player;
    *id = player.id;
    // The empty endpoint matches no peer, so every peer is told, and its address 0 makes them
    // place the player on the sending host.
    if (isHost_) AnnouncePlayerLocked(player, Endpoint{});
    return DP_OK;
  }

  HRESULT DestroyPlayer(DPID id) override {
    std::lock_guard<std::mutex> lock(m_);
    auto it = players_.find(id);
    if (it == players_.end() || !it->second.local) return DPERR_INVALIDPLAYER;
    players_.erase(it);
    WirePacket gone;
    gone.header.kind = WireKind::PlayerGone;
    gone.header.session = session_.instance;
    gone.id = id;
    for (const auto& [where, peer] : peers_) SendLocked(gone, where);
    return DP_OK;
  }

  HRESULT GetPlayerFlags(DPID id, DWORD* flags) override {
    if (!flags) return DPERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(m_);
    auto it = players_.find(id);
    if (it == players_.end()) return DPERR_INVALIDPLAYER;
    *flags = it->second.local ? DPPLAYER_LOCAL : 0;
    return DP_OK;
  }

  HRESULT EnumPlayers(GUID* instance, LPDPENUMPLAYERSCALLBACK2 callback, void* context, DWORD flags) override {
    if (!callback) return DPERR_INVALIDPARAMS;
    std::vector<Player> list;
    {
      std::lock_guard<std::mutex> lock(m_);
      if (!open_) return DPERR_NOCONNECTION;
      if ((flags & DPENUMPLAYERS_SESSION) && (!instance || !IsEqualGUID(*instance, session_.instance)))
        return DPERR_UNAVAILABLE;
      for (const auto& [id, player] : players_) list.push_back(player);
    }
    for (Player& p : list) {
      DPNAME name{sizeof(DPNAME), 0, p.shortName.data(), p.longName.data()};
      if (!callback(p.id, DPPLAYERTYPE_PLAYER, &name, p.local ? DPPLAYER_LOCAL : 0, context)) break;
    }
    return DP_OK;
  }

  // Writes the struct with the name right behind it in one block. With null data or too small a
  // size it returns the size needed: a five-letter name needs sizeof(DPSESSIONDESC2) + 6.
  // lpszSessionNameA points into the caller's buffer, so a moved copy of the block still points at
  // the old place.
  HRESULT GetSessionDesc(void* data, DWORD* size) override {
    if (!size) return DPERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(m_);
    if (!open_) return DPERR_NOCONNECTION;
    const DWORD need = static_cast<DWORD>(sizeof(DPSESSIONDESC2) + session_.name.size() + 1);
    if (!data || *size < need) {
      *size = need;
      return DPERR_BUFFERTOOSMALL;
    }
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.dwFlags = session_.flags;
    d.guidInstance = session_.instance;
    d.guidApplication = session_.application;
    d.dwMaxPlayers = session_.maxPlayers;
    d.dwCurrentPlayers = static_cast<DWORD>(players_.size());
    d.dwUser1 = session_.user[0];
    d.dwUser2 = session_.user[1];
    d.dwUser3 = session_.user[2];
    d.dwUser4 = session_.user[3];
    char* name = static_cast<char*>(data) + sizeof d;
    std::memcpy(name, session_.name.c_str(), session_.name.size() + 1);
    d.lpszSessionNameA = name;
    std::memcpy(data, &d, sizeof d);
    *size = need;
    return DP_OK;
  }

  // DP_OK means the message was handed over, not that it arrived; SendLocked reports no failure.
  // The packet borrows the caller's bytes, which are encoded or copied before the return.
  HRESULT Send(DPID from, DPID to, DWORD, void* data, DWORD size) override {
    if (!data || size == 0 || size > kWireMaxData) return DPERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(m_);
    if (!open_) return DPERR_NOCONNECTION;
    auto sender = players_.find(from);
    if (sender == players_.end() || !sender->second.local) return DPERR_INVALIDPLAYER;
    WirePacket packet;
    packet.header.kind = WireKind::Data;
    packet.header.session = session_.instance;
    packet.header.from = from;
    packet.header.to = to;
    packet.data = static_cast<const uint8_t*>(data);
    packet.dataSize = size;
    if (to == DPID_ALLPLAYERS) {
      // One datagram per machine, however many players it has. Local players get no copy.
      for (const auto& [where, peer] : peers_) {
        // The counter is shared by all destinations: two peers get 1 and 2, then 3 and 4. The gaps
        // a receiver sees do no harm, as it asks only for a newer number.
        packet.header.sequence = ++sequence_;
        SendLocked(packet, where);
      }
      return DP_OK;
    }
    auto target = players_.find(to);
    if (target == players_.end()) return DPERR_INVALIDPLAYER;
    if (target->second.local) {
      QueueLocked(from, to, packet.data, size);
      return DP_OK;
    }
    packet.header.sequence = ++sequence_;
    SendLocked(packet, target->second.where);
    return DP_OK;
  }

  // from and to act as filters on entry when their flags are set, and on success receive the
  // message's sender and target. Messages that fail a filter stay queued in their order.
  HRESULT Receive(DPID* from, DPID* to, DWORD flags, void* data, DWORD* size) override {
    if (!from || !to || !size) return DPERR_INVALIDPARAMS;
    std::lock_guard<std::mutex> lock(m_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if ((flags & DPRECEIVE_FROMPLAYER) && it->from != *from) {
        ++it;
        continue;
      }
      if ((flags & DPRECEIVE_TOPLAYER) && it->to != *to) {
        ++it;
        continue;
      }
      if (!data || it->bytes.size() > *size) {
        // Left at the head, it would block every later message.
        counters_.droppedOversize += 1;
        it = queue_.erase(it);
        continue;
      }
      std::memcpy(data, it->bytes.data(), it->bytes.size());
      *from = it->from;
      *to = it->to;
      *size = static_cast<DWORD>(it->bytes.size());
      queue_.erase(it);
      return DP_OK;
    }
    return DPERR_NOMESSAGES;
  }

 private:
  static std::string GuidKey(const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); }

  // Returns -1 on failure. Non-blocking mode lets Service read until nothing is left, and sending
  // to a broadcast address is refused without SO_BROADCAST.
  int OpenSocket(uint32_t address, uint16_t port, bool shared) {
    if (HostCallFails("socket")) return -1;
    int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (s < 0) return -1;
    int one = 1;
    setsockopt(s, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Every host of the machine listens on the one discovery port; a broadcast reaches each.
    if (shared) setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(address);
    a.sin_port = htons(port);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(s);
      return -1;
    }
    return s;
  }

  // Sends through socket_, so the receiver sees the port by which it knows this machine. A packet
  // that cannot be encoded, or a failed send, is dropped and not counted; joins and player
  // requests make up for loss by repeating.
  void SendLocked(const WirePacket& packet, const Endpoint& to) {
    std::vector<uint8_t> bytes = WireEncode(packet);
    if (bytes.empty() || socket_ < 0 || silent_) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(to.address);
    a.sin_port = htons(to.port);
    if (::sendto(socket_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a) ==
        static_cast<ssize_t>(bytes.size())) {
      counters_.datagramsSent += 1;
      counters_.bytesSent += bytes.size();
    }
  }

  // With a configured host the query goes there alone. Otherwise two broadcasts go out; a host
  // that hears both still makes one entry, since found_ is keyed by the session instance.
  void SendQueryLocked() {
    WirePacket query;
    query.header.kind = WireKind::Query;
    query.application = enumApplication_;
    if (hostAddress_) {
      SendLocked(query, Endpoint{hostAddress_, discoveryPort_});
      return;
    }
    SendLocked(query, Endpoint{0x7FFFFFFFu, discoveryPort_});  // the loopback network's broadcast
    SendLocked(query, Endpoint{0xFFFFFFFFu, discoveryPort_});
  }

  DPID NewIdLocked() {
    // Never 0 (the system's sender) nor 0xFFFFFFFF (the game's "nothing received").
    for (;;) {
      // Moves on past freed ids, so a departed player's id does not come straight back. The
      // players_ test matters on a machine that became host later, as its counter did not issue
      // the present ids.
      DPID id = nextId_++;
      if (id != 0 && id != 0xFFFFFFFFu && !players_.count(id)) return id;
    }
  }

  void QueueLocked(DPID from, DPID to, const uint8_t* bytes, size_t size) {
    if (queue_.size() >= kQueueLimit) {
      counters_.dropped += 1;
      return;
    }
    queue_.push_back(Queued{from, to, std::vector<uint8_t>(bytes, bytes + size)});
  }

  // Packs the words as little-endian u32 values: {DPSYS_HOST} gives 4 bytes, a player message 12.
  // It is addressed to the local player with the highest id, or to 0 when there is none.
  void QueueSystemLocked(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(w >> (8 * i)));
    DPID to = 0;
    for (const auto& [id, p] : players_)
      if (p.local) to = id;
    // Room for 16 beyond the player limit, so notices of players coming and going still fit behind
    // a backlog of data: data stops at 512, notices at 528.
    if (queue_.size() < kQueueLimit + 16) queue_.push_back(Queued{DPID_SYSMSG, to, bytes});
  }

  DPID LocalPlayerLocked() const {
    for (const auto& [id, p] : players_)
      if (p.local) return id;
    return 0;
  }

  void AnnouncePlayerLocked(const Player& player, const Endpoint& where) {
    WirePacket added;
    added.header.kind = WireKind::PlayerAdded;
    added.header.session = session_.instance;
    WirePlayerEntry e;
    e.id = player.id;
    e.address = where.address;
    e.port = where.port;
    e.shortName = player.shortName;
    e.longName = player.longName;
    added.players.push_back(e);
    for (const auto& [peer, state] : peers_)
      if (!(peer == where)) SendLocked(added, peer);
  }

  // Every player of the machine at `where` has gone: the others hear of each.
  // The grants of players that are gone: a peer that makes and drops players in turn must not
  // grow the table without end.
  void ForgetGrantsLocked() {
    for (auto it = grants_.begin(); it != grants_.end();) it = players_.count(it->second) ? std::next(it) : grants_.erase(it);
  }

  // Runs on a Leave, on a timeout and when AdmitPeerLocked needs room; it sends no datagram. where
  // must not refer to a key inside peers_, since the first statement erases that entry and later
  // ones still read where.
  void MachineGoneLocked(const Endpoint& where) {
    peers_.erase(where);
    for (auto it = players_.begin(); it != players_.end();) {
      if (!it->second.local && it->second.where == where) {
        QueueSystemLocked({DPSYS_DESTROYPLAYERORGROUP, DPPLAYERTYPE_PLAYER, it->first});
        it = players_.erase(it);
      } else {
        ++it;
      }
    }
    ForgetGrantsLocked();
    // Each guest decides from its own player list, so no vote is sent. With migration allowed and
    // ids 0x201 on machine B and 0x202 on C, B finds its own id lowest and becomes host, while C
    // points host_ at B.
    if (!isHost_ && where == host_) {
      // The host has gone: the machine of the lowest remaining player id becomes the host.
      DPID lowest = 0xFFFFFFFFu;
      bool localLowest = false;
      for (const auto& [id, p] : players_)
        if (id < lowest) {
          lowest = id;
          localLowest = p.local;
        }
      if ((session_.flags & DPSESSION_MIGRATEHOST) && localLowest) {
        isHost_ = true;
        QueueSystemLocked({DPSYS_HOST});
      } else if (lowest != 0xFFFFFFFFu) {
        host_ = players_[lowest].where;
      }
    }
  }

  // Leave goes out first, while peers_ still names the receivers. Unread messages are lost with
  // the queue. socket_ and the thread stay, so the object can search and open again.
  void CloseLocked() {
    WirePacket leave;
    leave.header.kind = WireKind::Leave;
    leave.header.session = session_.instance;
    for (const auto& [where, peer] : peers_) SendLocked(leave, where);
    peers_.clear();
    players_.clear();
    grants_.clear();
    queue_.clear();
    if (discovery_ >= 0) ::close(discovery_);
    discovery_ = -1;
    open_ = isHost_ = false;
  }

  // A query's answer is larger than the query and its source address is not proven: answers to
  // one address are capped per second, so a forged source cannot turn the host into an amplifier
  // aimed at it. A search asks ten times a second; a few machines behind one address still hear.
  // The answers to joins not yet proven (challenges, refusals) count here too.
  bool MayAnswerLocked(uint32_t address) {
    const int64_t now = NowMs();
    // Expired entries are swept only when the table is full. If it is still full then, a new
    // address gets no answer, while those already listed keep their share.
    if (answered_.size() >= kAnsweredAddresses)
      for (auto it = answered_.begin(); it != answered_.end();)
        it = now - it->second.since >= 1000 ? answered_.erase(it) : std::next(it);
    auto it = answered_.find(address);
    if (it == answered_.end()) {
      if (answered_.size() >= kAnsweredAddresses) {
        counters_.unanswered += 1;
        return false;
      }
      it = answered_.emplace(address, Answered{now, 0}).first;
    }
    // The second starts at the first answer: with 32 given since time 0, the next is refused until
    // 1000 ms have passed.
    if (now - it->second.since >= 1000) it->second = Answered{now, 0};
    if (it->second.count >= kAnswersPerSecond) {
      counters_.unanswered += 1;
      return false;
    }
    it->second.count += 1;
    return true;
  }

  void AddPeerLocked(const Endpoint& where) {
    Peer& p = peers_[where];
    p.lastHeardMs = NowMs();
  }

  // A machine whose join proved its address, waiting to take a player. Such machines do not
  // count toward the session, so their number is bounded here: past it the one waiting longest
  // makes room (a real guest asks for its player at once, well before it would be the oldest).
  void AdmitPeerLocked(const Endpoint& where) {
    std::vector<std::pair<int64_t, Endpoint>> waiting;
    for (const auto& [at, peer] : peers_)
      if (peer.awaitingPlayerSinceMs) waiting.emplace_back(peer.awaitingPlayerSinceMs, at);
    if (waiting.size() >= kPlayerlessPeers) MachineGoneLocked(std::min_element(waiting.begin(), waiting.end())->second);
    AddPeerLocked(where);
    // At least 1, because 0 means not waiting.
    peers_[where].awaitingPlayerSinceMs = std::max<int64_t>(NowMs(), 1);
  }

  // The socket was bound to port 0, so the real port is asked of the system. A searcher compares
  // it with the source port of the answer and ignores a mismatch.
  WireSessionInfo SessionNowLocked() const {
    WireSessionInfo info = session_;
    info.currentPlayers = static_cast<uint32_t>(players_.size());
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&a), &n) == 0) info.port = ntohs(a.sin_port);
    return info;
  }

  // Acts on one datagram. In the switch, return means handled or deliberately unanswered, and
  // break means it did not fit the state and is counted as dropped. Whatever a known peer sends
  // for this session renews lastHeardMs first, even when it is then dropped.
  void HandleLocked(const uint8_t* bytes, size_t size, const Endpoint& src) {
    counters_.datagramsReceived += 1;
    counters_.bytesReceived += size;
    WirePacket p;
    if (!WireDecode(bytes, size, &p)) {
      counters_.dropped += 1;
      return;
    }
    const bool inSession = open_ && IsEqualGUID(p.header.session, session_.instance);
    auto peer = peers_.find(src);
    const bool fromPeer = inSession && peer != peers_.end();
    if (fromPeer) peer->second.lastHeardMs = NowMs();
    switch (p.header.kind) {
      case WireKind::Query:
        if (open_ && isHost_ && IsEqualGUID(p.application, session_.application) && MayAnswerLocked(src.address)) {
          WirePacket reply;
          reply.header.kind = WireKind::Session;
          reply.session = SessionNowLocked();
          SendLocked(reply, src);
        }
        return;
      case WireKind::Session:
        // Takes up to 64 sessions; past that only known ones are updated. A later answer replaces
        // the earlier one, including the address used to join.
        if (src.port == p.session.port && IsEqualGUID(p.session.application, enumApplication_) &&
            p.session.maxPlayers <= kWireMaxPlayers && p.session.currentPlayers <= kWireMaxPlayers &&
            (found_.size() < 64 || found_.count(GuidKey(p.session.instance))))
          found_[GuidKey(p.session.instance)] = FoundSession{p.session, src};
        cv_.notify_all();
        return;
      case WireKind::Join: {
        if (!(open_ && isHost_ && IsEqualGUID(p.header.session, session_.instance) &&
              IsEqualGUID(p.application, session_.application)))
          break;
        // A join's source address is not proven until it echoes the token sent to it: before
        // that it makes no peer and gets only an answer no larger than itself, within the
        // answers one address gets a second. A forged source address gains nothing, and a
        // machine that takes no player is not counted, so neither can fill the session.
        const bool known = peers_.find(src) != peers_.end();
        const int64_t slot = NowMs() / kJoinTokenSlotMs;
        const bool proven = JoinTokenValid(p.token, src.address, src.port, session_.instance, slot);
        if (!known && players_.size() >= session_.maxPlayers) {
          if (!MayAnswerLocked(src.address)) return;
          WirePacket refuse;
          refuse.header.kind = WireKind::Refuse;
          refuse.header.session = p.header.session;
          refuse.reason = static_cast<uint32_t>(DPERR_CANTADDPLAYER);
          SendLocked(refuse, src);
          return;
        }
        if (!proven) {
          if (!MayAnswerLocked(src.address)) return;
          WirePacket challenge;
          challenge.header.kind = WireKind::Challenge;
          challenge.header.session = session_.instance;
          // The token is computed from the source, the session and the time slot, so nothing is
          // stored here for a machine that has not proven its address.
          challenge.token = JoinToken(src.address, src.port, session_.instance, slot);
          SendLocked(challenge, src);
          return;
        }
        if (!known) AdmitPeerLocked(src);
        WirePacket accept;
        accept.header.kind = WireKind::Accept;
        accept.header.session = session_.instance;
        accept.session = SessionNowLocked();
        for (const auto& [id, player] : players_) {
          WirePlayerEntry e;
          e.id = id;
          // A local player's entry is left without an address; the guest fills in the one it knows
          // the host by.
          if (!player.local) {
            e.address = player.where.address;
            e.port = player.where.port;
          }
          e.shortName = player.shortName;
          e.longName = player.longName;
          accept.players.push_back(e);
        }
        SendLocked(accept, src);
        return;
      }
      case WireKind::Challenge:
        if (!joining_ || !(src == host_) || !IsEqualGUID(p.header.session, joinInstance_) || p.token == 0) break;
        joinToken_ = p.token;
        cv_.notify_all();
        return;
      case WireKind::Accept:
      case WireKind::Refuse:
        if (!joining_ || !(src == host_) || !IsEqualGUID(p.header.session, joinInstance_)) break;
        if (p.header.kind == WireKind::Refuse) {
          // A refusal that carries DP_OK would read as success in Open, so it becomes
          // DPERR_GENERIC.
          joinResult_ = static_cast<HRESULT>(p.reason) == DP_OK ? DPERR_GENERIC : static_cast<HRESULT>(p.reason);
        } else if (!IsEqualGUID(p.session.instance, joinInstance_) || p.session.maxPlayers > kWireMaxPlayers) {
          break;
        } else {
          // The state is built before joinResult_ turns DP_OK, and under the same lock, so Open
          // wakes to a complete session. Machines of the listed players become peers too, not just
          // the host.
          session_ = p.session;
          players_.clear();
          peers_.clear();
          AddPeerLocked(host_);
          for (const WirePlayerEntry& e : p.players) AddRemotePlayerLocked(e, src);
          joinResult_ = DP_OK;
        }
        cv_.notify_all();
        return;
      case WireKind::PlayerRequest: {
        if (!fromPeer || !isHost_) break;
        WirePacket grant;
        grant.header.kind = WireKind::PlayerGrant;
        grant.header.session = session_.instance;
        grant.tag = p.tag;
        // A repeated request (its grant was lost) gets the id it was given.
        auto known = grants_.find({src, p.tag});
        if (known != grants_.end() && players_.count(known->second)) {
          grant.id = known->second;
        } else if (players_.size() < session_.maxPlayers) {
          Player player;
          player.id = NewIdLocked();
          player.where = src;
          player.shortName = p.shortName;
          player.longName = p.longName;
          players_[player.id] = player;
          grants_[{src, p.tag}] = player.id;
          grant.id = player.id;
          peer->second.awaitingPlayerSinceMs = 0;
          AnnouncePlayerLocked(player, src);
          QueueSystemLocked({DPSYS_CREATEPLAYERORGROUP, DPPLAYERTYPE_PLAYER, player.id});
        }
        SendLocked(grant, src);
        return;
      }
      case WireKind::PlayerGrant:
        if (!fromPeer || !(src == host_) || p.tag != pendingTag_ || pendingId_ != 1) break;
        // An id that cannot be used is turned into 0, a refusal. Storing 1 would make CreatePlayer
        // go on waiting.
        pendingId_ = (p.id == 1 || p.id == 0xFFFFFFFFu || players_.count(p.id)) ? 0 : p.id;
        cv_.notify_all();
        return;
      case WireKind::PlayerAdded:
        if (!fromPeer || !(src == host_) || p.players.size() != 1) break;
        if (!players_.count(p.players[0].id)) {
          AddRemotePlayerLocked(p.players[0], src);
          QueueSystemLocked({DPSYS_CREATEPLAYERORGROUP, DPPLAYERTYPE_PLAYER, p.players[0].id});
        }
        return;
      case WireKind::PlayerGone: {
        auto it = players_.find(p.id);
        // A player can be removed by its own machine or by the host, but a local player not by a
        // datagram.
        if (!fromPeer || it == players_.end() || it->second.local || !(it->second.where == src || src == host_)) break;
        players_.erase(it);
        ForgetGrantsLocked();
        QueueSystemLocked({DPSYS_DESTROYPLAYERORGROUP, DPPLAYERTYPE_PLAYER, p.id});
        return;
      }
      case WireKind::Data: {
        auto sender = players_.find(p.header.from);
        // The sender must be a player on the machine the datagram came from, so one machine cannot
        // speak for another's players.
        if (!fromPeer || sender == players_.end() || sender->second.local || !(sender->second.where == src)) break;
        DPID to = p.header.to;
        if (to == DPID_ALLPLAYERS) {
          to = LocalPlayerLocked();
        } else {
          auto target = players_.find(to);
          if (target == players_.end() || !target->second.local) break;
        }
        // Datagrams may come twice or out of order; only newer ones are taken.
        Peer& state = peer->second;
        // The signed difference survives wrap-around: after 0xFFFFFFFF, 1 differs by 2 and is
        // newer. A repeat gives 0 and 7 after 8 gives -1, and both are dropped.
        if (state.sequenced && static_cast<int32_t>(p.header.sequence - state.lastSequence) <= 0) break;
        state.sequenced = true;
        state.lastSequence = p.header.sequence;
        QueueLocked(p.header.from, to, p.data, p.dataSize);
        return;
      }
      case WireKind::Alive:
        if (!fromPeer) break;
        return;
      case WireKind::Leave:
        if (!fromPeer) break;
        MachineGoneLocked(src);
        return;
    }
    counters_.dropped += 1;
  }

  void AddRemotePlayerLocked(const WirePlayerEntry& e, const Endpoint& sender) {
    if (e.id == 0 || e.id == 0xFFFFFFFFu || players_.size() >= kWireMaxPlayers) return;
    Player player;
    player.id = e.id;
    // An entry without an address plays on the machine that sent it.
    player.where = e.address == 0 ? sender : Endpoint{e.address, e.port};
    player.shortName = e.shortName;
    player.longName = e.longName;
    players_[player.id] = player;
    // Guests exchange data and keep-alives directly, so a machine becomes a peer as soon as one of
    // its players is known.
    if (!peers_.count(player.where)) AddPeerLocked(player.where);
  }

  // Repeats three steps until stop_: wait up to 50 ms for a datagram, read what has come, and,
  // while a session is open, about every 250 ms send keep-alives and drop silent peers. The wait
  // runs without the lock so callers are not held up by it, and stop_ is therefore tested again
  // afterwards.
  void Service() {
    std::vector<uint8_t> buffer(kWireMaxDatagram + 1);
    int64_t lastAlive = 0;
    for (;;) {
      pollfd fds[2];
      int n = 0;
      {
        std::lock_guard<std::mutex> lock(m_);
        if (stop_) return;
        fds[n++] = pollfd{socket_, POLLIN, 0};
        if (discovery_ >= 0) fds[n++] = pollfd{discovery_, POLLIN, 0};
      }
      ::poll(fds, static_cast<nfds_t>(n), 50);
      std::lock_guard<std::mutex> lock(m_);
      if (stop_) return;
      for (int i = 0; i < n; ++i) {
        if (!(fds[i].revents & POLLIN)) continue;
        // The discovery socket may have been closed (and its number reused) while polling.
        if (fds[i].fd != socket_ && fds[i].fd != discovery_) continue;
        // At most 64 datagrams per socket and round, so a flood on one socket cannot keep the lock
        // or starve the other without end.
        for (int k = 0; k < 64; ++k) {
          sockaddr_in a{};
          socklen_t len = sizeof a;
          // MSG_TRUNC returns the datagram's full length even when the buffer is smaller, which is
          // how an oversized one is recognised and counted.
          ssize_t got = ::recvfrom(fds[i].fd, buffer.data(), buffer.size(), MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len);
          if (got < 0) break;
          // Read but thrown away, so old datagrams do not pile up in the socket.
          if (silent_) continue;
          Endpoint src{ntohl(a.sin_addr.s_addr), ntohs(a.sin_port)};
          if (static_cast<size_t>(got) > kWireMaxDatagram) {
            counters_.datagramsReceived += 1;
            counters_.dropped += 1;
            continue;
          }
          HandleLocked(buffer.data(), static_cast<size_t>(got), src);
        }
      }
      const int64_t now = NowMs();
      if (open_ && now - lastAlive >= kAliveEveryMs) {
        lastAlive = now;
        WirePacket alive;
        alive.header.kind = WireKind::Alive;
        alive.header.session = session_.instance;
        for (const auto& [where, peer] : peers_) SendLocked(alive, where);
        // A machine has as long to take its player as a guest waits for one; it may keep
        // itself heard, but without a player it holds a place in nothing.
        const int64_t playerWaitMs = std::min(timeoutMs_, 5000);
        // Collected first, because MachineGoneLocked erases from peers_ and would break the loop
        // over it.
        std::vector<Endpoint> silent;
        for (const auto& [where, peer] : peers_)
          if (now - peer.lastHeardMs > timeoutMs_ ||
              (peer.awaitingPlayerSinceMs && now - peer.awaitingPlayerSinceMs > playerWaitMs))
            silent.push_back(where);
        for (const Endpoint& where : silent) MachineGoneLocked(where);
      }
    }
  }

  std::mutex m_;
  // One condition serves search, join and player request. A wake-up may be meant for another, so
  // waiters test their own state again.
  std::condition_variable cv_;
  std::thread thread_;
  bool stop_ = false, silent_ = false;
  int socket_ = -1, discovery_ = -1;
  uint32_t bindAddress_ = 0, hostAddress_ = 0;
  uint16_t discoveryPort_ = kDefaultDiscoveryPort;
  int enumMs_ = 300, timeoutMs_ = 5000;
  GUID enumApplication_{}, provider_{};
  std::map<std::string, FoundSession> found_;
  bool open_ = false, isHost_ = false, joining_ = false;
  GUID joinInstance_{};
  HRESULT joinResult_ = 1;
  uint64_t joinToken_ = 0;  // the host's challenge to this machine's join
  WireSessionInfo session_;
  Endpoint host_;
  std::map<DPID, Player> players_;
  std::map<Endpoint, Peer> peers_;
  struct Answered {
    int64_t since;  // start of the second being counted
    int count;
  };
  std::map<uint32_t, Answered> answered_;
  // From machine and request tag to the id granted; filled on the host.
  std::map<std::pair<Endpoint, uint32_t>, DPID> grants_;
  std::deque<Queued> queue_;
  uint32_t sequence_ = 0;
  uint32_t pendingTag_ = 0;
  DPID pendingId_ = 1;
  DPID nextId_ = 0x100;
  HostDplayCounters counters_;
};

class LobbyObject : public HostComObject<IDirectPlayLobby2A, liveLobbyObjects> {
 public:
  // Both interface ids yield the same pointer, as the newer interface serves for the older one as
  // well.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (IsEqualGUID(iid, IID_IDirectPlayLobby2A) || IsEqualGUID(iid, IID_IDirectPlayLobby)) {
      AddRef();
      *object = static_cast<IDirectPlayLobby2A*>(this);
      return DP_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // size is the buffer's size on entry and the needed or written size on return, so a first call
  // with a null address asks for the length. Malformed elements give DPERR_INVALIDPARAMS instead.
  HRESULT CreateCompoundAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count, void* address,
                                DWORD* size) override {
    if (!size) return DPERR_INVALIDPARAMS;
    std::vector<uint8_t> bytes = BuildCompoundAddress(elements, count);
    if (bytes.empty()) return DPERR_INVALIDPARAMS;
    if (!address || *size < bytes.size()) {
      *size = static_cast<DWORD>(bytes.size());
      return DPERR_BUFFERTOOSMALL;
    }
    std::memcpy(address, bytes.data(), bytes.size());
    *size = static_cast<DWORD>(bytes.size());
    return DP_OK;
  }
};
}  // namespace

HRESULT CoCreateInstance(const GUID& classId, IUnknown* outer, DWORD, const GUID& interfaceId, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!IsEqualGUID(classId, CLSID_DirectPlay) || HostCallFails("CoCreateInstance"))
    return static_cast<HRESULT>(0x80040154u);  // class not registered
  if (!IsEqualGUID(interfaceId, IID_IDirectPlay3A)) return E_NOINTERFACE;
  *object = static_cast<IDirectPlay3A*>(new DirectPlayObject);
  return DP_OK;
}

HRESULT DirectPlayLobbyCreateA(GUID*, IDirectPlayLobby** lobby, IUnknown* outer, void*, DWORD) {
  if (!lobby) return DPERR_INVALIDPARAMS;
  *lobby = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (HostCallFails("DirectPlayLobbyCreateA")) return DPERR_OUTOFMEMORY;
  *lobby = new LobbyObject;
  return DP_OK;
}

// The handle is the pointer itself: GlobalLock returns it unchanged and GlobalUnlock has no count
// to lower. A request for 0 bytes gives null.
HGLOBAL GlobalAlloc(UINT flags, size_t bytes) {
  if (HostCallFails("GlobalAlloc") || bytes == 0) return nullptr;
  return (flags & GMEM_ZEROINIT) ? std::calloc(1, bytes) : std::malloc(bytes);
}
void* GlobalLock(HGLOBAL block) { return block; }
BOOL GlobalUnlock(HGLOBAL) { return FALSE; }
HGLOBAL GlobalFree(HGLOBAL block) {
  std::free(block);
  return nullptr;
}

// The cast tells whether the object is a DirectPlayObject; another implementation, or null, gives
// false.
bool HostDplayGetCounters(IDirectPlay3A* object, HostDplayCounters* counters) {
  auto* o = dynamic_cast<DirectPlayObject*>(object);
  if (!o || !counters) return false;
  *counters = o->Counters();
  return true;
}

bool HostDplaySilence(IDirectPlay3A* object) {
  auto* o = dynamic_cast<DirectPlayObject*>(object);
  if (!o) return false;
  o->Silence();
  return true;
}

bool HostDplayDeliver(IDirectPlay3A* object, const void* bytes, size_t size, uint32_t address, uint16_t port) {
  auto* o = dynamic_cast<DirectPlayObject*>(object);
  if (!o || (!bytes && size)) return false;
  o->Deliver(static_cast<const uint8_t*>(bytes), size, Endpoint{address, port});
  return true;
}

bool HostDplayJoinToken(IDirectPlay3A* object, uint32_t address, uint16_t port, uint64_t* token) {
  auto* o = dynamic_cast<DirectPlayObject*>(object);
  return o && token && o->JoinTokenFor(Endpoint{address, port}, token);
}

int HostDplayLiveObjects() { return liveDplayObjects + liveLobbyObjects; }
