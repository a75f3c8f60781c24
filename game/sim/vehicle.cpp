/*
 * Fills the vehicles from constant tables and sets them up on start slots. The Place functions
 * write a position and a frame into startSlots, and ResetVehicle copies one slot into a vehicle,
 * so the slots must be filled first. ResetVehicle also restores the live handling from the base
 * values and clears the control word; InitVehicle, which gives a computer racer its own values and
 * flag, therefore has to come after it. The attached effects live in one shared array, and each
 * vehicle holds a linked list into it.
 */
#include "game/sim/vehicle.h"

#include <cstring>

#include "game/sim/race_progress.h"
#include "game/sim/sim_geometry.h"
#include "game/sim/wheel_contact.h"
#include "game/world/geometry.h"
#include "port/wrapping_arithmetic.h"

namespace {

// The built-in handling of one vehicle.
struct VehicleData {
  // These six go into both the live and the base fields of a vehicle, so that a reset can undo
  // changes made to the live ones.
  int32_t handling, enginePower, steeringLimit, mass, gripScale, tiltInertia;
  int32_t wallReach, bumpReach;
  int16_t eyePoint[3];
  // Given for the left wheels only; the loader mirrors them to the right by negating x.
  int16_t frontLeftMount[3], rearLeftMount[3];
  // Whole units, scaled by 4096 on loading. The circumference is kept apart from the radius and
  // must change with it: a radius of 144 gives 2 x pi x 144, rounded to 905.
  int32_t frontRadius, frontCircumference, rearRadius, rearCircumference;
  int16_t engineSample;
  uint16_t enginePitch;
  // The higher the rating, the sooner PickBestFreeVehicle takes the vehicle; -1 keeps it from
  // being picked at all.
  int8_t rating;
};

// The row number is the vehicle number, which also sets its model numbers and its unlock switch,
// so rows cannot be reordered alone.
constexpr VehicleData kVehicleData[kVehicleCount] = {
    {3312, 992000, 0x100000, 20728, 3072, 704, 1220, 1260, {0, -140, -20}, {-340, 190, 440}, {-340, 180, -450}, 144, 905, 170, 1068, 0, 4096, 2},
    {3375, 992000, 0x200000, 20728, 4096, 512, 1160, 1200, {0, -220, -10}, {-420, 170, 360}, {-420, 170, -410}, 180, 1131, 180, 1131, 1, 4096, 3},
    {3000, 819200, 0x180000, 15728, 4096, 896, 1180, 1220, {0, -120, 0}, {-275, 150, 380}, {-285, 150, -310}, 125, 785, 125, 785, 2, 4352, 0},
    {3062, 819200, 0x100000, 15728, 4096, 704, 1180, 1220, {0, -170, -80}, {-270, 220, 340}, {-250, 190, -370}, 95, 597, 121, 760, 1, 4096, 1},
    {4000, 1092800, 0x140000, 16978, 3840, 704, 1260, 1300, {0, -180, -80}, {-380, 180, 450}, {-360, 160, -410}, 142, 892, 167, 1049, 1, 4096, -1},
    {3125, 1035200, 0x100000, 15728, 4096, 512, 1160, 1200, {0, -160, -30}, {-250, 140, 375}, {-250, 140, -330}, 115, 723, 114, 716, 0, 4496, 11},
    {3750, 905600, 0x180000, 18228, 3840, 608, 1100, 1140, {0, -180, -140}, {-310, 150, 280}, {-310, 150, -390}, 134, 842, 152, 955, 2, 4296, 6},
    {3250, 1510400, 0x200000, 20728, 4096, 896, 1100, 1140, {0, -180, -40}, {-290, 140, 290}, {-290, 140, -370}, 114, 716, 114, 716, 2, 4396, 13},
    {3937, 1049600, 0x100000, 20728, 3584, 512, 1200, 1260, {0, -140, -80}, {-320, 290, 200}, {-310, 220, -390}, 115, 723, 184, 1156, 0, 4196, -1},
    {3390, 934400, 0x200000, 15728, 3328, 512, 1140, 1180, {0, -180, -100}, {-260, 250, 310}, {-260, 250, -320}, 124, 779, 124, 779, 0, 4296, 12},
    {3000, 1049600, 0x180000, 15728, 3584, 704, 1100, 1160, {0, -140, -40}, {-260, 170, 300}, {-260, 170, -410}, 124, 779, 124, 779, 1, 4396, 10},
    {3000, 992000, 0x140000, 15728, 3584, 512, 1180, 1220, {0, -180, -100}, {-310, 190, 330}, {-270, 170, -390}, 99, 622, 127, 798, 0, 4146, 5},
    {3875, 1078400, 0x300000, 20728, 3584, 704, 1120, 1180, {0, -150, -50}, {-260, 170, 310}, {-300, 190, -390}, 112, 704, 152, 955, 0, 4396, 8},
    {3296, 1092800, 0x100000, 18228, 3840, 608, 1140, 1180, {0, -150, -60}, {-240, 240, 290}, {-270, 170, -400}, 110, 691, 150, 943, 2, 4396, 9},
    {3500, 1107200, 0x200000, 19478, 4096, 512, 1140, 1180, {0, -160, 140}, {-260, 240, 460}, {-260, 240, -290}, 165, 1037, 165, 1037, 2, 4096, 7},
    {3375, 819200, 0x200000, 15728, 4096, 896, 1140, 1180, {0, -140, -100}, {-280, 210, 330}, {-280, 210, -450}, 130, 817, 131, 823, 1, 4176, 4},
};

// The built-in attached effects: one per vehicle, three for vehicle 7.
struct EffectData {
  int8_t vehicle;
  int16_t mount[3];
  int16_t baseAngles[3];
  int32_t springFactor;
  uint16_t segmentLength;
  uint32_t pulseColour;
};
constexpr int kEffectCount = 18;
constexpr EffectData kEffectData[kEffectCount] = {
    {0, {0, -160, -200}, {40, 0, 0}, 800, 172, 0x50FF0000},
    {1, {0, -270, -260}, {80, 0, 0}, 448, 172, 0x50FFFF00},
    {2, {0, -20, -100}, {120, 0, 0}, 1024, 160, 0x5000FF00},
    {3, {0, -85, -280}, {64, 0, 0}, 800, 160, 0x5000FFFF},
    {4, {0, -100, -180}, {80, 0, 0}, 360, 172, 0x50FF00FF},
    {5, {0, -140, -400}, {120, 0, 0}, 1024, 130, 0x50FF00FF},
    {6, {0, -70, -200}, {160, 0, 0}, 1024, 120, 0x50FF00FF},
    {7, {0, -100, -200}, {240, 0, 0}, 600, 120, 0x5000FFFF},
    {7, {-50, 90, 440}, {3413, 3982, 0}, 400, 100, 0x50FF00FF},
    {7, {50, 90, 440}, {3413, 114, 0}, 400, 100, 0x50FF00FF},
    {8, {0, -50, -240}, {32, 0, 0}, 256, 160, 0x50FF0000},
    {9, {0, -100, 0}, {120, 0, 0}, 400, 150, 0x50FF0000},
    {10, {0, -20, -250}, {80, 0, 0}, 1024, 172, 0x50FF0000},
    {11, {0, -110, -160}, {40, 0, 0}, 700, 140, 0x50FF0000},
    {12, {0, -80, -40}, {100, 0, 0}, 1024, 172, 0x50FF0000},
    {13, {0, -110, -40}, {64, 0, 0}, 500, 160, 0x50FF0000},
    {14, {0, -205, -100}, {32, 0, 0}, 1024, 130, 0x50FF0000},
    {15, {0, -170, -400}, {100, 0, 0}, 400, 172, 0x50FF0000},
};
constexpr int32_t kEffectModel = 48;
// Element e belongs to row e of kEffectData. Vehicles point into this array, so loading a vehicle
// again rewrites its effects in place and nothing is allocated or freed.
AttachedEffect vehicleEffects[kEffectCount];

// handling, engine power, mass of computer racers by game type (0, 1), map (0..15) and row.
struct HandlingRow {
  int32_t handling, enginePower, mass;
};
constexpr HandlingRow kHandlingTable[2][16][3] = {
    {
        {{3375, 992000, 21040}, {3312, 992000, 21040}, {3062, 819200, 16353}},
        {{3000, 1006400, 15728}, {3000, 992000, 15728}, {3375, 819200, 15728}},
        {{3296, 1092800, 18228}, {3500, 1107200, 19478}, {3750, 905600, 18228}},
        {{3000, 1006400, 15728}, {3000, 992000, 15728}, {3375, 819200, 15728}},
        {{3296, 1092800, 18228}, {3500, 1107200, 19478}, {3750, 905600, 18228}},
        {{3375, 992000, 20728}, {3312, 992000, 20728}, {3062, 819200, 15728}},
        {{3000, 1006400, 15728}, {3000, 992000, 15728}, {3375, 819200, 15728}},
        {{3375, 992000, 20728}, {3312, 992000, 20728}, {3062, 819200, 15728}},
        {{3375, 992000, 21353}, {3312, 992000, 21353}, {3062, 819200, 15728}},
        {{3296, 1092800, 18228}, {3875, 1078400, 20728}, {3500, 1107200, 19478}},
        {{3375, 992000, 23228}, {3312, 992000, 23228}, {3062, 819200, 18228}},
        {{3125, 1035200, 15728}, {3000, 1049600, 15728}, {3296, 1092800, 18228}},
        {{3296, 1035200, 18228}, {3500, 1049600, 19478}, {3750, 891200, 18228}},
        {{3296, 1092800, 18228}, {3500, 1107200, 19478}, {3750, 905600, 18228}},
        {{3000, 963200, 15728}, {3296, 1164800, 18228}, {3875, 1164800, 20728}},
        {{3250, 1740800, 20728}, {3250, 1740800, 20728}, {3250, 1740800, 20728}},
    },
    {
        {{3296, 1092800, 18228}, {3875, 1078400, 20728}, {3500, 1107200, 19478}},
        {{3000, 1006400, 15728}, {3296, 1121600, 18228}, {3500, 1136000, 19478}},
        {{3125, 1035200, 15728}, {3000, 1049600, 15728}, {3296, 1092800, 18228}},
        {{3000, 977600, 15728}, {3296, 1092800, 18228}, {3875, 1164800, 20728}},
        {{3125, 1035200, 15728}, {3000, 1049600, 15728}, {3296, 1092800, 18228}},
        {{3296, 1049600, 18228}, {3875, 1035200, 20728}, {3500, 1035200, 19478}},
        {{3000, 992000, 15728}, {3296, 1092800, 18228}, {3500, 1107200, 19478}},
        {{3296, 1092800, 18228}, {3875, 1078400, 20728}, {3500, 1107200, 19478}},
        {{3296, 1092800, 18228}, {3875, 1078400, 20728}, {3500, 1107200, 19478}},
        {{3296, 1092800, 18228}, {3875, 1078400, 20728}, {3500, 1107200, 19478}},
        {{3296, 1092800, 18228}, {3875, 1078400, 20728}, {3500, 1107200, 19478}},
        {{3125, 1035200, 15728}, {3000, 1049600, 15728}, {3296, 1092800, 18228}},
        {{3750, 905600, 18228}, {3000, 963200, 15728}, {3375, 819200, 15728}},
        {{3281, 1078400, 15728}, {3125, 1035200, 15728}, {3000, 1049600, 15728}},
        {{3000, 963200, 15728}, {3296, 1164800, 18228}, {3875, 1164800, 20728}},
        {{3250, 1740800, 20728}, {3250, 1740800, 20728}, {3250, 1740800, 20728}},
    },
};

// Switch entries 99..114 unlock vehicles 0..15 (their top byte is the state byte).
constexpr int32_t kVehicleUnlockSwitch = 99;

// Clears the whole instance first, so position and other fields start at zero, then gives it an
// identity matrix and a scale of 4096, which is one.
void SetModel(ModelInstance& m, int32_t model) {
  m = ModelInstance{};
  m.model = model;
  Identity16(m.matrix);
  m.scale[0] = m.scale[1] = m.scale[2] = 4096;
}

// Rebuilds the vehicle from nothing, including its effect list. The number is not checked and must
// be below kVehicleCount.
void LoadBuiltInVehicle(Vehicle& v, int32_t n) {
  const VehicleData& d = kVehicleData[n];
  v = Vehicle{};
  v.handling = v.baseHandling = d.handling;
  v.enginePower = v.baseEnginePower = d.enginePower;
  v.steeringLimit = v.baseSteeringLimit = d.steeringLimit;
  v.mass = v.baseMass = d.mass;
  v.gripScale = v.baseGripScale = d.gripScale;
  v.tiltInertia = v.baseTiltInertia = d.tiltInertia;
  v.steeringRate = 0x3C000;
  v.orientation = Identity28();
  v.rotationStep = Identity28();
  Identity16(v.localToWorld);
  Identity16(v.worldToLocal);
  Identity16(v.frontWheelFrame);
  Identity16(v.frontWheelFrameT);
  Identity16(v.carrierTurn);
  Identity16(v.leftWheelFold);
  Identity16(v.rightWheelFold);
  v.wallReach = d.wallReach;
  // The radius is half the reach: 1220 gives 610, and 372100 squared.
  v.wallRadius = d.wallReach / 2;
  v.wallRadiusSquared = v.wallRadius * v.wallRadius;
  v.bumpReach = d.bumpReach;
  v.bumpRadius = d.bumpReach / 2;
  v.bumpRadiusSquared = v.bumpRadius * v.bumpRadius;
  // Three models in a row belong to a vehicle: body, front wheel, rear wheel. Vehicle 5 uses 15,
  // 16 and 17.
  SetModel(v.body, 3 * n);
  std::memcpy(v.eyePoint, d.eyePoint, sizeof v.eyePoint);
  for (int w = 0; w < kWheelCount; ++w) {
    WheelState& wheel = v.wheels[w];
    // Wheels 0 and 1 are the front pair, 2 and 3 the rear, and odd numbers are on the right. Wheel
    // 3 of vehicle 0 takes the rear left mount -340, 180, -450 and turns it into 340, 180, -450.
    const bool front = w < 2;
    const int16_t* mount = front ? d.frontLeftMount : d.rearLeftMount;
    wheel.mount[0] = static_cast<int16_t>((w & 1) ? -mount[0] : mount[0]);
    wheel.mount[1] = mount[1];
    wheel.mount[2] = mount[2];
    wheel.torqueFrame = Identity28();
    wheel.radius = (front ? d.frontRadius : d.rearRadius) * 4096;
    wheel.circumference = (front ? d.frontCircumference : d.rearCircumference) * 4096;
    // In 20.12 the full travel is 100 and the rest compression 60, so a wheel at rest stands at
    // six tenths of its travel.
    wheel.travel = 0x64000;
    wheel.restCompression = 0x3C000;
    wheel.compression = wheel.restCompression;
    SetModel(wheel.model, 3 * n + (front ? 1 : 2));
  }
  v.engineSample = d.engineSample;
  v.enginePitch = d.enginePitch;
  v.rating = d.rating;
  // These fields need a start value other than the zero that clearing the vehicle gave them.
  v.spinVoice = -1;
  v.comboIndex = -1;
  v.markerRate = 1;
  v.hudLevel = 4096;
  // Weight, wheel load and the springs follow from the mass.
  v.weight = MulFix12(v.mass, 0x12000);
  v.wheelLoad = v.weight / 4;
  for (WheelState& wheel : v.wheels)
    wheel.springRate = DivFix12(v.wheelLoad, DivFix12(wheel.restCompression, wheel.travel));
  // The effect list.
  AttachedEffect* last = nullptr;
  // Matching rows are appended in table order. Vehicle 7 gets elements 7, 8 and 9 linked in that
  // order, and the clearing of each element leaves the last one with a null next.
  for (int e = 0; e < kEffectCount; ++e) {
    if (kEffectData[e].vehicle != n) continue;
    const EffectData& ed = kEffectData[e];
    AttachedEffect& fx = vehicleEffects[e];
    fx = AttachedEffect{};
    std::memcpy(fx.mount, ed.mount, sizeof fx.mount);
    std::memcpy(fx.baseAngles, ed.baseAngles, sizeof fx.baseAngles);
    // Identity holds just until ResetVehicle builds the real base matrices from baseAngles.
    Identity16(fx.baseMatrix);
    Identity16(fx.baseMatrixT);
    fx.springFactor = ed.springFactor;
    fx.damping = 4000;
    fx.segmentCount = 6;
    fx.segmentLength = ed.segmentLength;
    SetModel(fx.model, kEffectModel);
    fx.colour = 0x50282828;
    fx.pulseColour = ed.pulseColour;
    if (last) {
      last->next = &fx;
    } else {
      v.effects = &fx;
    }
    last = &fx;
  }
}

// Weight, wheel load and the springs that carry the wheel load at rest compression.
void SetWeightAndSprings(Vehicle* v) {
  v->weight = MulFix12(v->mass, 0x12000);
  v->wheelLoad = v->weight / 4;
  for (WheelState& w : v->wheels) {
    // Compression goes back to rest along with the new spring rate, so the changed mass starts in
    // balance.
    w.compression = w.restCompression;
    w.springRate = DivFix12(v->wheelLoad, DivFix12(w.restCompression, w.travel));
  }
}

// Zero counts as positive, so the result is never 0 and cannot wipe out the size it is multiplied
// by.
int32_t Sign(int32_t x) { return x < 0 ? -1 : 1; }

// The vehicle's wheel mount in world, 20.12: (localToWorld x mount + position / 4096) x 4096.
void PlaceWheelMount(const Vehicle* v, const WheelState& w, int32_t out[3]) {
  int32_t mount[3] = {w.mount[0], w.mount[1], w.mount[2]};
  int32_t m[3];
  MatVec16(v->localToWorld, mount, m);
  // The position loses its fraction before the sum, so mounts land on whole units: 8191 / 4096
  // counts as 1. Multiplying as unsigned lets a far position wrap instead of overflowing a signed
  // value.
  for (int a = 0; a < 3; ++a)
    out[a] = static_cast<int32_t>(static_cast<uint32_t>(m[a] + v->body.position[a] / 4096) * 4096u);
}

// Goes by vehicleIndex alone and does not look at the slot's vehicle pointer; the asking slot is
// left out so that it may keep its own vehicle.
bool OtherSlotDrives(int32_t slot, int32_t v) {
  for (int s = 0; s < kRacerSlotCount; ++s)
    if (s != slot && racerSlots[s].vehicleIndex == v) return true;
  return false;
}

// The constructor runs as the program starts up, so the vehicles are filled without a call from
// elsewhere; ResetVehicleState repeats the same load.
struct BuiltInVehicles {
  BuiltInVehicles() {
    for (int n = 0; n < kVehicleCount; ++n) LoadBuiltInVehicle(vehicles[n], n);
  }
};
const BuiltInVehicles builtInVehicles;

}  // namespace

