// Whole `game` programs on one machine, headless: a host and a guest that find each other and
// race a one-race series, and a host that keeps running under hostile traffic.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

#include "game/shell/net_game.h"
#include "host/dplay/address.h"
#include "host/dplay/dplay.h"
#include "host/dplay/wire.h"
#include "tests/fixtures/data_set.h"
#include "tests/net/net_test_support.h"
#include "tests/sdl/child_process.h"
#include "tests/support/default_controls.h"
#include "tests/support/temp_folder.h"

namespace {

std::string GameProgram() {
  const char* bin = std::getenv("DUNEX_BIN_DIR");
  return std::string(bin ? bin : ".") + "/game";
}

// A folder with the made data set and the host settings of one machine.
std::map<std::string, std::string> Machine(const std::string& folder, const std::string& script, uint16_t port) {
  std::filesystem::create_directories(folder + "/captures");
  EXPECT_TRUE(WriteDataSet(folder));
  EXPECT_TRUE(SaveDefaultControls(folder + "/registry.reg", folder));
  // The player picks English on the language page; the network script takes the pages after it.
  TempFolder::Write(folder + "/language.txt", "frames 40\nmove 190 80\nframes 10\nclick 190 80\n");
  return {{"DUNEX_DRIVER", "headless"},
          {"DUNEX_NET_SCRIPT", script},
          {"DUNEX_NET_PORT", std::to_string(port)},
          {"DUNEX_NET_HOST", "127.0.0.1"},
          {"DUNEX_REGISTRY", folder + "/registry.reg"},
          {"DUNEX_RUNTIME", folder + "/windows"},
          {"DUNEX_CAPTURE_EVERY", "25"},
          {"DUNEX_CAPTURE_FOLDER", folder + "/captures"},
          {"DUNEX_INPUT_SCRIPT", folder + "/language.txt"},
          {"DUNEX_DEMO_RUNS", ""}};
}

// A bare machine of the test that looks for the game's sessions.
struct Watcher {
  IDirectPlay3A* dp = nullptr;
  Watcher() {
    void* object = nullptr;
    CoCreateInstance(CLSID_DirectPlay, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectPlay3A, &object);
    dp = static_cast<IDirectPlay3A*>(object);
    char empty = 0;
    DPCOMPOUNDADDRESSELEMENT e[2] = {{DPAID_ServiceProvider, sizeof(GUID), const_cast<GUID*>(&DPSPGUID_TCPIP)},
                                     {DPAID_INet, 1, &empty}};
    std::vector<uint8_t> address = BuildCompoundAddress(e, 2);
    dp->InitializeConnection(address.data(), 0);
  }
  ~Watcher() { dp->Release(); }
  // The game's sessions now: instance and current players.
  std::vector<DPSESSIONDESC2> Sessions() {
    std::vector<DPSESSIONDESC2> found;
    DPSESSIONDESC2 d{};
    d.dwSize = sizeof d;
    d.guidApplication = kDunexApplication;
    dp->EnumSessions(&d, 0,
                     [](const DPSESSIONDESC2* s, DWORD*, DWORD flags, void* c) -> BOOL {
                       if (flags & DPESC_TIMEDOUT) return FALSE;
                       static_cast<std::vector<DPSESSIONDESC2>*>(c)->push_back(*s);
                       return TRUE;
                     },
                     &found, DPENUMSESSIONS_ALL);
    return found;
  }
};

size_t Captures(const std::string& folder) {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) n += entry.path().extension() == ".png";
  return n;
}

TEST(TwoGamesTest, AGuestFindsJoinsAndRacesTheHostsOneRaceSeries) {
  TempFolder folder;
  LoopbackNetwork network;
  const std::string hostFolder = folder.path() + "/host", guestFolder = folder.path() + "/guest";
  ChildProcess host(GameProgram(), {}, Machine(hostFolder, "host:2", network.port), hostFolder);
  ASSERT_TRUE(host.Started());
  std::string line;
  ASSERT_TRUE(host.WaitForLineStarting("net: hosting", &line, 60000)) << host.ErrorOutput();
  Watcher watcher;
  ASSERT_TRUE(WaitUntil([&] { return !watcher.Sessions().empty(); }, 30)) << "the host's session is listed";

  ChildProcess guest(GameProgram(), {}, Machine(guestFolder, "join", network.port), guestFolder);
  ASSERT_TRUE(guest.Started());
  ASSERT_TRUE(guest.WaitForLineStarting("net: joined NETRUN", &line, 60000)) << guest.ErrorOutput();
  std::string hostEnd, guestEnd;
  ASSERT_TRUE(host.WaitForLineStarting("net: series over", &hostEnd, 240000)) << host.ErrorOutput();
  ASSERT_TRUE(guest.WaitForLineStarting("net: series over", &guestEnd, 240000)) << guest.ErrorOutput();
  EXPECT_EQ(host.Wait(60000), 0) << host.ErrorOutput();
  EXPECT_EQ(guest.Wait(60000), 0) << guest.ErrorOutput();
  // Each received the other's racer every frame of the race, and nothing it had to drop.
  auto number = [](const std::string& l, const std::string& key) {
    size_t at = l.find(key + " ");
    return at == std::string::npos ? -1L : std::strtol(l.c_str() + at + key.size() + 1, nullptr, 10);
  };
  EXPECT_GT(number(hostEnd, "states"), 10) << hostEnd;
  EXPECT_GT(number(guestEnd, "states"), 10) << guestEnd << guest.ErrorOutput();
  EXPECT_EQ(number(hostEnd, "racers"), 2) << hostEnd;
  EXPECT_EQ(number(guestEnd, "racers"), 2) << guestEnd;
  EXPECT_EQ(number(hostEnd, "dropped"), 0) << hostEnd;
  EXPECT_EQ(number(guestEnd, "dropped"), 0) << guestEnd;
  // Each saw the other's racer drive away from where it was first seen racing (more than a
  // vehicle settling on its springs: a whole unit is 4096).
  EXPECT_GT(number(hostEnd, "moved"), 100 * 4096) << hostEnd;
  EXPECT_GT(number(guestEnd, "moved"), 100 * 4096) << guestEnd;
  EXPECT_GT(Captures(hostFolder + "/captures"), 0u);
  EXPECT_GT(Captures(guestFolder + "/captures"), 0u);
}

