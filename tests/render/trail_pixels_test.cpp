// A vehicle's trail drawn through the software back-end's rasteriser (the game's effects code
// believing a 3D back-end runs, as it draws nothing for the software one): the ribbon in the
// trail's colour lies on the ground behind the vehicle, from the camera up to the vehicle.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/render/particles.h"
#include "game/render/trails.h"
#include "game/sim/vehicle_state.h"
#include "tests/render/effects_fixture.h"
#include "tests/render/software_picture.h"

namespace {
using TrailPixelsTest = EffectsFrame;

TEST_F(TrailPixelsTest, AVehicleWithATrailLeavesItsColourBehindIt) {
  SoftwarePicture picture;
  ASSERT_TRUE(picture.Bind()) << dlerror();
  GeometryRegisters.projection = 160;
  GeometryRegisters.screenOffset = {160, 128};
  // The vehicle drives away from the camera, 60 units below it and a little to the right, with
  // a red trail (red in the lowest byte) for longer than the drive.
  Vehicle& v = vehicles[0];
  v.slotNumber = 0;
  v.trailTimer = 150;
  v.trailColour = 0x0000F0;
  for (int frame = 0; frame <= 24; ++frame) {
    const int32_t z = 300 + 40 * frame;
    WorldPoint(v.wheels[2].model.position, 20, 60, z);
    WorldPoint(v.wheels[3].model.position, 60, 60, z);
    UpdateVehicleTrail(&v);
  }
  DrawEffects(View());
  picture.Draw(View());
  picture.Keep("trail");

  // Red pixels (RGB565): how many, and the rows they take.
  int red = 0, top = 480, bottom = -1;
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      const uint16_t p = picture.At(x, y);
      const int r = p >> 11, g = (p >> 5) & 63, b = p & 31;
      if (r >= 8 && g <= 4 && b <= 2) ++red, top = std::min(top, y), bottom = std::max(bottom, y);
    }
  EXPECT_GT(red, 500);
  // The rear wheels' midpoint (40, 60) at z 300 falls on console row 128 + 160 x 60 / 300 = 160
  // (picture row 300), at z 1260 on row 135 (picture row 254): the ribbon runs between them,
  // a few rows wider for its soft edges, and nowhere else.
  EXPECT_GT(top, 230);
  EXPECT_LT(top, 270);
  EXPECT_GT(bottom, 290);
  EXPECT_LT(bottom, 330);
}
}  // namespace
