// The computer drivers: each race frame a computer racer follows the track's chain of route nodes
// (lines across the track with one or two successors), aims past the next one, picks branches by
// its skill, reacts to the racers nearest ahead and behind, reverses out of dead ends and gets
// out when stuck, all through the same control bits a player's pad gives.
#pragma once
#include <cstdint>

struct RacerSlot;
struct Vehicle;

// Branch chances by skill: a random 0..7 below entry k takes branch k; -1 never.
extern const int8_t routeChoiceTable[4][2];

void DriveComputerRacer(RacerSlot* racer);
// The frame of the line a-b (row 2 points across it, the way of travel) into `frame`. Without the
// crossing check: 1 when the vehicle lies beyond the line, else 0. With it: +1 or -1 when the
// vehicle crossed the line between its two ends since the previous frame (forwards, backwards),
// else 0. Serves the route nodes and the lap nodes.
int32_t ProjectOnRouteNode(const Vehicle* vehicle, const int32_t a[3], const int32_t b[3], int16_t frame[9],
                           int32_t checkCrossing);
// The sector of a world point seen through the vehicle frame `frame`: 1..8 by the forward
// component from behind to straight ahead, negative when the point lies to the left.
int32_t GetTargetSide(const Vehicle* vehicle, const int32_t point[3], const int16_t frame[9]);
// The first route node flagged as a start, or 0 when none is.
uint32_t FindStartNode();
