// Helpers of the network tests: a free discovery port per test, session objects of the host's
// service, and bounded waits for what the service thread delivers.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "host/dplay/dplay.h"
#include "host/win/settings.h"

// A UDP port nobody holds now: the kernel's pick for port 0. Tests that run at once never share one.
inline uint16_t FreeUdpPort() {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t n = sizeof a;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
  ::close(s);
  return ntohs(a.sin_port);
}

// Settings of a loopback network of its own: a fresh discovery port, the host asked on 127.0.0.1.
struct LoopbackNetwork {
  explicit LoopbackNetwork(int timeoutMs = 5000, bool broadcast = false) : port(FreeUdpPort()) {
    HostSetSetting("DUNEX_NET_PORT", std::to_string(port));
    HostSetSetting("DUNEX_NET_HOST", broadcast ? "" : "127.0.0.1");
    HostSetSetting("DUNEX_NET_ENUM_MS", "150");
    HostSetSetting("DUNEX_NET_TIMEOUT_MS", std::to_string(timeoutMs));
  }
  ~LoopbackNetwork() {
    for (const char* name : {"DUNEX_NET_PORT", "DUNEX_NET_HOST", "DUNEX_NET_ENUM_MS", "DUNEX_NET_TIMEOUT_MS"})
      HostSetSetting(name, "");
  }
  uint16_t port;
};

// Polls `done` until it holds or `seconds` pass (real time: the service runs on real sockets).
inline bool WaitUntil(const std::function<bool()>& done, double seconds = 5.0) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

inline const GUID kTestApplication = {0x1234abcd, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};
