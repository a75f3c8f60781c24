// DirectPlay sessions: the platform library's wrapper of the session service for network play.
// The DirectPlay object, the connections (service providers) it offers, the sessions found on a
// connection, hosting or joining one, the local player, sending a block of bytes to one player
// or to all, and receiving the next message into one fixed buffer. Main thread only; messages
// are polled.
#pragma once
#include <cstdint>

#include "host/dplay/dplay.h"

struct ExNetConnection {
  DPNAME* name;            // copy of the connection's name, its short name a heap copy
  GUID* provider;          // service-provider GUID
  void* connection;        // the connection's address, as many bytes as reported
  uint32_t connectionSize;
  ExNetConnection* next;
};

struct ExNetSession {
  GUID* instance;
  char* name;
  uint32_t maxPlayers;
  uint32_t currentPlayers;
  ExNetSession* next;
};

struct ExNetPlayer {
  DPID id;        // written by ExNetCreatePlayer for the local player
  DPNAME* name;   // copy with heap copies of both names
  uint32_t type;  // flags the enumeration reported (0 for the local player)
  ExNetPlayer* next;
};

constexpr int32_t kNetReceiveBufferSize = 10240;
// ExNetEnumSessions gives up after this many failed enumerations (the session list stays empty).
constexpr int32_t kNetEnumSessionsTries = 3;

extern IDirectPlay3A* netInterface;
extern int32_t netState;  // 1 created, 2 connection initialised, 3 session open
extern ExNetConnection* netConnections;
extern int32_t netConnectionCount;
extern ExNetSession* netSessions;
extern int32_t netSessionRecordCount;
extern ExNetPlayer* netPlayers;
extern int32_t netPlayerRecordCount;
extern DPSESSIONDESC2 netSessionDesc;
extern uint8_t netReceiveBuffer[kNetReceiveBufferSize];
// Length of the message ExNetReceive put into netReceiveBuffer (0 when none), so that receivers
// can refuse a message of the wrong length instead of reading stale bytes after it.
extern int32_t netReceiveLength;

int32_t ExNetCreate();
int32_t ExNetClose();
int32_t ExNetEnumConnections();
int32_t ExNetEnumSessions(int32_t async, uint32_t flags);
HRESULT ExNetEnumSessionsOnce(int32_t async, uint32_t flags);
ExNetConnection* ExNetGetConnection(int32_t n);
ExNetSession* ExNetGetSession(int32_t n);
int32_t ExNetHostSession(const char* name);
int32_t ExNetJoinSession(const ExNetSession* session);
ExNetPlayer* ExNetMakePlayerName(const char* shortName, const char* longName);
// Frees a player record made by ExNetMakePlayerName that is not linked into netPlayers.
void ExNetFreePlayer(ExNetPlayer* player);
int32_t ExNetCreatePlayer(ExNetPlayer* player);
int32_t ExNetSend(DPID from, const void* data, uint32_t size, DPID to, uint32_t flags);
// The sender's id (0 for a system message) with the message at the start of netReceiveBuffer, or
// -1 when nothing was received.
int32_t ExNetReceive(DPID from, DPID to);

// Present for completeness; the game does not call them.
int32_t ExNetEnumPlayers(const ExNetSession* session);
int32_t ExNetInitConnection(const ExNetConnection* connection);
int32_t ExNetCloseSession();
ExNetPlayer* ExNetFindPlayer(DPID id);
ExNetSession* ExNetFindOpenSession();

// The flags the session enumeration asks with (for tests: the enumeration's own rule).
uint32_t ExNetEnumSessionsFlags(int32_t async, uint32_t flags);
// The flags the receive asks with.
uint32_t ExNetReceiveFlags(DPID from, DPID to);

void ResetNetSessionsState();
