// A network race hosted by a person through the pages: Start, New game, Network game, Create, the
// TCP row, one lap, OK. A second machine joins it with the network script. At the grid the host
// closes the field with Enter once the guest is in (the field waits for that, or for its window
// of 2500 frames to run out), both race past the countdown and drive the lap to the line at the
// network game's frame rate: the race ends on both machines as a finished race, and both go back
// to the pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/net/net_test_support.h"
#include "tests/played/played_machine.h"

namespace {
long Number(const std::string& line, const std::string& key) {
  const size_t at = line.find(key + " ");
  return at == std::string::npos ? -1L : std::strtol(line.c_str() + at + key.size() + 1, nullptr, 10);
}

TEST(HostedNetworkRaceTest, AHostAtThePagesRacesAGuestToTheLineAndBothFinishTheRace) {
  TempFolder folder;
  const uint16_t port = FreeUdpPort();
  const std::string hostFolder = folder.path() + "/host", guestFolder = folder.path() + "/guest";
  TempFolder::Write(folder.path() + "/host.txt",
                    std::string(kToTheMainPage) +
                        "say start\nclick 330 170\nframes 150\n"
                        "say a new game\nclick 330 210\nframes 150\n"
                        "say a network game\nclick 330 330\nframes 150\n"
                        "say create\nclick 320 250\nframes 150\n"
                        "say the TCP row, one lap\nclick 266 89\nframes 30\nclick 266 233\nframes 30\n"
                        "say OK\nclick 595 425\nawait-not 640 480\n"
                        "say the network race\nawait 640 480\nframes 100\n"
                        "say quit\nclick 50 404\nframes 150\nclick 275 240\n");
  TempFolder::Write(folder.path() + "/guest.txt", kToTheMainPage);
  auto hostSettings = PlayedMachine(hostFolder, folder.path() + "/host.txt");
  auto guestSettings = PlayedMachine(guestFolder, folder.path() + "/guest.txt");
  for (auto* s : {&hostSettings, &guestSettings}) {
    (*s)["DUNEX_NET_PORT"] = std::to_string(port);
    (*s)["DUNEX_NET_HOST"] = "127.0.0.1";
  }
  guestSettings["DUNEX_NET_SCRIPT"] = "join";

  ChildProcess host(PlayedProgram("game"), {}, hostSettings, hostFolder);
  ASSERT_TRUE(host.Started());
  ASSERT_TRUE(host.WaitForLineStarting("script: the network race", nullptr, 120000)) << host.ErrorOutput();
  ChildProcess guest(PlayedProgram("game"), {}, guestSettings, guestFolder);
  ASSERT_TRUE(guest.Started());
  ASSERT_TRUE(guest.WaitForLineStarting("net: joined", nullptr, 120000)) << guest.ErrorOutput();
  // The host's player closes the field and races the lap to the line.
  std::string hostEnd;
  ASSERT_TRUE(host.WaitForLineStarting("script: race over on track", &hostEnd, 240000)) << host.ErrorOutput();
  EXPECT_NE(hostEnd.find(", finished at the line"), std::string::npos) << hostEnd;
  std::string end;
  ASSERT_TRUE(guest.WaitForLineStarting("net: series over", &end, 120000)) << guest.ErrorOutput();
  ASSERT_TRUE(host.WaitForLineStarting("script: quit", nullptr, 120000)) << host.ErrorOutput();
  EXPECT_EQ(host.Wait(60000), 0) << host.ErrorOutput();
  EXPECT_EQ(guest.Wait(60000), 0) << guest.ErrorOutput();
  // Past the countdown: the guest received the host's racer every frame and saw it drive away
  // from the grid (a whole unit is 4096).
  EXPECT_EQ(Number(end, "racers"), 2) << end;
  EXPECT_GT(Number(end, "states"), 50) << end;
  EXPECT_EQ(Number(end, "dropped"), 0) << end;
  EXPECT_GT(Number(end, "moved"), 100 * 4096) << end;
  // The guest drove its lap to the line too, and nobody ended the race early.
  EXPECT_EQ(Number(end, "finished"), 1) << end;
  EXPECT_EQ(guest.ErrorOutput().find("The host has ended the network race."), std::string::npos) << guest.ErrorOutput();
}
}  // namespace
