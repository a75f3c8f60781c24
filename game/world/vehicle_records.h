// The race simulation's vehicle records, racer slots and start slots (the functions that put a
// vehicle on a start slot and choose vehicles for computer racers are in game/sim/vehicle.h).
//
// Units: positions, momentum and most quantities are 20.12 (4096 = 1.0); angles are 4096 to the
// turn; Matrix28 values have 2^28 = 1.0; world y grows downward; a vehicle's own axes are x
// (right), y (down) and z (forward). 16-bit matrices are int16 x 9, row by row, as in
// ModelInstance, followed by two spare bytes.
//
// The records are held only in memory and keep native pointers. Laid out with 4-byte pointers the
// fields below, in this order, come to 2112 bytes for a Vehicle and 276 for an AttachedEffect;
// with 8-byte pointers they come to the sizes pinned below. Nothing reads these records as bytes
// from a file or a peer: a network race copies whole records in memory and sends its vehicle
// state field by field.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/world/fixed_point.h"
#include "game/world/level_tables.h"

struct Vehicle;

struct RacerSlot {
  int32_t player;        // 0 or 1, -1 a computer racer
  int32_t vehicleIndex;  // 0..15, -1 none
  Vehicle* vehicle;
  int32_t points;        // championship points, at most 90000
};
constexpr int kRacerSlotCount = 4;
extern RacerSlot racerSlots[kRacerSlotCount];

// Where a vehicle is put: a position and a matrix whose columns are the vehicle's axes.
struct StartSlot {
  int32_t position[3];
  int16_t matrix[9];
  uint8_t spare[2];
};
static_assert(sizeof(StartSlot) == 32);
// 0-3 the start line (0-17 the places along the route in the scenes), 16 the place a scene change
// moves to, 17 the return from the save screen, 18 the showcase place.
constexpr int kStartSlotCount = 19;
extern StartSlot startSlots[kStartSlotCount];

// Vehicle.controlWord bits.
constexpr uint32_t CONTROL_ACCELERATE = 0x1;
constexpr uint32_t CONTROL_LEFT = 0x2;
constexpr uint32_t CONTROL_RIGHT = 0x4;
constexpr uint32_t CONTROL_BRAKE = 0x8;              // brake and reverse
constexpr uint32_t CONTROL_CLEAR_GATES = 0x40;       // clear the gate queue
constexpr uint32_t CONTROL_EXTRA = 0x80;             // extra button of analogue pads
constexpr uint32_t CONTROL_SPIN_REQUEST = 0x100;
constexpr uint32_t CONTROL_SPIN_QUARTER = 0x200;     // the spin turn has passed a quarter turn
constexpr uint32_t CONTROL_BOOST = 0x400;            // computer boost this frame
constexpr uint32_t CONTROL_LAPS_SUSPENDED = 0x1000;
constexpr uint32_t CONTROL_HELD = 0x2000;            // held before the start
constexpr uint32_t CONTROL_COMPUTER = 0x4000;
constexpr uint32_t CONTROL_RECORD_ENTRY2 = 0x8000;   // race time entered the record table at 2
constexpr uint32_t CONTROL_RECORD_ENTRY1 = 0x10000;
constexpr uint32_t CONTROL_RECORD_ENTRY0 = 0x20000;
constexpr uint32_t CONTROL_BEST_LAP = 0x40000;
constexpr uint32_t CONTROL_FINISHED = 0x100000;
constexpr uint32_t CONTROL_CROSSED_START = 0x200000;
constexpr uint32_t CONTROL_KNOCKED = 0x2000000;      // knocked over by an aggressive vehicle
constexpr uint32_t CONTROL_VEHICLE_CONTACT = 0x4000000;
constexpr uint32_t CONTROL_SCENE_CONTACT = 0x8000000;
constexpr uint32_t CONTROL_TRACTION_FLOOR = 0x10000000;  // drive held at the traction floor
constexpr uint32_t CONTROL_AIRBORNE = 0x20000000;
constexpr uint32_t CONTROL_TIPPED = 0x40000000;
constexpr uint32_t CONTROL_UPSIDE_DOWN = 0x80000000;
// The driving bits a pad or the computer driver writes each frame.
constexpr uint32_t CONTROL_DRIVING = CONTROL_ACCELERATE | CONTROL_LEFT | CONTROL_RIGHT | CONTROL_BRAKE;

