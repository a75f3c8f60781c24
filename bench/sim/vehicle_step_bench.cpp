// Time of the vehicle step for the four racers of one race frame, on a level of rolling terrain
// with a few collision boxes to test against; microseconds per frame are the time per iteration.
#include <benchmark/benchmark.h>

#include "game/shell/race_loop.h"
#include "game/sim/vehicle.h"
#include "game/sim/vehicle_dynamics.h"
#include "game/world/vehicle_records.h"
#include "tests/sim/sim_level_fixture.h"

namespace {

void BM_UpdateVehicleFourRacers(benchmark::State& state) {
  SimLevel level;
  const int rolling = level.AddTile([](int i, int j) { return -((i * 37 + j * 53) % 90); }, 0x800);
  level.Cover(rolling, -30000, 30000, -30000, 30000);
  for (int b = 0; b < 8; ++b) level.boxes.push_back(MakeBox(b * 900 - 3600, -200, 1500, 300));
  level.Bind();
  ResetVehicleState();
  ticksElapsed = 1;
  for (int s = 0; s < 4; ++s) {
    startSlots[s] = StartSlot{};
    startSlots[s].position[0] = (s * 1200 - 1800) * 4096;
    IdentityMatrix(startSlots[s].matrix);
    ResetVehicle(&vehicles[s], s);
    vehicles[s].controllerType = CONTROLLER_DIGITAL;
    vehicles[s].controlWord = CONTROL_ACCELERATE | (s & 1 ? CONTROL_LEFT : CONTROL_RIGHT);
  }
  int frame = 0;
  for (auto _ : state) {
    for (int s = 0; s < 4; ++s) UpdateVehicle(&vehicles[s]);
    // Start again before the racers leave the terrain.
    if (++frame == 2000) {
      state.PauseTiming();
      for (int s = 0; s < 4; ++s) ResetVehicle(&vehicles[s], s), vehicles[s].controlWord = CONTROL_ACCELERATE;
      frame = 0;
      state.ResumeTiming();
    }
  }
  levelTables = LevelTables{};
}
BENCHMARK(BM_UpdateVehicleFourRacers)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
