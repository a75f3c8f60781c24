// What the port layer calls in the game above it. These are the only names port/ takes from a
// higher folder: declared here, defined in game/, so the dependency stands in one place (the layer
// check, tools/check_layers, refuses any include of a game header from port/).
#pragma once
#include <cstdint>

// game/world/race_views.cpp: the game's work of one emulated vertical blank; the frame timing
// runs it once per tick of the frame.
void TickCallback();

// game/frontend/picture.cpp: after an image upload, puts the uploaded rectangle on the screen by the
// running back-end's means when the upload asked for it.
void BlitUploadedImage();

// game/world/race_views.cpp: the four analogue axis bytes of a player's pad record (0 or 1),
// which FillPadBuffers writes.
int8_t* PadInputAxes(int32_t pad);

// game/shell/net_game.cpp (declared there too; net_game.h includes this header, so the compiler
// holds both alike): whether a network game runs and this machine's part in it, which leaving the
// race clears, and the message pump the frame timing runs after each frame's ticks.
extern int32_t netGameActive, netIsHost, netNextSlot, netLocalSlot;
void NetReceiveMessages();

// game/frontend/best_times.cpp: the track records into RecordsStaging (port/config_files.h) for
// config.dat, returning the staged size (963), and back out of it after config.dat was read.
int32_t StoreTrackRecords();
void RestoreTrackRecords();
