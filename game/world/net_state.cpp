/*
 * Storage and starting values for the words of the network game; there is no logic here, and
 * whatever has no initialiser starts at zero.
 */
#include "game/world/net_state.h"

int32_t netRaceCount = 1;
int32_t netRaceNumber = 0;
int32_t netTracks[kNetTrackCount];
int32_t netLapCount = 3;
int32_t netBonusGates = 0;
// All bytes start at zero, so it already reads as an empty, terminated string.
char netGameName[kNetGameNameBytes];
char netProviderNames[kNetProviderRows][kNetProviderRowBytes];
// -1 lies outside the rows 0 to 3 of netProviderNames, whereas 0 would be a row.
int32_t netProviderLast = -1;
char netSessionNames[kNetSessionRows][kNetSessionRowBytes];
int32_t netSessionCount = 0;

int32_t netGameActive = 0;
int32_t netIsHost = 0;
int32_t netHostSlot = 0;
int32_t netLocalSlot = 0;
int32_t netNextSlot = 0;
int32_t netHostVehicle = 0;
int32_t netSlotVehicles[kRacerSlotCount];
int32_t netSlotPlayers[kRacerSlotCount];
int32_t netPlayerCount = 0;
int32_t netStartReplied = 0, netStartAllowed = 0, netHostRunning = 0, netLeaveRequest = 0;
int32_t netAcceptingJoins = 0, netSeriesStarted = 1, netPaused = 0, netAllReady = 0;
int32_t netJoinReplied = 0, netJoinWindow = 0, netJoinCloseDelay = kNetJoinCloseDelay, netCountdownReports = 0,
        netRejoinCount = 0;
int32_t saveRacerSlotsRequest = 0;
int32_t netSlotTickCounters[kRacerSlotCount], netSlotTicksElapsed[kRacerSlotCount];
int32_t netTakenSlots[kRacerSlotCount];
int32_t netBadMessages = 0;
int32_t netHostLost = 0;
int32_t netStatesApplied = 0;
