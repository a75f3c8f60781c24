// A view of the made track drawn through the software back-end: sky band, textured ground,
// scenery and a vehicle with its wheels and shadow.
#include "game/render/sky.h"
#include "game/shell/race_setup.h"
#include "game/sim/gates_and_lights.h"
#include "game/sim/race_progress.h"
#include "game/world/vehicle_records.h"
#include "tests/fixtures/world_data.h"
#include "tests/render/software_picture.h"
#include "tests/render/world_test_support.h"

namespace {

int32_t UploadToBackend(const ConsoleRect* rect, const void* pixels) {
  const int16_t words[4] = {rect->x, rect->y, rect->w, rect->h};
  return rendererEntryPoints.LoadImagePC(words, static_cast<const uint8_t*>(pixels));
}

class ScenePixelsTest : public WorldTest {};

TEST_F(ScenePixelsTest, SkyGroundSceneryAndAVehicleWithWheelsAndShadow) {
  Load(MakeWorldTrackLayout(0, 0), MakeWorldTrackModels(0));
  PrepareRaceModels();
  InitGates();
  SoftwarePicture picture;
  ASSERT_TRUE(picture.Bind()) << dlerror();
  Bytes textures = WriteTimsPim(MakeWorldTextureImages(0));
  ASSERT_EQ(ProcessTextureSet(textures.data(), textures.size(), false, UploadToBackend), TrackFileError::None);

  // A vehicle on the course and the camera behind it, looking along the course.
  Vehicle& v = vehicles[0];
  v = Vehicle{};
  const int32_t x = 5000, z = 0;
  v.body = MakeInstance(0, x * 4096, -40 * 4096, z * 4096, INSTANCE_LIT);
  static const int16_t kMounts[4][3] = {{-60, 0, 90}, {60, 0, 90}, {-60, 0, -90}, {60, 0, -90}};
  for (int w = 0; w < 4; ++w) {
    v.wheels[w].model = MakeInstance(w < 2 ? 1 : 2, (x + kMounts[w][0]) * 4096, -30 * 4096, (z + kMounts[w][2]) * 4096,
                                     INSTANCE_LIT);
    v.wheels[w].groundY = 0;
    v.wheels[w].flags = WHEEL_ON_GROUND;
  }
  for (int s = 0; s < kRacerSlotCount; ++s) racerSlots[s].vehicle = s == 0 ? &v : nullptr;
  raceState = 7;
  gameType = 0;
  blendingEnabled = 1;
  SetFar(16384 + 4096 * 6);
  PlaceCamera(x, -180, z - 700, 0, -120);
  view->skyId = 0;
  BuildSky(view);
  DrawTrack(view);
  picture.Draw(view);
  picture.Keep("scene");

  auto channel = [&](int px, int py, int shift) { return (picture.At(px, py) >> shift) & 31; };
  // The sky at the top: blue over red.
  EXPECT_GT(channel(320, 10, 0), channel(320, 10, 11));
  EXPECT_GT(picture.RowFilled(10), 0.99);
  // The ground at the bottom.
  EXPECT_GT(picture.RowFilled(470), 0.99);
  // The vehicle ahead in the middle of the picture is not the ground's colour.
  std::set<uint16_t> middle;
  for (int px = 280; px < 360; px += 4) middle.insert(picture.At(px, 300));
  EXPECT_GT(middle.size(), 3u);
}

}  // namespace
