// The game side of network play.
#pragma once
#include <cstdint>

#include "game/sim/vehicle.h"

extern int32_t netGameActive;
extern int32_t netIsHost;
extern int32_t netHostSlot;
extern int32_t netLocalSlot;
// The next free player slot of a network session.
extern int32_t netNextSlot;

// Series settings from the session description.
constexpr int kNetTrackCount = 5;
extern int32_t netRaceCount;    // 1, 3 or 5
extern int32_t netRaceNumber;   // index into netTracks of the next race
extern int32_t netTracks[kNetTrackCount];
extern int32_t netLapCount;
extern int32_t netBonusGates;

// Flags the network messages set and clear.
extern int32_t netStartReplied, netStartAllowed, netHostRunning, netLeaveRequest;
extern int32_t netAcceptingJoins, netSeriesStarted, netPaused, netAllReady;
extern int32_t netPlayerCount;
// Racer slots taken by the players of the session.
extern int32_t netTakenSlots[kRacerSlotCount];

// The vehicles of a network race: copies of the players' vehicles, each with a copy of the first
// attached effect of its vehicle.
extern Vehicle linkedVehicles[kRacerSlotCount];
extern AttachedEffect linkedEffectRecords[kRacerSlotCount];

void NetSendLeave(int32_t slot);
// Reads the network messages that arrived (network game only).
void NetReceiveMessages();
void NetSendStartRequest();
void NetSendHostRacing();
void NetSendEndRace();
// The racer slots of a network race before it starts: saved slots, the reset of the network
// state and the host's or guest's claim of a slot.
void NetSetupRace();
void CopyVehicleTemplate(int32_t vehicleIndex, int32_t entry);
void NetRecordHostTicks(int32_t frameTicks, int32_t previousTicks);
void HostJoinWindow();
void RejoinWindow();
void NetReportCountdownDone(int32_t slot);
void NetCopyDistanceRun();
void SendOwnVehicle(int32_t slot);

// A player opened the pause menu (type 108), the pause ended (109), the race is abandoned (118).
void NetSendPause();
void NetSendResume();
void NetSendQuitRace();