// Vehicle.powerUpFlags bits: per power-up a request bit (set by a gate combination) and its
// active bit(s).
constexpr uint32_t POWERUP_SPEED_UP_REQUEST = 0x1;
constexpr uint32_t POWERUP_SPEED_UP_1 = 0x2;
constexpr uint32_t POWERUP_SPEED_UP_2 = 0x8;
constexpr uint32_t POWERUP_SPEED_UP_3 = 0x20;
constexpr uint32_t POWERUP_SPEED_UP = POWERUP_SPEED_UP_1 | POWERUP_SPEED_UP_2 | POWERUP_SPEED_UP_3;
constexpr uint32_t POWERUP_TIME_STOP_REQUEST = 0x40;
constexpr uint32_t POWERUP_TIME_STOP = 0x80;
constexpr uint32_t POWERUP_JUST_FROZEN = 0x100;
constexpr uint32_t POWERUP_FROZEN = 0x200;
constexpr uint32_t POWERUP_AGGRESSION_REQUEST = 0x400;
constexpr uint32_t POWERUP_AGGRESSION = 0x800;
constexpr uint32_t POWERUP_MEGA_GRIP_REQUEST = 0x1000;
constexpr uint32_t POWERUP_MEGA_GRIP = 0x2000;
constexpr uint32_t POWERUP_GHOST_REQUEST = 0x4000;
constexpr uint32_t POWERUP_GHOST = 0x8000;
constexpr uint32_t POWERUP_GLIDE_REQUEST = 0x10000;
constexpr uint32_t POWERUP_GLIDE = 0x20000;
constexpr uint32_t POWERUP_SPECIAL_REQUEST = 0x40000;
constexpr uint32_t POWERUP_SPECIAL = 0x80000;
constexpr uint32_t POWERUP_TELEPORT_REQUEST = 0x100000;
constexpr uint32_t POWERUP_TELEPORTING = 0x200000;
constexpr uint32_t POWERUP_FROZEN_ANY = POWERUP_JUST_FROZEN | POWERUP_FROZEN;
constexpr uint32_t POWERUP_TELEPORT_ANY = POWERUP_TELEPORT_REQUEST | POWERUP_TELEPORTING;

// Vehicle.displayFlags bits.
constexpr uint32_t DISPLAY_AGGRESSION = 0x1;
constexpr uint32_t DISPLAY_MEGA_GRIP = 0x2;
constexpr uint32_t DISPLAY_GHOST = 0x4;
constexpr uint32_t DISPLAY_GHOST_FADE = 0x8;
constexpr uint32_t DISPLAY_GLIDE = 0x10;
constexpr uint32_t DISPLAY_TELEPORT = 0x20;

// WheelState.flags bits.
constexpr uint32_t WHEEL_ON_GROUND = 0x1;
constexpr uint32_t WHEEL_ON_BOX = 0x2;
// WheelState.groundSource values.
constexpr int32_t GROUND_FOUND = 0;
constexpr int32_t GROUND_NONE = 1;
constexpr int32_t GROUND_UNDER_BOX = 2;

// Vehicle.carrierFlags bits (the flag byte of the carrying animated object).
constexpr uint32_t CARRIER_MOVES = 0x1;
constexpr uint32_t CARRIER_TURNS = 0x2;

// Vehicle.controllerType values.
constexpr uint8_t CONTROLLER_TWIST = 2;
constexpr uint8_t CONTROLLER_DIGITAL = 4;
constexpr uint8_t CONTROLLER_ANALOGUE = 7;

constexpr int kLapSlots = 3;
constexpr int kWheelCount = 4;
constexpr int kPowerUpComboRows = 7;

// One wheel: 0 front left, 1 front right, 2 rear left, 3 rear right.
struct WheelState {
  uint32_t flags;             // WHEEL_ON_GROUND, WHEEL_ON_BOX
  int16_t mount[3];           // mount point in the vehicle frame, whole units
  uint8_t spare10[2];
  Matrix28 torqueFrame;       // turn about y toward the wheel's diagonal
  int16_t spinAngles[3];      // rolling angle first
  uint8_t spare54[2];
  int32_t radius;
  int32_t circumference;
  int32_t travel;
  int32_t restCompression;
  int32_t springRate;
  int32_t compression;
  int32_t groundY;
  int32_t previousGroundY;
  int32_t groundNormal[3];    // length 4096, pointing up
  int32_t previousNormal[3];
  int32_t surfaceGrip;
  int32_t previousSurfaceGrip;
  int32_t grip;
  uint16_t surface;
  uint16_t previousSurface;
  int32_t carrierShift[3];
  int32_t groundSource;       // GROUND_FOUND, GROUND_NONE, GROUND_UNDER_BOX
  ModelInstance model;        // its position is the mount point in world
  int32_t previousMount[3];
};
static_assert(sizeof(WheelState) == 272);
static_assert(offsetof(WheelState, radius) == 56 && offsetof(WheelState, model) == 144);