// Spreads slots 0 to 3 along the first route node's line at one to four fifths of its length and
// tilts each to the ground below it. Without a route node the slots stay as they were.
void PlaceStartLineSlots() {
  if (levelTables.routeNodes.count < 1) return;
  const RouteNode node = ReadTrackRecord<RouteNode>(levelTables.routeNodes, 0);
  const int32_t x0 = node.pointA[0], z0 = node.pointA[2];
  // Whole units keep f * dx within 32 bits. The unnormalised dx and dz are still needed for the
  // positions after d has been scaled to unit length.
  const int32_t dx = WrapSub(node.pointB[0], x0) / 4096, dz = WrapSub(node.pointB[2], z0) / 4096;
  Vector d{dx, 0, dz};
  NormalizeVector(&d);
  for (int k = 0; k < 4; ++k) {
    const int32_t f = ((k + 1) * 255) / 5;
    StartSlot& s = startSlots[k];
    s = StartSlot{};
    s.position[0] = WrapAdd(x0, ((f * dx) / 255) * 4096);
    s.position[2] = WrapAdd(z0, ((f * dz) / 255) * 4096);
    // A start point with no ground under it keeps the line's height and stands level.
    int32_t groundY = node.pointA[1];
    int32_t normal[3] = {0, -4096, 0};
    uint32_t flags = 0;
    GetGroundHeight(s.position, &groundY, normal, &flags);
    s.position[1] = groundY;
    // Up is negative y, so the normal is turned round to give the downward second column. The
    // third is the cross product of the other two: d along x on level ground gives the identity
    // matrix.
    const Vector n{-normal[0], -normal[1], -normal[2]};
    const Vector c{(d.y * n.z - d.z * n.y) >> 12, (d.z * n.x - d.x * n.z) >> 12, (d.x * n.y - d.y * n.x) >> 12};
    const Vector cols[3] = {d, n, c};
    for (int col = 0; col < 3; ++col) {
      s.matrix[col] = static_cast<int16_t>(cols[col].x);
      s.matrix[3 + col] = static_cast<int16_t>(cols[col].y);
      s.matrix[6 + col] = static_cast<int16_t>(cols[col].z);
    }
  }
}

