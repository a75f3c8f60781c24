// What a four-player network race costs each machine on the wire: four session objects on the
// loopback network, each sending its vehicle state to the other three once per race frame (a
// network race frame waits 6 ticks of 14 ms). Reported per machine and per second of racing:
// the UDP payload bytes of the states and of the keep-alives the service sends on its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/shell/net_game.h"
#include "host/dplay/address.h"
#include "host/dplay/dplay.h"
#include "host/dplay/wire.h"
#include "host/win/settings.h"
#include "tests/net/net_test_support.h"

namespace {
constexpr double kFramesPerSecond = 1000.0 / (6 * 14);
constexpr double kAlivePerSecond = 4.0;  // one keep-alive to each peer every 250 ms

IDirectPlay3A* Machine() {
  void* object = nullptr;
  CoCreateInstance(CLSID_DirectPlay, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay3A, &object);
  auto* dp = static_cast<IDirectPlay3A*>(object);
  char empty = 0;
  DPCOMPOUNDADDRESSELEMENT e[2] = {{DPAID_ServiceProvider, sizeof(GUID), const_cast<GUID*>(&DPSPGUID_TCPIP)},
                                   {DPAID_INet, 1, &empty}};
  std::vector<uint8_t> address = BuildCompoundAddress(e, 2);
  dp->InitializeConnection(address.data(), 0);
  return dp;
}

void FourPlayerRace(benchmark::State& state) {
  HostSetSetting("DUNEX_NET_PORT", std::to_string(FreeUdpPort()));
  HostSetSetting("DUNEX_NET_HOST", "127.0.0.1");
  HostSetSetting("DUNEX_NET_ENUM_MS", "100");
  IDirectPlay3A* machines[4];
  DPID ids[4] = {};
  for (auto*& m : machines) m = Machine();
  DPSESSIONDESC2 d{};
  d.dwSize = sizeof d;
  d.dwFlags = DPSESSION_MIGRATEHOST | DPSESSION_KEEPALIVE;
  d.guidApplication = kDunexApplication;
  d.dwMaxPlayers = 4;
  d.lpszSessionNameA = const_cast<char*>("BENCH");
  machines[0]->Open(&d, DPOPEN_CREATE);
  machines[0]->CreatePlayer(&ids[0], nullptr, nullptr, nullptr, 0, 0);
  for (int g = 1; g < 4; ++g) {
    GUID found{};
    DPSESSIONDESC2 q{};
    q.dwSize = sizeof q;
    q.guidApplication = kDunexApplication;
    machines[g]->EnumSessions(&q, 0,
                              [](const DPSESSIONDESC2* s, DWORD*, DWORD flags, void* c) -> BOOL {
                                if (!(flags & DPESC_TIMEDOUT)) *static_cast<GUID*>(c) = s->guidInstance;
                                return FALSE;
                              },
                              &found, DPENUMSESSIONS_ALL);
    q.guidInstance = found;
    if (machines[g]->Open(&q, DPOPEN_JOIN) != DP_OK) {
      state.SkipWithError("join failed");
      return;
    }
    machines[g]->CreatePlayer(&ids[g], nullptr, nullptr, nullptr, 0, 0);
  }
  // Every machine knows every player before the race starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  uint8_t block[kNetMessageBytes] = {};
  NetMessage m{};
  m.type = NET_VEHICLE_STATE;
  EncodeNetMessage(m, block);
  HostDplayCounters before[4], after[4];
  for (int i = 0; i < 4; ++i) HostDplayGetCounters(machines[i], &before[i]);
  int64_t frames = 0;
  uint8_t in[kNetReceiveBufferSize];
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) machines[i]->Send(ids[i], 0, 0, block, sizeof block);
    for (auto* machine : machines) {
      DPID from = 0, to = 0;
      DWORD n = sizeof in;
      while (machine->Receive(&from, &to, 0, in, &n) == DP_OK) n = sizeof in;
    }
    ++frames;
  }
  uint64_t sent = 0, datagrams = 0;
  for (int i = 0; i < 4; ++i) {
    HostDplayGetCounters(machines[i], &after[i]);
    sent += after[i].bytesSent - before[i].bytesSent;
    datagrams += after[i].datagramsSent - before[i].datagramsSent;
  }
  // The keep-alives of the measured time are left out of the per-frame figure and added at
  // their own rate: the loop runs much faster than a race.
  const double statesPerFrame = frames ? static_cast<double>(sent) / 4.0 / static_cast<double>(frames) : 0;
  const double stateBytes = static_cast<double>(3 * (kWireHeaderBytes + kNetMessageBytes));
  const double aliveBytes = 3 * kAlivePerSecond * kWireHeaderBytes;
  state.counters["wire_bytes_per_frame_per_machine"] = statesPerFrame;
  state.counters["state_bytes_per_second_per_machine"] = stateBytes * kFramesPerSecond;
  state.counters["bytes_per_second_per_machine"] = stateBytes * kFramesPerSecond + aliveBytes;
  state.counters["datagrams_per_frame_per_machine"] = frames ? static_cast<double>(datagrams) / 4.0 / frames : 0;
  for (auto* m : machines) m->Release();
}
BENCHMARK(FourPlayerRace)->Iterations(2000)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
