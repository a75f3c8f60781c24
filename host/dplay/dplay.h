// The session service the network play calls: a DirectPlay-3-style object with its connections,
// sessions, players and messages, and the lobby object that builds connection addresses.
//
// Behind it are real UDP sockets of our own wire format (host/dplay/wire.h):
// - Two providers ("IPX ..." and "Internet TCP/IP ...") speak the same transport; a third, the
//   modem, is listed but cannot be initialised. The TCP/IP provider's address element names the
//   host to ask; an empty one asks the DUNEX_NET_HOST setting, else broadcasts.
// - Sessions are found by a broadcast query to the discovery port (DUNEX_NET_PORT) that every
//   hosting machine listens on; the host answers with its session and the port it plays on.
// - A join is answered first with a challenge whose token the next join must echo: only a machine
//   that reads what is sent to its address becomes a peer. A peer that takes no player within a
//   few seconds is dropped, and only players count toward a session's size.
// - Messages go straight from machine to machine as datagrams (sends are never guaranteed). A
//   receiver queues a message only when its header checks out: magic, version, length, session,
//   and a sender that is a known player of the address the datagram came from.
// - A service thread of the object reads the sockets and sends keep-alives, so a peer that stays
//   silent past DUNEX_NET_TIMEOUT_MS is reported gone even while the game does not poll. The
//   game's own calls are made on its main thread.
#pragma once
#include <cstdint>

#include "host/ddraw/com.h"
#include "host/win/types.h"

using DPID = uint32_t;

constexpr HRESULT DP_OK = 0;
constexpr HRESULT DPERR_GENERIC = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT DPERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT DPERR_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT DPERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88770005u);
constexpr HRESULT DPERR_BUFFERTOOSMALL = static_cast<HRESULT>(0x8877001Eu);
constexpr HRESULT DPERR_CANTADDPLAYER = static_cast<HRESULT>(0x88770028u);
constexpr HRESULT DPERR_INVALIDPLAYER = static_cast<HRESULT>(0x88770096u);
constexpr HRESULT DPERR_NOCONNECTION = static_cast<HRESULT>(0x887700BEu);
constexpr HRESULT DPERR_NOMESSAGES = static_cast<HRESULT>(0x887700BEu + 10);
constexpr HRESULT DPERR_NOSESSIONS = static_cast<HRESULT>(0x887700DCu);
constexpr HRESULT DPERR_TIMEOUT = static_cast<HRESULT>(0x887700F0u);
constexpr HRESULT DPERR_UNINITIALIZED = static_cast<HRESULT>(0x887700FAu);
constexpr HRESULT DPERR_UNAVAILABLE = static_cast<HRESULT>(0x88770104u);
constexpr HRESULT DPERR_CONNECTING = static_cast<HRESULT>(0x887701B8u);

constexpr DWORD DPSESSION_MIGRATEHOST = 0x4;
constexpr DWORD DPSESSION_KEEPALIVE = 0x40;
constexpr DWORD DPOPEN_JOIN = 0x1;
constexpr DWORD DPOPEN_CREATE = 0x2;
constexpr DWORD DPENUMSESSIONS_AVAILABLE = 0x1;
constexpr DWORD DPENUMSESSIONS_ALL = 0x2;
constexpr DWORD DPENUMSESSIONS_ASYNC = 0x10;
constexpr DWORD DPENUMSESSIONS_RETURNSTATUS = 0x80;
constexpr DWORD DPESC_TIMEDOUT = 0x1;
constexpr DWORD DPENUMPLAYERS_SESSION = 0x10;
constexpr DWORD DPRECEIVE_ALL = 0x1;
constexpr DWORD DPRECEIVE_TOPLAYER = 0x2;
constexpr DWORD DPRECEIVE_FROMPLAYER = 0x4;
constexpr DWORD DPPLAYER_LOCAL = 0x8;
constexpr DPID DPID_SYSMSG = 0;
constexpr DPID DPID_ALLPLAYERS = 0;
// System messages (sender DPID_SYSMSG) begin with their 32-bit type.
constexpr DWORD DPSYS_CREATEPLAYERORGROUP = 0x3;
constexpr DWORD DPSYS_DESTROYPLAYERORGROUP = 0x5;
constexpr DWORD DPSYS_HOST = 0x101;
constexpr DWORD DPPLAYERTYPE_PLAYER = 1;

struct DPNAME {
  DWORD dwSize;
  DWORD dwFlags;
  char* lpszShortNameA;
  char* lpszLongNameA;
};

struct DPSESSIONDESC2 {
  DWORD dwSize;
  DWORD dwFlags;
  GUID guidInstance;
  GUID guidApplication;
  DWORD dwMaxPlayers;
  DWORD dwCurrentPlayers;
  char* lpszSessionNameA;
  char* lpszPasswordA;
  DWORD dwReserved1;
  DWORD dwReserved2;
  DWORD dwUser1;
  DWORD dwUser2;
  DWORD dwUser3;
  DWORD dwUser4;
};

// The message a machine gets when a player of the session has gone (closed, or silent too long).
struct DPMSG_DESTROYPLAYERORGROUP {
  DWORD dwType;  // DPSYS_DESTROYPLAYERORGROUP
  DWORD dwPlayerType;
  DPID dpId;
};

using LPDPENUMCONNECTIONSCALLBACK = BOOL (*)(const GUID* serviceProvider, void* connection, DWORD connectionSize,
                                             const DPNAME* name, DWORD flags, void* context);