// Fills slots 0 to 17 from the midpoints of the route nodes. It shares slots 0 to 3 with
// PlaceStartLineSlots, so whichever runs later decides them.
void PlaceStartSlots() {
  const int32_t count = levelTables.routeNodes.count;
  if (count < 1) return;
  // A route of fewer than 18 nodes gives its nodes again, so that no place is left without a frame.
  for (int k = 0; k < 18; ++k) {
    // With 5 nodes place 7 takes node 2 again, so repeated places share a position.
    const RouteNode node = ReadTrackRecord<RouteNode>(levelTables.routeNodes, k % count);
    StartSlot& s = startSlots[k];
    s = StartSlot{};
    // Adding half the difference finds the middle without first summing two large coordinates: 100
    // and 300 give 100 + 200 / 2 = 200. The height is simply that of pointA.
    s.position[0] = WrapAdd(node.pointA[0], WrapSub(node.pointB[0], node.pointA[0]) / 2);
    s.position[1] = node.pointA[1];
    s.position[2] = WrapAdd(node.pointA[2], WrapSub(node.pointB[2], node.pointA[2]) / 2);
    Vector d{WrapSub(node.pointB[0], node.pointA[0]), 0, WrapSub(node.pointB[2], node.pointA[2])};
    NormalizeVector(&d);
    // No ground is looked up here, so the frame stands level: the third column is the cross
    // product of d with the downward axis.
    const Vector cols[3] = {d, {0, 4096, 0}, {-d.z, 0, d.x}};
    for (int col = 0; col < 3; ++col) {
      s.matrix[col] = static_cast<int16_t>(cols[col].x);
      s.matrix[3 + col] = static_cast<int16_t>(cols[col].y);
      s.matrix[6 + col] = static_cast<int16_t>(cols[col].z);
    }
  }
}

