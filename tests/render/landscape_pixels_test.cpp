// The landscape drawn through the software back-end: the textured ground fills the picture below
// the horizon, and the horizon moves with the camera's pitch.
#include <set>

#include "tests/render/software_picture.h"
#include "tests/render/world_test_support.h"

namespace {

class LandscapePixelsTest : public WorldTest {};

TrackLayoutPlan WideField() {
  std::vector<TerrainTile> tiles;
  for (int8_t bz = -1; bz < 6; ++bz)
    for (int8_t bx = -4; bx < 4; ++bx) tiles.push_back(FlatTile(bx, bz, kTileFlat));
  for (TerrainTile& t : tiles)
    for (uint32_t& c : t.colours) c = 0x3C808080;  // colour 128: the texture's own colours
  return LayoutOf(tiles);
}

TEST_F(LandscapePixelsTest, TheTexturedGroundLiesBelowTheHorizonThatThePitchPuts) {
  Load(WideField());
  PrepareRaceModels();
  SoftwarePicture picture;
  ASSERT_TRUE(picture.Bind()) << dlerror();
  picture.UploadTrackTexture();
  struct Case {
    int32_t pitch;
    int horizonLow, horizonHigh;  // display rows
  } cases[] = {
      // Level: the horizon at the view centre (row 128 of 256, 240 of 480), the ground drawn up to
      // the far distance just below it.
      {0, 236, 262},
      // Looking down by an eighth of a right angle... by 256 of 4096: the horizon some 70 console
      // rows higher.
      {-256, 95, 135},
  };
  for (const Case& c : cases) {
    std::fill(picture.pixels.begin(), picture.pixels.end(), 0);
    ClearFrameTables(0);
    currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
    PlaceCamera(0, -300, 0, 0, c.pitch);
    DrawTrack(view);
    picture.Draw(view);
    picture.Keep("landscape_pitch" + std::to_string(-c.pitch));
    const int horizon = picture.FirstFilledRow();
    EXPECT_GE(horizon, c.horizonLow) << c.pitch;
    EXPECT_LE(horizon, c.horizonHigh) << c.pitch;
    EXPECT_EQ(picture.RowFilled(horizon / 2), 0.0) << "nothing above the horizon";
    EXPECT_GT(picture.RowFilled(470), 0.99) << "the ground fills the bottom rows";
    std::set<uint16_t> colours;
    for (int x = 0; x < 640; ++x) colours.insert(picture.At(x, 400));
    EXPECT_GT(colours.size(), 2u) << "textured, not one flat colour";
  }
}

}  // namespace
