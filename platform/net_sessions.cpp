/*
 * Wraps one DirectPlay object and keeps what its enumerations report in three linked lists of heap
 * records. ExNetCreate makes the object, and the public functions that use it test it for null
 * first. DirectPlay calls the callbacks here during an enumeration; they copy what they are given
 * and append a record, so a list keeps the order of the reports. Hosting and joining both open the
 * shared netSessionDesc and set netState to 3, which tells ExNetClose that a session has to be
 * left first.
 */
#include "platform/net_sessions.h"

#include <cstdlib>
#include <cstring>

#include "platform/fatal_errors.h"

IDirectPlay3A* netInterface = nullptr;
int32_t netState = 0;
ExNetConnection* netConnections = nullptr;
int32_t netConnectionCount = 0;
ExNetSession* netSessions = nullptr;
int32_t netSessionRecordCount = 0;
ExNetPlayer* netPlayers = nullptr;
int32_t netPlayerRecordCount = 0;
// The session name in here is a heap block owned by this file. Set it through SetSessionName,
// since the next change passes the old pointer to free.
DPSESSIONDESC2 netSessionDesc;
uint8_t netReceiveBuffer[kNetReceiveBufferSize];
int32_t netReceiveLength = 0;

namespace {
// Null in gives null out, so a caller must look at the source as well to tell a missing name from
// a failed allocation.
char* CopyString(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy) std::memcpy(copy, s, n);
  return copy;
}

template <class T>
void Append(T*& head, T* record) {
  // Walks the addresses of the links, not the records: for an empty list `at` is the head itself,
  // so the first record needs no case of its own. The new record's next must be null, which calloc
  // sees to.
  T** at = &head;
  while (*at) at = &(*at)->next;
  *at = record;
}

void FreeConnection(ExNetConnection* c) {
  if (!c) return;
  // Only the short name is freed, because the connection callback stores no long one. The other
  // members may be null when a half-built record is dropped.
  if (c->name) std::free(c->name->lpszShortNameA);
  std::free(c->name);
  std::free(c->provider);
  std::free(c->connection);
  std::free(c);
}

void FreeSession(ExNetSession* s) {
  if (!s) return;
  std::free(s->instance);
  std::free(s->name);
  std::free(s);
}

void FreePlayer(ExNetPlayer* p) {
  if (!p) return;
  if (p->name) {
    std::free(p->name->lpszShortNameA);
    std::free(p->name->lpszLongNameA);
  }
  std::free(p->name);
  std::free(p);
}

void ExNetClearConnections() {
  while (netConnections) {
    // The link is read before the record that holds it is freed.
    ExNetConnection* next = netConnections->next;
    FreeConnection(netConnections);
    netConnections = next;
  }
  netConnectionCount = 0;
}

void ExNetClearSessions() {
  while (netSessions) {
    ExNetSession* next = netSessions->next;
    FreeSession(netSessions);
    netSessions = next;
  }
  netSessionRecordCount = 0;
}

void ExNetClearPlayers() {
  while (netPlayers) {
    ExNetPlayer* next = netPlayers->next;
    FreePlayer(netPlayers);
    netPlayers = next;
  }
  netPlayerRecordCount = 0;
}

void ExNetDestroyLocalPlayers() {
  // Needs the object and the session still open, so ExNetClose calls it before Close. Only players
  // that the service itself reports as local are destroyed; remote ones merely lose their record.
  for (ExNetPlayer* p = netPlayers; p; p = p->next) {
    DWORD flags = 0;
    if (netInterface->GetPlayerFlags(p->id, &flags) == DP_OK && (flags & DPPLAYER_LOCAL))
      netInterface->DestroyPlayer(p->id);
  }
  ExNetClearPlayers();
}

// A copy of a 16-byte-style name record with heap copies of both names; none when out of memory.
DPNAME* CopyName(const char* shortName, const char* longName) {
  auto* name = static_cast<DPNAME*>(std::calloc(1, sizeof(DPNAME)));
  if (!name) return nullptr;
  name->dwSize = sizeof(DPNAME);
  name->lpszShortNameA = CopyString(shortName);
  name->lpszLongNameA = CopyString(longName);
  // A null copy counts as a failure only when there was a name to copy. Two null names still give
  // a valid record.
  if ((shortName && !name->lpszShortNameA) || (longName && !name->lpszLongNameA)) {
    std::free(name->lpszShortNameA);
    std::free(name->lpszLongNameA);
    std::free(name);
    return nullptr;
  }
  return name;
}