// Uses slot 18, just past the 18 route places. With no gate the slot is left zeroed, matrix
// included.
void PlaceShowcaseSlot(const Gate* gate) {
  StartSlot& s = startSlots[18];
  s = StartSlot{};
  if (!gate) return;
  // The offset is in the frame of the gate's first part: 512 up, as negative y is up, and 512
  // along its z. It is rotated into the world and added to the midpoint between the two parts.
  const int32_t offset[3] = {0, -512, 512};
  int32_t o[3];
  MatVec16(gate->part1.matrix, offset, o);
  for (int a = 0; a < 3; ++a)
    s.position[a] =
        WrapAdd(WrapAdd(gate->part1.position[a], WrapSub(gate->part2.position[a], gate->part1.position[a]) / 2),
                WrapMul(o[a], 4096));
  std::memcpy(s.matrix, gate->part1.matrix, sizeof s.matrix);
  // Negating the first and third columns turns the frame half a turn about its own y axis, so the
  // slot faces the opposite way from the gate part.
  for (int r = 0; r < 3; ++r) {
    s.matrix[3 * r] = static_cast<int16_t>(-s.matrix[3 * r]);
    s.matrix[3 * r + 2] = static_cast<int16_t>(-s.matrix[3 * r + 2]);
  }
}

// Taken also covers locked: a number out of range, an unlock switch that is missing or off, and a
// vehicle driven from another slot all give 1. Vehicle 3 is looked up at entry 102.
int32_t IsVehicleTaken(int32_t slot, int32_t v) {
  if (v < 0 || v >= kVehicleCount) return 1;
  const LevelTable& switches = levelTables.switchTable;
  const int32_t entry = kVehicleUnlockSwitch + v;
  if (entry >= switches.count || (ReadTrackRecord<uint32_t>(switches, entry) >> 24) == 0) return 1;
  return OtherSlotDrives(slot, v) ? 1 : 0;
}

