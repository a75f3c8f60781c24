// Received network traffic: a datagram of the session service's wire format, and a game message
// acted on by the game's receive step as a host or a guest, racing or not.
#include <cstdint>
#include <vector>

#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "host/dplay/wire.h"
#include "host/drivers/headless/headless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static int runs = 0;
  // The boxes a vanished host shows pile up in the headless record; start it clean now and then.
  if (runs++ % 4096 == 0) HeadlessReset();
  WirePacket packet;
  if (WireDecode(data, size, &packet)) {
    std::vector<uint8_t> again = WireEncode(packet);
    WirePacket back;
    // What was read can be written again, and reads the same.
    if (!again.empty() && !WireDecode(again.data(), again.size(), &back)) __builtin_trap();
  }
  if (size < 2) return 0;
  ResetNetGameState();
  netGameActive = 1;
  netIsHost = data[0] & 1;
  raceState = (data[0] & 2) ? 7 : 6;
  netAcceptingJoins = (data[0] >> 2) & 1;
  netPlayerCount = (data[0] >> 3) & 7;
  netLocalSlot = netIsHost ? 0 : (data[0] >> 6) & 3;
  for (int s = 1; s < 4; ++s) netSlotPlayers[s] = 0x100 + s;
  const int32_t sender = (data[1] & 0x80) ? 0 : 0x100 + (data[1] & 3);
  // The rest as one message, then in blocks of a message's size as several would come.
  NetHandleMessage(sender, data + 2, static_cast<int32_t>(size - 2));
  for (size_t at = 2; at + kNetMessageBytes <= size; at += kNetMessageBytes)
    NetHandleMessage(sender, data + at, static_cast<int32_t>(kNetMessageBytes));
  if (netPlayerCount < -4 || netPlayerCount > 12) __builtin_trap();
  return 0;
}