// Returns TRUE even when a record cannot be built, so one bad or unaffordable connection is left
// out and the enumeration goes on. Everything is copied because DirectPlay's data is good only
// during the call.
BOOL ExNetConnectionCallback(const GUID* provider, void* connection, DWORD size, const DPNAME* name, DWORD,
                             void*) {
  auto* record = static_cast<ExNetConnection*>(std::calloc(1, sizeof(ExNetConnection)));
  if (!record) return TRUE;
  bool ok = provider && name && connection && size > 0;
  if (ok) {
    record->provider = static_cast<GUID*>(std::malloc(sizeof(GUID)));
    ok = record->provider != nullptr;
    if (ok) *record->provider = *provider;
  }
  if (ok) {
    record->name = static_cast<DPNAME*>(std::calloc(1, sizeof(DPNAME)));
    ok = record->name != nullptr;
    if (ok) {
      *record->name = *name;
      // The structure copy above brought in DirectPlay's own string pointers. Both are replaced at
      // once, or FreeConnection would free memory that does not belong to the record.
      record->name->lpszShortNameA = CopyString(name->lpszShortNameA);
      record->name->lpszLongNameA = nullptr;
      ok = !name->lpszShortNameA || record->name->lpszShortNameA;
    }
  }
  if (ok) {
    record->connection = std::malloc(size);
    ok = record->connection != nullptr;
    if (ok) std::memcpy(record->connection, connection, size);
    record->connectionSize = size;
  }
  if (!ok) {
    // The record came from calloc, so the parts not reached yet are null and can be freed as they
    // are.
    FreeConnection(record);
    return TRUE;
  }
  Append(netConnections, record);
  netConnectionCount += 1;
  return TRUE;
}

BOOL ExNetSessionCallback(const DPSESSIONDESC2* desc, DWORD*, DWORD flags, void*) {
  // On a timeout DirectPlay calls with no description, and TRUE would make it wait for another
  // period. FALSE ends the enumeration.
  if (flags & DPESC_TIMEDOUT) return FALSE;
  if (!desc) return TRUE;
  auto* record = static_cast<ExNetSession*>(std::calloc(1, sizeof(ExNetSession)));
  if (!record) return TRUE;
  // A session without a name gets an empty one, so a null name below can only mean that memory ran
  // out.
  record->name = CopyString(desc->lpszSessionNameA ? desc->lpszSessionNameA : "");
  record->instance = static_cast<GUID*>(std::malloc(sizeof(GUID)));
  if (!record->name || !record->instance) {
    FreeSession(record);
    return TRUE;
  }
  *record->instance = desc->guidInstance;
  record->maxPlayers = desc->dwMaxPlayers;
  record->currentPlayers = desc->dwCurrentPlayers;
  Append(netSessions, record);
  netSessionRecordCount += 1;
  return TRUE;
}

BOOL ExNetPlayerCallback(DPID id, DWORD, const DPNAME* name, DWORD flags, void*) {
  auto* record = static_cast<ExNetPlayer*>(std::calloc(1, sizeof(ExNetPlayer)));
  if (!record) return TRUE;
  // A player reported without a name record is still listed, with both names null.
  record->name = CopyName(name ? name->lpszShortNameA : nullptr, name ? name->lpszLongNameA : nullptr);
  if (!record->name) {
    FreePlayer(record);
    return TRUE;
  }
  record->id = id;
  record->type = flags;
  Append(netPlayers, record);
  netPlayerRecordCount += 1;
  return TRUE;
}

// Passing null frees the name and leaves the field null, so a repeated call has nothing more to
// free.
void SetSessionName(const char* name) {
  std::free(netSessionDesc.lpszSessionNameA);
  netSessionDesc.lpszSessionNameA = CopyString(name);
}
}  // namespace

int32_t ExNetCreate() {
  ExNetClearConnections();
  void* object = nullptr;
  if (CoCreateInstance(CLSID_DirectPlay, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay3A, &object) != DP_OK ||
      !object)
    ExNoDirectX();
  netInterface = static_cast<IDirectPlay3A*>(object);
  netState = 1;
  return 1;
}