// Takes a place in the roster, not a vehicle number. A free place counts as taken, and the unlock
// switches are not consulted, since the roster itself says what is offered.
int32_t IsPresetVehicleTaken(int32_t slot, int32_t rosterPosition) {
  if (rosterPosition < 0 || rosterPosition >= kRosterSize) return 1;
  const int32_t v = vehicleRoster[rosterPosition];
  if (v < 0) return 1;
  return OtherSlotDrives(slot, v) ? 1 : 0;
}

// Starting from -1 with a strict comparison passes over vehicles rated -1. The result is -1 when
// no rated vehicle is free, so the caller must check it before using it as an index.
int32_t PickBestFreeVehicle(int32_t slot) {
  int32_t best = -1, bestRating = -1;
  for (int v = 0; v < kVehicleCount; ++v) {
    if (vehicles[v].rating > bestRating && !IsVehicleTaken(slot, v)) {
      best = v;
      bestRating = vehicles[v].rating;
    }
  }
  return best;
}

// Here n is the start slot, not the vehicle number. The base values, mounts, effect settings and
// models set by the loader are kept, while what a race changes is started afresh.
void ResetVehicle(Vehicle* v, int32_t n) {
  if (!v || n < 0 || n >= kStartSlotCount) return;
  // 1. Live values from the base values.
  v->handling = v->baseHandling;
  v->enginePower = v->baseEnginePower;
  v->steeringLimit = v->baseSteeringLimit;
  v->mass = v->baseMass;
  v->gripScale = v->baseGripScale;
  v->tiltInertia = v->baseTiltInertia;
  v->weight = MulFix12(v->mass, 0x12000);
  // Must be settled before the wheels below, whose spring rates are worked out from this load.
  v->wheelLoad = v->weight / 4;
  // 2. Attached effects.
  for (AttachedEffect* e = v->effects; e; e = e->next) {
    e->bendZ = e->bendY = e->bendX = 0;
    e->swingZ = e->swingY = e->swingX = 0;
    std::memset(e->model.position, 0, sizeof e->model.position);
    e->pulseActive = 0;
    Matrix ry, rx, rz, xz, base;
    BuildRotationMatrix(0, &ry, e->baseAngles[1], 0);
    BuildRotationMatrix(e->baseAngles[0], &rx, 0, 0);
    BuildRotationMatrix(0, &rz, 0, e->baseAngles[2]);
    MultiplyMatrices(&rx, &rz, &xz);
    // The base is the y turn times the product of the x and z turns; changing this order would
    // tilt effects that turn about more than one axis. The transpose is kept as its inverse.
    MultiplyMatrices(&ry, &xz, &base);
    StoreMatrix(base, e->baseMatrix);
    Transpose16(e->baseMatrix, e->baseMatrixT);
    // A 32nd of the way from the base angle to 1024: 40 gives 984 / 32 = 30, and a base angle
    // above 1024 gives a negative rate, as 3413 gives -74.
    e->raiseRate = (1024 - e->baseAngles[0]) / 32;
    e->raiseTimer = 0;
    e->mode = 0;
  }
  // 3. A clean state.
  v->controlWord = 0;
  std::memset(v->momentum, 0, sizeof v->momentum);
  std::memset(v->momentumDirection, 0, sizeof v->momentumDirection);
  v->momentumSize = 0;
  std::memset(v->velocity, 0, sizeof v->velocity);
  v->speed = 0;
  v->engineRevs = 0;
  v->rotationStep = Identity28();
  v->steering = v->steeringAngle = 0;
  Identity16(v->frontWheelFrame);
  Identity16(v->frontWheelFrameT);
  v->spinTimer = 0;
  v->spinDirection = 0;
  v->spinCooldown = 0;
  std::memset(v->spinHeading, 0, sizeof v->spinHeading);
  std::memset(v->boundsMin, 0, sizeof v->boundsMin);
  std::memset(v->boundsMax, 0, sizeof v->boundsMax);
  std::memset(v->contactPointSum, 0, sizeof v->contactPointSum);
  v->contactCount = 0;
  std::memset(v->contactNormal, 0, sizeof v->contactNormal);
  v->contactNormalCount = 0;
  std::memset(v->contactPush, 0, sizeof v->contactPush);
  v->contactSpare = 0;
  v->contactImpact = 0;
  std::memset(v->pairPointSum, 0, sizeof v->pairPointSum);
  v->pairContactCount = 0;
  std::memset(v->pairNormalSum, 0, sizeof v->pairNormalSum);
  v->pairNormalCount = 0;
  v->bumpImpact = 0;
  // 4. Position and frames from the slot, 400.0 above it.
  const StartSlot& slot = startSlots[n];
  v->body.position[0] = slot.position[0];
  v->body.position[1] = WrapSub(slot.position[1], 0x190000);
  v->body.position[2] = slot.position[2];
  // Both positions start equal, so the jump to the slot does not show as movement.
  std::memcpy(v->previousPosition, v->body.position, sizeof v->previousPosition);
  std::memcpy(v->localToWorld, slot.matrix, sizeof v->localToWorld);
  std::memcpy(v->body.matrix, slot.matrix, sizeof v->body.matrix);
  // The 4.28 orientation is the transpose of localToWorld; 4096 in the slot's matrix becomes 1 <<
  // 28 here.
  v->orientation = WidenTransposed16(slot.matrix);
  Transpose16(v->localToWorld, v->worldToLocal);
  Identity16(v->carrierTurn);
  std::memset(v->carrierPivot, 0, sizeof v->carrierPivot);
  v->carrierFlags = 0;
  // 5. Wheels. Every torque frame takes its size from wheel 0's mount and its signs from its own.
  const int32_t ax = v->wheels[0].mount[0] < 0 ? -v->wheels[0].mount[0] : v->wheels[0].mount[0];
  const int32_t az = v->wheels[0].mount[2] < 0 ? -v->wheels[0].mount[2] : v->wheels[0].mount[2];
  for (WheelState& w : v->wheels) {
    w.flags = 0;
    // Points level from the wheel toward the vehicle's middle: a mount at x -340, z 440 gives 340
    // and -440. Normalised, it becomes the third row of the torque frame, and the first row is at
    // right angles to it.
    Vector s{-Sign(w.mount[0]) * ax, 0, -Sign(w.mount[2]) * az};
    NormalizeVectorPrecise(&s);
    w.torqueFrame = Matrix28{{{s.z, 0, -s.x}, {0, 1 << 28, 0}, {s.x, 0, s.z}}};
    std::memset(w.spinAngles, 0, sizeof w.spinAngles);
    w.compression = w.restCompression;
    w.springRate = DivFix12(v->wheelLoad, DivFix12(w.restCompression, w.travel));
    w.groundY = w.previousGroundY = 0;
    std::memset(w.groundNormal, 0, sizeof w.groundNormal);
    std::memset(w.previousNormal, 0, sizeof w.previousNormal);
    w.surfaceGrip = w.previousSurfaceGrip = w.grip = 4096;
    w.surface = w.previousSurface = 0;
    std::memset(w.carrierShift, 0, sizeof w.carrierShift);
    w.groundSource = GROUND_FOUND;
    // Needs the position and localToWorld set in step 4. The previous mount is made equal, so the
    // wheels too start without movement.
    PlaceWheelMount(v, w, w.model.position);
    std::memcpy(w.previousMount, w.model.position, sizeof w.previousMount);
    Identity16(w.model.matrix);
  }
  // 6. Power-ups, sounds, driver and HUD state.
  std::memset(v->gateColours, 0, sizeof v->gateColours);
  v->powerUpFlags = 0;
  v->comboIndex = -1;
  v->comboGatesLeft = 4;
  std::memset(v->powerUpIconTimers, 0, sizeof v->powerUpIconTimers);
  v->comboPulse[0] = 0;
  v->comboPulse[1] = 1;
  v->displayFlags = 0;
  v->speedUpTimer[0] = v->timeStopTimer[0] = v->aggressionTimer[0] = v->megaGripTimer[0] = 0;
  v->ghostTimer[0] = v->glideTimer[0] = v->specialTimer[0] = v->teleportTimer[0] = 0;
  v->trailTimer = 0;
  v->flashLevel = 0;
  v->soundLeft = v->soundRight = 0;
  v->bubbleTimer = 0;
  std::memset(v->activePowerUps, 0, sizeof v->activePowerUps);
  v->throttleInput = v->brakeInput = 0;
  v->routeTarget = 0;
  v->reverseTurn = 0;
  v->forwardTimer = 0;
  std::memset(v->stuckSample, 0, sizeof v->stuckSample);
  v->stuckTimer = 0;
  v->stuck = 0;
  v->stuckSteer = 0;
  v->spinVoice = -1;
  // The slot number staggers the phases so that neighbouring slots do not start in step. The mask
  // wraps the negative level into 0 to 4095: slot 1 gives 4096 - 1280 = 2816.
  v->idlePhase = n * 2560;
  v->markerLevel = (n * -1280) & 0xFFF;
  v->markerRate = 1;
  v->steeringInput = 0;
  v->wrongWayCount = 0;
  v->switchMessage[0] = v->switchMessage[1] = 0;
  v->switchMessageTimer = 0;
  v->lapMessageTimer = 0;
  v->hudLevel = 4096;
}

