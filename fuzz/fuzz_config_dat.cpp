// config.dat read at start (options and best-time records), its words used as the game uses them
// (joystick axes through the dead zone, the dead-zone hot keys, renderer, detail, resolution and
// volumes), and written back at shut-down.
#include <cstdint>
#include <string>

#include "fuzz/target_support.h"
#include "host/drivers/headless/headless.h"
#include "host/win/clock.h"
#include "host/win/input_script.h"
#include "platform/app_shell.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/console_sound.h"
#include "port/input_mapping.h"
#include "port/renderer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("config.dat", data, size);
  ResetConfigState();
  LoadConfigDat();
  volatile int32_t sink = 0;
  for (int32_t raw : {0, 1, 16384, 32767, 32768, 50000, 65535})
    sink = sink + ScaleJoystickAxis(raw, 0, 65535) + ScaleJoystickAxis(raw, 100, 100) +
           ScaleJoystickAxis(raw, -0x7FFFFFFF - 1, 0x7FFFFFFF);
  const int32_t kind = RendererKindOfChoice(rendererChoice);
  sink = sink + kind + RaceResolutionIndex() + DetailOfViewDistance(viewDistance) +
         EffectsOfLighting(lightingEffects, kind) + CdLevelFromMusicVolume(musicVolume);
  // The dead-zone hot keys, one press each: F6 up, F5 down, through the keyboard device. The
  // game then waits for the key's release, which comes a moment later (on the virtual clock).
  static bool opened = (FuzzFolder(), ExInputOpen(), true);
  (void)opened;
  appActive = 1;
  HostClockUseVirtual(true, 0);
  for (uint8_t key : {SCAN_F6, SCAN_F5}) {
    HeadlessKey(key, true);
    ExPumpMessages();
    std::string error;
    if (!HostStartInputScript("wait 1\nkey " + std::to_string(key) + " up\n", &error)) __builtin_trap();
    ReadControls();
    if (keyState[key]) __builtin_trap();  // the release was seen
    ReadControls();
  }
  SaveConfig();
  return 0;
}