int32_t ExNetClose() {
  if (!netInterface) return 1;
  // Only state 3 means an open session. Its players are destroyed and it is closed while the
  // object still exists.
  if (netState == 3) {
    ExNetDestroyLocalPlayers();
    netInterface->Close();
  }
  SetSessionName(nullptr);
  ExNetClearConnections();
  ExNetClearSessions();
  ExNetClearPlayers();
  // References are dropped until the count reaches zero, so no pointer to the object kept
  // elsewhere may be used afterwards.
  while (netInterface->Release() > 0) {
  }
  netInterface = nullptr;
  return 1;
}

// Adds to the list that ExNetCreate emptied; the list is not cleared here.
int32_t ExNetEnumConnections() {
  if (!netInterface) return 0;
  return netInterface->EnumConnections(nullptr, ExNetConnectionCallback, nullptr, 0) == DP_OK ? 1 : 0;
}

uint32_t ExNetEnumSessionsFlags(int32_t async, uint32_t flags) {
  // Zero flags mean the default. For example, async 1 with flags 0 asks for AVAILABLE, ASYNC and
  // RETURNSTATUS together, while async 0 with nonzero flags passes them on unchanged.
  uint32_t f = flags ? flags : DPENUMSESSIONS_AVAILABLE;
  if (async) f |= DPENUMSESSIONS_ASYNC | DPENUMSESSIONS_RETURNSTATUS;
  return f;
}

HRESULT ExNetEnumSessionsOnce(int32_t async, uint32_t flags) {
  if (!netInterface) return DPERR_UNINITIALIZED;
  DPSESSIONDESC2 desc{};
  desc.dwSize = sizeof desc;
  // Limits the search to sessions that carry this application's GUID.
  desc.guidApplication = netSessionDesc.guidApplication;
  // Clearing first keeps an earlier result from mixing with the new one. Record pointers from
  // ExNetGetSession are dead after this.
  ExNetClearSessions();
  return netInterface->EnumSessions(&desc, 0, ExNetSessionCallback, nullptr, ExNetEnumSessionsFlags(async, flags));
}

int32_t ExNetEnumSessions(int32_t async, uint32_t flags) {
  // A connection that keeps failing would retry for ever; a few tries, then an empty list.
  for (int32_t i = 0; i < kNetEnumSessionsTries; ++i)
    if (ExNetEnumSessionsOnce(async, flags) == DP_OK) return 1;
  // A failed try may have appended some sessions before it failed. The caller gets 1 either way
  // and has to look at the list.
  ExNetClearSessions();
  return 1;
}

ExNetConnection* ExNetGetConnection(int32_t n) {
  ExNetConnection* c = netConnections;
  for (int32_t i = 0; c && i < n; ++i) c = c->next;
  // Counting starts at 0, and running off the end gives null. A negative n never enters the loop
  // and would give the head, hence this test.
  return n >= 0 ? c : nullptr;
}

ExNetSession* ExNetGetSession(int32_t n) {
  ExNetSession* s = netSessions;
  for (int32_t i = 0; s && i < n; ++i) s = s->next;
  return n >= 0 ? s : nullptr;
}

int32_t ExNetHostSession(const char* name) {
  if (!netInterface) return 0;
  // A null name keeps the one set before.
  if (name) SetSessionName(name);
  if (netInterface->Open(&netSessionDesc, DPOPEN_CREATE) != DP_OK) return 0;
  netState = 3;
  return 1;
}

int32_t ExNetJoinSession(const ExNetSession* session) {
  if (!netInterface || !session || !session->instance) return 0;
  // The instance GUID selects the session to open. It stays in the shared description even when
  // Open fails.
  netSessionDesc.guidInstance = *session->instance;
  if (netInterface->Open(&netSessionDesc, DPOPEN_JOIN) != DP_OK) return 0;
  netState = 3;
  return 1;
}

ExNetPlayer* ExNetMakePlayerName(const char* shortName, const char* longName) {
  auto* record = static_cast<ExNetPlayer*>(std::calloc(1, sizeof(ExNetPlayer)));
  if (!record) return nullptr;
  record->name = CopyName(shortName, longName);
  if (!record->name) {
    // CopyName has already freed its own parts, so only the record is left to free.
    std::free(record);
    return nullptr;
  }
  return record;
}