// Changes live values only, so the next ResetVehicle undoes it. A row outside 0 to 2 still gets
// the computer flag and the common grip, tilt and steering values but keeps its handling, power,
// mass and springs.
void InitVehicle(Vehicle* v, int32_t row) {
  if (!v) return;
  v->controllerType = CONTROLLER_DIGITAL;
  v->controlWord |= CONTROL_COMPUTER;
  v->gripScale = 4096;
  v->tiltInertia = 0x500;
  v->steeringLimit = 0x200000;
  if (row < 0 || row > 2) return;
  // Game types other than the two championships read the table of type 0, and the map number is
  // held within the 16 rows: 20 reads row 15.
  const int32_t t = (gameType == 0 || gameType == 1) ? gameType : 0;
  const int32_t m = mapNumber < 0 ? 0 : (mapNumber > 15 ? 15 : mapNumber);
  const HandlingRow& h = kHandlingTable[t][m][row];
  v->handling = h.handling;
  v->enginePower = h.enginePower;
  v->mass = h.mass;
  // The mass has just changed, so the springs set by the reset no longer match the load.
  SetWeightAndSprings(v);
}

// Takes away linear movement only; position, rotation step, steering and engine revs are left as
// they are.
void StopVehicle(Vehicle* v) {
  if (!v) return;
  std::memset(v->momentum, 0, sizeof v->momentum);
  std::memset(v->momentumDirection, 0, sizeof v->momentumDirection);
  v->momentumSize = 0;
  std::memset(v->velocity, 0, sizeof v->velocity);
  v->speed = 0;
}

// Clearing the racer slots leaves them with null vehicles, and the start slots must be placed
// again before a vehicle is reset onto one. Reloading brings back the built-in base values and
// links the effect lists anew.
void ResetVehicleState() {
  std::memset(racerSlots, 0, sizeof racerSlots);
  std::memset(startSlots, 0, sizeof startSlots);
  for (int n = 0; n < kVehicleCount; ++n) LoadBuiltInVehicle(vehicles[n], n);
}