// Sends raw datagrams to one port of this machine.
struct RawSender {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ~RawSender() { ::close(s); }
  void To(uint16_t port, const std::vector<uint8_t>& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
};

TEST(TwoGamesTest, AHostKeepsRunningThroughHostileMessages) {
  TempFolder folder;
  LoopbackNetwork network;
  const std::string hostFolder = folder.path() + "/host";
  // The host waits for more racers than come, so its field stays open; five races of it.
  ChildProcess host(GameProgram(), {}, Machine(hostFolder, "host:9:5", network.port), hostFolder);
  ASSERT_TRUE(host.Started());
  std::string line;
  ASSERT_TRUE(host.WaitForLineStarting("net: hosting", &line, 60000)) << host.ErrorOutput();
  Watcher peer;
  std::vector<DPSESSIONDESC2> sessions;
  ASSERT_TRUE(WaitUntil([&] { return !(sessions = peer.Sessions()).empty(); }, 30));
  DPSESSIONDESC2 join = sessions[0];
  join.lpszSessionNameA = nullptr;
  ASSERT_EQ(peer.dp->Open(&join, DPOPEN_JOIN), DP_OK);
  DPID me = 0;
  ASSERT_EQ(peer.dp->CreatePlayer(&me, nullptr, nullptr, nullptr, 0, 0), DP_OK);

  std::mt19937 random(12345);
  RawSender raw;
  // A few seconds by default; DUNEX_HOSTILE_SECONDS asks for a longer run (60 for a minute).
  const char* asked = std::getenv("DUNEX_HOSTILE_SECONDS");
  const long seconds = asked && std::atol(asked) > 0 ? std::atol(asked) : 5;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  uint64_t sent = 0;
  while (std::chrono::steady_clock::now() < until) {
    std::vector<uint8_t> m(kNetMessageBytes);
    for (uint8_t& b : m) b = static_cast<uint8_t>(random());
    const uint32_t type = 100 + random() % 24;  // 122 and 123 out of range
    for (int i = 0; i < 4; ++i) m[4 + i] = static_cast<uint8_t>(type >> (8 * i));
    switch (random() % 6) {
      case 0:  // out-of-range bytes in a well-formed block
        m[16] = static_cast<uint8_t>(random() % 2 ? 200 : 16);
        break;
      case 1:  // truncated
        m.resize(random() % kNetMessageBytes);
        break;
      case 2:  // oversized
        m.resize(kNetMessageBytes + 1 + random() % 9000);
        break;
      case 3: {  // garbage straight at the discovery port and as a datagram of our format
        std::vector<uint8_t> junk(random() % 200);
        for (uint8_t& b : junk) b = static_cast<uint8_t>(random());
        if (junk.size() > 6 && random() % 2) std::memcpy(junk.data(), "DNXP\x01\x0A", 6);
        raw.To(network.port, junk);
        break;
      }
      default:  // a plausible message: small arguments
        m[16] = static_cast<uint8_t>(random() % 20);
        m[20] = static_cast<uint8_t>(random() % 6);
        m[24] = static_cast<uint8_t>(random() % 6);
        break;
    }
    if (!m.empty()) peer.dp->Send(me, 0, 0, m.data(), static_cast<DWORD>(m.size()));
    ++sent;
    if (sent % 16 == 0) {
      // Drain what the host says back, as a peer would, and leave the machine some breath.
      DPID from = 0, to = 0;
      uint8_t in[kNetReceiveBufferSize];
      DWORD n = sizeof in;
      while (peer.dp->Receive(&from, &to, 0, in, &n) == DP_OK) n = sizeof in;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Still running and answering the ones who look for its game, or through its five races and
  // out the normal way.
  EXPECT_GT(sent, 0u);
  int status = 0;
  const pid_t ended = ::waitpid(-1, &status, WNOHANG);
  if (ended == 0) {
    Watcher other;
    EXPECT_FALSE(other.Sessions().empty());
    return;
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << host.ErrorOutput();
}
}  // namespace
