// The made data set's tracks as a person needs them: each a course of its own with a road along
// its route, whose start line and gates stand on the road, in four looks.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "game/shell/race_setup.h"
#include "tests/fixtures/course_data.h"

namespace {
constexpr uint16_t kRoadTexture = 2;  // the road's tile texture in the made tracks' table

// The tile texture under a point (whole units), or -1 where no block is.
int TextureUnder(const TrackLayoutPlan& s, double x, double z, bool* mesh = nullptr) {
  const int bx = static_cast<int>(std::floor(x / 4096)), bz = static_cast<int>(std::floor(z / 4096));
  const int16_t cell = s.grid[static_cast<size_t>((bz + 64) * kTerrainGridSide + bx + 64)];
  if (cell == kTerrainEmpty) return -1;
  const int j = static_cast<int>((x - 4096.0 * bx) / 1024) + 4 * static_cast<int>((z - 4096.0 * bz) / 1024);
  const uint8_t* entry = cell >= 0 ? s.tiles[static_cast<size_t>(cell)].textures[j] : s.meshBlocks[static_cast<size_t>(~cell)].textures[j];
  if (mesh) *mesh = cell < 0;
  return (entry[0] | entry[1] << 8) & 0x7FF;
}

double Whole(int32_t v) { return v / 4096.0; }

TEST(MadeCoursesTest, EveryTrackHasARoadUnderItsRouteStartLineAndGates) {
  std::set<int> looks;
  std::set<long> lengths;
  for (int track = 0; track < 16; ++track) {
    const int map = trackTable[track].map;
    SCOPED_TRACE("track " + std::to_string(track + 1) + ", map " + std::to_string(map));
    const TrackLayoutPlan s = MakeCourseLayout(map);
    const CourseLine line = CourseLineOf(map);
    looks.insert(CourseLookOf(map));
    lengths.insert(std::lround(line.length));
    ASSERT_GE(s.routeNodes.size(), 16u);
    EXPECT_EQ(s.routeNodes[0].startFlag, 1);
    bool roadOnMesh = false;
    for (size_t i = 0; i < s.routeNodes.size(); ++i) {
      const RouteNode& r = s.routeNodes[i];
      // The line across the road: its middle and both quarter points are on the road's tiles.
      for (double f : {0.35, 0.5, 0.65}) {
        const double x = Whole(r.pointA[0]) + f * (Whole(r.pointB[0]) - Whole(r.pointA[0]));
        const double z = Whole(r.pointA[2]) + f * (Whole(r.pointB[2]) - Whole(r.pointA[2]));
        bool mesh = false;
        EXPECT_EQ(TextureUnder(s, x, z, &mesh), kRoadTexture) << "node " << i << " at " << f;
        roadOnMesh = roadOnMesh || mesh;
      }
      // The route's lines span the road, the nodes follow on round the lap.
      EXPECT_NEAR(std::hypot(Whole(r.pointB[0] - r.pointA[0]), Whole(r.pointB[2] - r.pointA[2])), 2 * line.halfWidth + (i == 0 ? 800 : 0), 2);
      EXPECT_EQ(r.next[0], (i + 1) % s.routeNodes.size());
    }
    // A mesh block is drawn but counts as no ground: the course has some, none under the road.
    EXPECT_FALSE(s.meshBlocks.empty());
    EXPECT_FALSE(roadOnMesh) << "a mesh block under the road leaves the vehicles nothing to stand on";
    // Beside the road, grass (or the kerb) and not road.
    const RouteNode& start = s.routeNodes[0];
    const double ax = Whole(start.pointA[0]), az = Whole(start.pointA[2]);
    const double across = std::hypot(Whole(start.pointB[0]) - ax, Whole(start.pointB[2]) - az);
    const double ux = (Whole(start.pointB[0]) - ax) / across, uz = (Whole(start.pointB[2]) - az) / across;
    EXPECT_NE(TextureUnder(s, ax - 2500 * ux, az - 2500 * uz), kRoadTexture);
    EXPECT_NE(TextureUnder(s, ax + (across + 2500) * ux, az + (across + 2500) * uz), kRoadTexture);
    // Every gate stands across the road: its middle on the road.
    ASSERT_EQ(s.gates.size(), 7u);
    for (const Gate& g : s.gates) {
      const double x = (Whole(g.part1.position[0]) + Whole(g.part2.position[0])) / 2;
      const double z = (Whole(g.part1.position[2]) + Whole(g.part2.position[2])) / 2;
      if (g.type != 4) EXPECT_EQ(TextureUnder(s, x, z), kRoadTexture) << "gate of type " << g.type;
    }
  }
  EXPECT_EQ(looks.size(), static_cast<size_t>(kCourseLooks));
  EXPECT_EQ(lengths.size(), 16u) << "every track a course of its own";
}

TEST(MadeCoursesTest, SomeTracksHaveHillsAndAJump) {
  int hilly = 0, jumps = 0;
  for (int track = 0; track < 16; ++track) {
    const TrackLayoutPlan s = MakeCourseLayout(trackTable[track].map);
    int16_t low = 0, high = 0;
    bool steep = false;
    for (const TerrainTile& t : s.tiles) {
      for (int k = 0; k < 25; ++k) low = std::min(low, t.heights[k]), high = std::max(high, t.heights[k]);
      // A jump's lip: a fall of over 100 units from one point to the next along a row or column.
      for (int k = 0; k < 20; ++k) steep = steep || std::abs(t.heights[k] - t.heights[k + 5]) > 100;
      for (int k = 0; k < 25; ++k)
        if (k % 5 < 4) steep = steep || std::abs(t.heights[k] - t.heights[k + 1]) > 100;
    }
    hilly += high - low > 150 ? 1 : 0;
    jumps += steep ? 1 : 0;
  }
  EXPECT_GE(hilly, 6);
  EXPECT_GE(jumps, 3);
}
}  // namespace
