// Host settings: where the host keeps its files and which driver it uses. Each setting is read
// from the environment variable of the same name, unless a test or the program set it first.
//
//   DUNEX_DRIVER     "headless" or "sdl" (the live driver); empty: live when a display is there
//   DUNEX_FULLSCREEN how the live driver shows a full-screen mode: "desktop" (the default, the
//                    whole screen) or "window" (a borderless window scaled to fit)
//   DUNEX_REGISTRY   the registry file shared by `game` and `Settings`
//   DUNEX_RUNTIME    the folder where running copies list their windows
#pragma once
#include <string>

std::string HostSetting(const char* name, const std::string& fallback = "");
void HostSetSetting(const char* name, const std::string& value);
void HostClearSettings();
// The per-user data folder of the host ($XDG_DATA_HOME/dunex, else ~/.local/share/dunex).
std::string HostDataFolder();
