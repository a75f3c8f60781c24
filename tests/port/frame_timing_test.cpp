// The vertical-blank wait on the virtual clock: whole 14 ms ticks from the end of the previous wait,
// the cap of 20, the tick work, the housekeeping order and the release of finished voices.
#include "game/shell/net_game.h"
#include "game/frontend/picture.h"
#include "game/world/race_views.h"
#include "port/console_sound.h"
#include "port/video_memory.h"
#include "tests/port/port_test_support.h"

namespace {

class FrameTimingTest : public PortTest {
 protected:
  void SetUp() override {
    PortTest::SetUp();
    frameTickCounter = 0;
    for (ConsoleVoice& v : consoleVoices) {
      v = ConsoleVoice{};
      v.state = v.platformVoice = v.volume = -1;
    }
  }
};

TEST_F(FrameTimingTest, WaitCountsWholeTicksFromTheEndOfThePreviousWait) {
  struct Case {
    uint32_t base;
    DWORD advance;  // before the wait
    int32_t n;
    DWORD endsAt;   // clock when the wait returns
    int32_t ticks;
  };
  const Case cases[] = {
      {1000, 0, 0, 1014, 1},    // 0 waits one tick
      {1000, 0, 2, 1028, 2},
      {1000, 41, 2, 1041, 2},   // already due: the part-tick beyond is dropped
      {1000, 13, 1, 1014, 1},
      {1000, 420, 2, 1420, 20}, // thirty ticks late: twenty counted
      {1000, 5000, 1, 6000, 20},
      {1000, 30, 4, 1056, 4},
  };
  for (const Case& c : cases) {
    HeadlessReset(1000);
    tickBase = c.base;
    frameTickCounter = 0;
    HeadlessAdvanceClock(c.advance);
    WaitVerticalBlanks(c.n);
    EXPECT_EQ(GetTickCount(), c.endsAt) << c.advance << " " << c.n;
    EXPECT_EQ(tickBase, c.endsAt);
    EXPECT_EQ(ticksThisFrame, c.ticks);
    EXPECT_EQ(frameTickCounter, c.ticks);  // the tick work ran once per tick counted
  }
}

TEST_F(FrameTimingTest, NextWaitCountsFromWhereThisOneEnded) {
  tickBase = 1000;
  HeadlessAdvanceClock(41);
  WaitVerticalBlanks(2);
  EXPECT_EQ(tickBase, 1041u);
  WaitVerticalBlanks(1);
  EXPECT_EQ(GetTickCount(), 1055u);
  EXPECT_EQ(ticksThisFrame, 1);
}

TEST_F(FrameTimingTest, TickCountWrapDoesNoHarm) {
  HeadlessReset(0);
  HeadlessAdvanceClock(12);
  tickBase = 0xFFFFFFF0u;  // 28 ms before the clock
  WaitVerticalBlanks(2);
  EXPECT_EQ(ticksThisFrame, 2);
  EXPECT_EQ(tickBase, 12u);
}

TEST_F(FrameTimingTest, PumpAndInputMappingRunBeforeTheWait) {
  // A message handled by the pump presses a key; the keyboard poll that ends the pump reads it,
  // and the mapping of the same wait sees it.
  WNDCLASSA wc{};
  wc.lpszClassName = "frame timing test";
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_USER) HostKeyboardEvent(SCAN_LEFT, true, false);
    return DefWindowProcA(w, m, wp, lp);
  };
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND window = CreateWindowExA(0, "frame timing test", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  controlBindings[0] = SCAN_LEFT;
  PostMessageA(window, WM_USER, 0, 0);
  tickBase = GetTickCount();
  WaitVerticalBlanks(1);
  EXPECT_EQ(padWords[0] & 0x8000, 0x8000);
  DestroyWindow(window);
}

TEST_F(FrameTimingTest, VoicesThatStoppedAreFreedAfterTheWait) {
  // No platform voice plays (sound not open), so every voice in use is free after the wait.
  consoleVoices[0].state = 0;
  consoleVoices[0].platformVoice = 3;
  consoleVoices[0].volume = -500;
  consoleVoices[1].state = 1;
  consoleVoices[1].platformVoice = -1;
  std::memset(&consoleVoices[2].attributes, 0x11, sizeof consoleVoices[2].attributes);  // free: untouched
  tickBase = GetTickCount();
  WaitVerticalBlanks(1);
  for (int v = 0; v < 2; ++v) {
    EXPECT_EQ(consoleVoices[v].state, -1);
    EXPECT_EQ(consoleVoices[v].platformVoice, -1);
    EXPECT_EQ(consoleVoices[v].volume, -1);
    EXPECT_EQ(static_cast<uint16_t>(consoleVoices[v].attributes.volumeLeft), 0xFFFF);
    EXPECT_EQ(static_cast<uint16_t>(consoleVoices[v].attributes.volumeRight), 0xFFFF);
  }
  EXPECT_EQ(static_cast<uint16_t>(consoleVoices[2].attributes.volumeLeft), 0x1111);
}

TEST_F(FrameTimingTest, FrameSyncIsTheWait) {
  tickBase = GetTickCount();
  EXPECT_EQ(FrameSync(4), 0);
  EXPECT_EQ(ticksThisFrame, 4);
  EXPECT_EQ(GetTickCount(), 1056u);
}

TEST_F(FrameTimingTest, StopwatchesMeasureInTicks) {
  StartUpdateTimer();
  HeadlessAdvanceClock(28);
  StopUpdateTimer();
  StartDrawTimer();
  HeadlessAdvanceClock(7);
  StopDrawTimer();
  EXPECT_FLOAT_EQ(updateTicks, 2.0f);
  EXPECT_FLOAT_EQ(drawTicks, 0.5f);
  ResetTickBase();
  EXPECT_EQ(tickBase, GetTickCount());
}

}  // namespace