// A chain of line segments with a model at its end, hanging from the body (an antenna and the
// like). Every vehicle has at least one; the list is linked through next.
struct AttachedEffect {
  AttachedEffect* next;       // null at the end
  int16_t mount[3];           // body frame
  int16_t mode;               // 0 sway, 1 launched, 2 raised
  int16_t baseAngles[3];
  uint8_t spare[2];
  int16_t baseMatrix[9];
  uint8_t spare2[2];
  int16_t baseMatrixT[9];
  uint8_t spare3[2];
  int32_t bendZ, bendY, bendX;     // bendY is written by a launch and read by nothing
  int32_t swingZ, swingY, swingX;  // swingY is cleared by ResetVehicle and used by nothing else
  int32_t springFactor;
  int32_t damping;
  uint16_t segmentCount;
  uint16_t segmentLength;
  ModelInstance model;
  uint32_t colour;            // r, g, b and the line packet code 0x50 in the top byte
  int32_t launchOffset[3];
  int32_t launchStepX;
  int32_t launchStepsLeft;
  int32_t launchStepZ;
  int32_t spinAngle;
  int32_t launchDistance;
  int32_t spinRate;
  int32_t raiseRate;
  int32_t raiseTimer;
  int32_t pulseActive;
  int32_t pulsePosition;
  uint16_t pulseSegment;
  uint16_t pulseReverse;
  uint32_t pulseColour;       // bit 31: random colours
};
// 276 bytes with a 4-byte next pointer.
static_assert(sizeof(AttachedEffect) == 272 + sizeof(void*));
static_assert(offsetof(AttachedEffect, model) - offsetof(AttachedEffect, mount) == 92);