void ExNetFreePlayer(ExNetPlayer* player) { FreePlayer(player); }

int32_t ExNetCreatePlayer(ExNetPlayer* player) {
  if (!netInterface || !player) return 0;
  // No event handle is given, so nothing signals an arriving message and ExNetReceive has to poll.
  return netInterface->CreatePlayer(&player->id, player->name, nullptr, nullptr, 0, 0) == DP_OK ? 1 : 0;
}

int32_t ExNetSend(DPID from, const void* data, uint32_t size, DPID to, uint32_t flags) {
  if (!netInterface) return 0;
  return netInterface->Send(from, to, flags, const_cast<void*>(data), size) == DP_OK ? 1 : 0;
}

// An id of 0 means "anyone" and sets no filter. From 0 to 5 gives only TOPLAYER; two zeros give
// flags 0, which takes the first waiting message.
uint32_t ExNetReceiveFlags(DPID from, DPID to) {
  uint32_t flags = 0;
  if (to) flags |= DPRECEIVE_TOPLAYER;
  if (from) flags |= DPRECEIVE_FROMPLAYER;
  return flags;
}

int32_t ExNetReceive(DPID from, DPID to) {
  netReceiveLength = 0;
  if (!netInterface) return -1;
  // Receive overwrites both ids with the real ones, so copies are passed and the filter flags come
  // from the arguments.
  DPID f = from, t = to;
  // Goes in as the buffer's capacity and comes back as the message length. A message over 10240
  // bytes makes the call fail, which returns -1 with the length left at 0.
  DWORD size = kNetReceiveBufferSize;
  if (netInterface->Receive(&f, &t, ExNetReceiveFlags(from, to), netReceiveBuffer, &size) != DP_OK) return -1;
  netReceiveLength = static_cast<int32_t>(size);
  return static_cast<int32_t>(f);
}

int32_t ExNetEnumPlayers(const ExNetSession* session) {
  if (!netInterface) return 0;
  ExNetClearPlayers();
  GUID instance{};
  DWORD flags = 0;
  if (session && session->instance) {
    instance = *session->instance;
    // The flag also decides whether the GUID is passed. Without a usable session it stays 0, and
    // DirectPlay lists the players of the open session.
    flags = DPENUMPLAYERS_SESSION;
  }
  return netInterface->EnumPlayers(flags ? &instance : nullptr, ExNetPlayerCallback, nullptr, flags) == DP_OK ? 1 : 0;
}

int32_t ExNetInitConnection(const ExNetConnection* connection) {
  if (!netInterface || !connection) return 0;
  if (netInterface->InitializeConnection(connection->connection, 0) != DP_OK) return 0;
  netState = 2;
  return 1;
}

int32_t ExNetCloseSession() {
  if (!netInterface || netInterface->Close() != DP_OK) return 0;
  netState = 2;
  return 1;
}

ExNetPlayer* ExNetFindPlayer(DPID id) {
  for (ExNetPlayer* p = netPlayers; p; p = p->next)
    if (p->id == id) return p;
  return nullptr;
}

ExNetSession* ExNetFindOpenSession() {
  if (!netInterface) return nullptr;
  // DirectPlay puts the description's strings behind the structure, so the buffer is larger than
  // DPSESSIONDESC2. If they do not fit, the call fails and the result is null.
  alignas(8) uint8_t buffer[256];
  DWORD size = sizeof buffer;
  if (netInterface->GetSessionDesc(buffer, &size) != DP_OK) return nullptr;
  DPSESSIONDESC2 desc;
  std::memcpy(&desc, buffer, sizeof desc);
  for (ExNetSession* s = netSessions; s; s = s->next)
    if (s->instance && std::memcmp(s->instance, &desc.guidInstance, sizeof(GUID)) == 0) return s;
  return nullptr;
}

void ResetNetSessionsState() {
  ExNetClose();
  // ExNetClose returns early when there is no object, so the name is freed here too, before the
  // memset wipes the only pointer to it.
  SetSessionName(nullptr);
  netState = 0;
  std::memset(&netSessionDesc, 0, sizeof netSessionDesc);
  std::memset(netReceiveBuffer, 0, sizeof netReceiveBuffer);
  netReceiveLength = 0;
}
