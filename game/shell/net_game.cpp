#include "game/shell/net_game.h"

int32_t netGameActive = 0;
int32_t netIsHost = 0;
int32_t netHostSlot = 0;
int32_t netLocalSlot = 0;
int32_t netNextSlot = 0;
int32_t netRaceCount = 0;
int32_t netRaceNumber = 0;
int32_t netTracks[kNetTrackCount];
int32_t netLapCount = 3;
int32_t netBonusGates = 0;
int32_t netStartReplied = 0, netStartAllowed = 0, netHostRunning = 0, netLeaveRequest = 0;
int32_t netAcceptingJoins = 0, netSeriesStarted = 0, netPaused = 0, netAllReady = 0;
int32_t netPlayerCount = 0;
int32_t netTakenSlots[kRacerSlotCount];
Vehicle linkedVehicles[kRacerSlotCount];
AttachedEffect linkedEffectRecords[kRacerSlotCount];

void NetSendLeave(int32_t slot) {
  // PLACEHOLDER(NetSendLeave)
  (void)slot;
}

void NetReceiveMessages() {
  // PLACEHOLDER(NetReceiveMessages)
}

void NetSendStartRequest() {
  // PLACEHOLDER(NetSendStartRequest)
}

void NetSendHostRacing() {
  // PLACEHOLDER(NetSendHostRacing)
}

void NetSendEndRace() {
  // PLACEHOLDER(NetSendEndRace)
}

void NetSetupRace() {
  // PLACEHOLDER(NetSetupRace)
}

void CopyVehicleTemplate(int32_t vehicleIndex, int32_t entry) {
  // PLACEHOLDER(CopyVehicleTemplate)
  if (vehicleIndex >= 0 && vehicleIndex < kVehicleCount && entry >= 0 && entry < kRacerSlotCount) {
    linkedVehicles[entry] = vehicles[vehicleIndex];
    if (vehicles[vehicleIndex].effects) linkedEffectRecords[entry] = *vehicles[vehicleIndex].effects;
  }
}

void NetRecordHostTicks(int32_t, int32_t) {
  // PLACEHOLDER(NetRecordHostTicks)
}

void HostJoinWindow() {
  // PLACEHOLDER(HostJoinWindow)
}

void RejoinWindow() {
  // PLACEHOLDER(RejoinWindow)
}

void NetReportCountdownDone(int32_t) {
  // PLACEHOLDER(NetReportCountdownDone)
}

void NetCopyDistanceRun() {
  // PLACEHOLDER(NetCopyDistanceRun)
}

void SendOwnVehicle(int32_t) {
  // PLACEHOLDER(SendOwnVehicle)
}

void NetSendPause() {
  // PLACEHOLDER(NetSendPause)
}

void NetSendResume() {
  // PLACEHOLDER(NetSendResume)
}

void NetSendQuitRace() {
  // PLACEHOLDER(NetSendQuitRace)
}
