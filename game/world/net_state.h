// The network game's state that the front end's pages, the HUD, the pause menu and the race read:
// the series settings, the lobby's lists, and the words of the network race. The network game
// (game/shell/net_game.h) keeps them.
#pragma once
#include <cstdint>

#include "game/world/vehicle_records.h"

// ---- Series settings (the session description's user words) ----
constexpr int kNetTrackCount = 5;
extern int32_t netRaceCount;    // 1, 3 or 5
extern int32_t netRaceNumber;   // index into netTracks of the next race
extern int32_t netTracks[kNetTrackCount];
extern int32_t netLapCount;     // 1..3
extern int32_t netBonusGates;   // 0 off, else on (game type 4)

// ---- Lobby lists ----
constexpr int kNetProviderRows = 4;
constexpr int kNetProviderRowBytes = 16;
constexpr int kNetSessionRows = 8;
constexpr int kNetSessionRowBytes = 32;
constexpr int kNetGameNameBytes = 8;  // seven characters and a zero
extern char netGameName[kNetGameNameBytes];
extern char netProviderNames[kNetProviderRows][kNetProviderRowBytes];
extern int32_t netProviderLast;
extern char netSessionNames[kNetSessionRows][kNetSessionRowBytes];
extern int32_t netSessionCount;

// ---- Network race state ----
extern int32_t netGameActive;
extern int32_t netIsHost;
extern int32_t netHostSlot;
extern int32_t netLocalSlot;
extern int32_t netNextSlot;
extern int32_t netHostVehicle;
extern int32_t netSlotVehicles[kRacerSlotCount];
extern int32_t netSlotPlayers[kRacerSlotCount];
extern int32_t netPlayerCount;
extern int32_t netStartReplied, netStartAllowed, netHostRunning, netLeaveRequest;
extern int32_t netAcceptingJoins, netSeriesStarted, netPaused, netAllReady;
constexpr int32_t kNetJoinCloseDelay = 10;
extern int32_t netJoinReplied, netJoinWindow, netJoinCloseDelay, netCountdownReports, netRejoinCount;
extern int32_t saveRacerSlotsRequest;
extern int32_t netSlotTickCounters[kRacerSlotCount], netSlotTicksElapsed[kRacerSlotCount];
// Racer slots taken by the players of the session.
extern int32_t netTakenSlots[kRacerSlotCount];
// Messages received and dropped by the checks.
extern int32_t netBadMessages;
// 1 once the host has gone: the guest left the series and said why.
extern int32_t netHostLost;
// Vehicle states of other racers applied in this series.
extern int32_t netStatesApplied;