using LPDPENUMSESSIONSCALLBACK2 = BOOL (*)(const DPSESSIONDESC2* desc, DWORD* timeOut, DWORD flags, void* context);
using LPDPENUMPLAYERSCALLBACK2 = BOOL (*)(DPID id, DWORD playerType, const DPNAME* name, DWORD flags,
                                          void* context);

extern const GUID CLSID_DirectPlay;
extern const GUID IID_IDirectPlay3A;
extern const GUID IID_IDirectPlayLobby;
extern const GUID IID_IDirectPlayLobby2A;
extern const GUID DPSPGUID_IPX;
extern const GUID DPSPGUID_TCPIP;
extern const GUID DPSPGUID_MODEM;
extern const GUID DPAID_ServiceProvider;
extern const GUID DPAID_INet;

struct IDirectPlay3A : IUnknown {
  virtual HRESULT Close() = 0;
  virtual HRESULT CreatePlayer(DPID* id, DPNAME* name, HANDLE event, void* data, DWORD dataSize, DWORD flags) = 0;
  virtual HRESULT DestroyPlayer(DPID id) = 0;
  virtual HRESULT EnumConnections(const GUID* application, LPDPENUMCONNECTIONSCALLBACK callback, void* context,
                                  DWORD flags) = 0;
  virtual HRESULT EnumPlayers(GUID* instance, LPDPENUMPLAYERSCALLBACK2 callback, void* context, DWORD flags) = 0;
  virtual HRESULT EnumSessions(DPSESSIONDESC2* desc, DWORD timeOut, LPDPENUMSESSIONSCALLBACK2 callback,
                               void* context, DWORD flags) = 0;
  virtual HRESULT GetPlayerFlags(DPID id, DWORD* flags) = 0;
  // The open session's description with its name after it in `data`; DPERR_BUFFERTOOSMALL and
  // the size needed when *size is too small.
  virtual HRESULT GetSessionDesc(void* data, DWORD* size) = 0;
  virtual HRESULT InitializeConnection(void* connection, DWORD flags) = 0;
  virtual HRESULT Open(DPSESSIONDESC2* desc, DWORD flags) = 0;
  // The next message, its sender in *from and its length in *size; a message longer than *size
  // is dropped (and counted) rather than left to block the queue. DPERR_NOMESSAGES when none.
  virtual HRESULT Receive(DPID* from, DPID* to, DWORD flags, void* data, DWORD* size) = 0;
  virtual HRESULT Send(DPID from, DPID to, DWORD flags, void* data, DWORD size) = 0;
};

// One element of a compound address: a type GUID and its data.
struct DPCOMPOUNDADDRESSELEMENT {
  GUID guidDataType;
  DWORD dwDataSize;
  void* lpData;
};

struct IDirectPlayLobby : IUnknown {};
struct IDirectPlayLobby2A : IDirectPlayLobby {
  // Writes the elements into `address` in the transport's own format; DPERR_BUFFERTOOSMALL and
  // the size needed when `address` is none or *size too small.
  virtual HRESULT CreateCompoundAddress(const DPCOMPOUNDADDRESSELEMENT* elements, DWORD count, void* address,
                                        DWORD* size) = 0;
};

constexpr DWORD CLSCTX_INPROC_SERVER = 1;
// Makes the object of class CLSID_DirectPlay with the interface IID_IDirectPlay3A.
HRESULT CoCreateInstance(const GUID& classId, IUnknown* outer, DWORD context, const GUID& interfaceId, void** object);
HRESULT DirectPlayLobbyCreateA(GUID* provider, IDirectPlayLobby** lobby, IUnknown* outer, void* data, DWORD dataSize);

// Global memory blocks, in which the game builds connection addresses.
using HGLOBAL = void*;
constexpr UINT GMEM_MOVEABLE = 0x2;
constexpr UINT GMEM_ZEROINIT = 0x40;
HGLOBAL GlobalAlloc(UINT flags, size_t bytes);
void* GlobalLock(HGLOBAL block);
BOOL GlobalUnlock(HGLOBAL block);
HGLOBAL GlobalFree(HGLOBAL block);

// ---- Host controls (tests, benchmarks) ----

// What one object's transport did: datagrams and bytes sent and received, and what it dropped.
struct HostDplayCounters {
  uint64_t datagramsSent = 0, bytesSent = 0;
  uint64_t datagramsReceived = 0, bytesReceived = 0;
  uint64_t dropped = 0;          // datagrams that failed a check, or found the queue full
  uint64_t droppedOversize = 0;  // messages longer than the caller's receive buffer
  uint64_t unanswered = 0;       // session queries past the answers one address gets a second
};
// False when `object` is not one of the host's session objects.
bool HostDplayGetCounters(IDirectPlay3A* object, HostDplayCounters* counters);
// Cuts an object off the network as a machine that vanishes is: from now on it sends nothing and
// reads nothing, and says no goodbye when released.
bool HostDplaySilence(IDirectPlay3A* object);
// Hands one datagram to an object as if it had come from address:port (IPv4, host order), also
// when the object is silenced: a fuzzer or a test plays a peer without a socket.
bool HostDplayDeliver(IDirectPlay3A* object, const void* bytes, size_t size, uint32_t address, uint16_t port);
// The token the hosting object's challenge now gives a join from address:port (IPv4, host order),
// for a fuzzer or a test that plays a peer through HostDplayDeliver and hears no challenge. False
// when `object` hosts no session.
bool HostDplayJoinToken(IDirectPlay3A* object, uint32_t address, uint16_t port, uint64_t* token);
// Objects alive (not yet released), for tests that check everything was released.
int HostDplayLiveObjects();