struct Vehicle {
  int32_t slotNumber;             // racer slot 0-3 (set by the race set-up)
  uint32_t controlWord;           // CONTROL_ bits
  int32_t momentum[3];            // world momentum
  int32_t handling;               // momentum share kept along the drive direction per frame
  int32_t baseHandling;
  int32_t enginePower;            // largest drive force per wheel
  int32_t baseEnginePower;
  int32_t momentumDirection[3];   // momentum scaled to length 4096
  int32_t momentumSize;
  int32_t velocity[3];            // momentum / mass
  int32_t speed;                  // momentumSize / mass
  int32_t engineRevs;
  Matrix28 orientation;           // rows are the vehicle axes in world
  Matrix28 rotationStep;          // turn applied to the orientation once per frame
  int16_t localToWorld[9];        // 20.12 orientation, transposed (columns are the axes)
  uint8_t spare0[2];
  int16_t worldToLocal[9];        // 20.12 orientation
  uint8_t spare1[2];
  int32_t steeringLimit;
  int32_t baseSteeringLimit;
  int32_t steering;               // angle << 12
  int32_t steeringAngle;          // steering >> 12
  int16_t frontWheelFrame[9];     // localToWorld turned about y by the steering angle
  uint8_t spare2[2];
  int16_t frontWheelFrameT[9];
  uint8_t spare3[2];
  int32_t steeringRate;           // steering change per tick
  int16_t spinTimer;
  uint8_t spinDirection;          // 1 or 0: turning way of the spin turn
  int8_t spinCooldown;            // ticks before another spin turn
  int32_t spinHeading[3];         // forward axis at the start of the spin turn
  int32_t mass;                   // 4096 = 1.0
  int32_t baseMass;
  int32_t weight;                 // mass x 18: the momentum gravity adds per frame in the air
  int32_t wheelLoad;              // weight / 4
  int32_t gripScale;
  int32_t baseGripScale;
  int32_t tiltInertia;
  int32_t baseTiltInertia;
  int32_t boundsMin[3];           // position -/+ 0x2000000 on each axis
  int32_t boundsMax[3];
  int32_t wallReach;              // sweep diameter against walls and scenery
  int32_t wallRadius;
  int32_t wallRadiusSquared;
  int32_t contactPointSum[3];     // scene contacts of the frame
  int32_t contactCount;
  int32_t contactNormal[3];
  int32_t contactNormalCount;
  int32_t contactPush[3];
  int32_t contactSpare;
  int32_t contactImpact;
  int32_t bumpReach;              // the same three for vehicle-against-vehicle contact
  int32_t bumpRadius;
  int32_t bumpRadiusSquared;
  int32_t pairPointSum[3];        // the vehicle-pair test's state of the frame
  int32_t pairContactCount;
  int32_t pairNormalSum[3];
  int32_t pairNormalCount;
  int32_t bumpImpact;
  ModelInstance body;             // its position is the vehicle position
  int32_t previousPosition[3];
  int16_t eyePoint[3];            // in-vehicle camera point in the body frame
  uint8_t spare4[2];
  int16_t carrierTurn[9];         // turn of the carrying object this frame; identity when none
  uint8_t spare5[2];
  int32_t carrierPivot[3];
  uint32_t carrierFlags;          // CARRIER_ bits; 0 when none
  WheelState wheels[kWheelCount];
  AttachedEffect* effects;        // head of the effect list
  uint8_t gateColours[4];         // colours of the last four gates passed, newest last
  uint32_t powerUpFlags;          // POWERUP_ bits
  int16_t comboIndex;             // combination row partly matched, -1 none
  int16_t comboGatesLeft;
  int32_t powerUpIconTimers[kPowerUpComboRows];
  int16_t comboPulse[2];          // phase and step of the HUD's next-gate pulse
  uint32_t displayFlags;          // DISPLAY_ bits
  int32_t speedUpTimer[3];        // power-up timers: count, phase, direction
  int32_t timeStopTimer[3];
  int32_t frozenPhase[2];
  int32_t aggressionTimer[3];
  int32_t aggressionPalette;
  int32_t megaGripTimer[3];
  int32_t megaGripWheelScale[3];
  int32_t ghostTimer[3];
  uint32_t ghostColour;
  int32_t glideTimer[3];
  int32_t glideWheelScale[3];
  int16_t leftWheelFold[9];
  uint8_t spare6[2];
  int16_t rightWheelFold[9];
  uint8_t spare7[2];
  int32_t specialTimer[3];
  int32_t teleportTimer[3];
  uint32_t teleportColour;
  Gate* teleportSource;           // the gates of the teleport
  Gate* teleportTarget;
  int32_t teleportSide;
  int32_t teleportDestination[3];
  int32_t trailTimer;
  int32_t trailColour;
  int32_t flashLevel;             // power-up activation flash, 4096 -> 0
  uint16_t soundLeft, soundRight; // stereo levels of the vehicle's sounds this frame
  int16_t engineSample;           // 0-2
  int16_t engineVoice;
  uint16_t enginePitch;
  int16_t bubbleTimer;
  uint32_t activePowerUps[kPowerUpComboRows];  // power-up bit sets held, newest first
  int32_t powerUpVoice;           // voice of the power-up loop (the vehicle's own voice)
  int16_t bumpSoundCount;
  int8_t throttleInput;           // analogue pedal bytes
  int8_t brakeInput;
  uint8_t aggression;             // computer aggression 0..15
  uint8_t reverb;
  uint8_t engineLoud;             // non-zero: the engine never falls below half volume
  uint8_t computerSkill;          // 0..2
  uint32_t routeTarget;           // route node the computer driver heads for
  int16_t reverseTurn;
  int16_t forwardTimer;
  int32_t stuckSample[3];
  int8_t stuckTimer;
  uint8_t stuck;
  int16_t stuckSteer;             // -1 left, 1 right, 0 not chosen
  int8_t rating;                  // for the choice of computer vehicles; -1 never chosen
  int8_t spinVoice;               // voice of the spin-turn sound, -1 none
  uint8_t spare8[2];
  int32_t idlePhase;
  int32_t markerLevel;            // 0..4096
  int32_t markerRate;             // +1 or -1
  uint32_t lapNode;               // lap node ahead
  int16_t lap, racePosition, lapsDone;
  int8_t steeringInput;           // analogue steering byte
  uint8_t controllerType;         // CONTROLLER_ values
  int32_t distanceRun;
  int32_t previousDistance;
  int16_t wrongWayCount;          // 0..112
  int16_t wrongWayLevel;          // 0..25
  uint32_t lapTimes[kLapSlots];
  uint32_t splitTimes[kLapSlots];
  uint16_t switchMessage[2];      // shown flag, switch number
  int32_t switchMessageTimer;
  int32_t lapMessageTimer;
  int32_t hudLevel;               // 0..4096
};
// 2112 bytes with 4-byte pointers; three pointers of 8 bytes and their alignment give 2128.
static_assert(sizeof(void*) != 8 || sizeof(Vehicle) == 2128);
static_assert(offsetof(Vehicle, body) == 428 && offsetof(Vehicle, wheels) == 600);

constexpr int kVehicleCount = 16;
extern Vehicle vehicles[kVehicleCount];
