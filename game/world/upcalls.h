// What the lower floors of the game (game/world, game/sim, game/render, game/frontend) call in the
// folders above them: declared here, defined in the file named above each group, so each arrow up
// stands in one place and the layer check (tools/check_layers) refuses any include of a higher
// header. The race rules call drawing and the HUD through these; the front end calls the network
// game, the loaders and the scripted player through these.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/world/net_state.h"

struct EmitterPreset;
struct ModelInstance;
struct RaceView;
struct RacerSlot;
struct Vehicle;

// game/render/particles.cpp: the effects the race starts (sparks, glides, bubbles, teleports).
extern const EmitterPreset teleportPreset, glidePreset, wheelSparkPresetA, wheelSparkPresetB, wheelSparkPresetC,
    bubblePreset;
// hideMask: views (bit 0 first, bit 1 second) that do not draw the particles; every caller passes 0.
void CreateParticleEmitter(int32_t hideMask, const int32_t position[3], const int32_t velocity[3],
                           const EmitterPreset* preset);

// game/render/trails.cpp: the light trails behind the vehicles.
// Appends a world point to trail list k (a racer slot); nothing while effects are off.
void AddTrailPoint(const int32_t position[3], int32_t red, int32_t green, int32_t blue, int32_t k);

// game/render/model_instances.cpp: the gates and lights drawn by the race's own drawers.
// Draws one instance; its view-space position goes to outViewPos in every case. Returns 1 when the
// instance was culled, 0 otherwise (also for a negative model number). A non-zero useViewPalette
// passes the view's palette offset to the renderer.
int32_t DrawModelInstance(RaceView* view, const ModelInstance* instance, int32_t outViewPos[3], int32_t useViewPalette);

// game/frontend/race_hud.cpp: the countdown's figures, and the points of a finished race.
// Sprite `number` of sprite model `model` with a packet of the frame block; 0 when the sprite or
// the room is missing.
int32_t DrawGlyph(int32_t number, int32_t x, int32_t y, uint32_t colour, uint32_t pageFlag, int32_t scaleX,
                  int32_t scaleY, int32_t slant, int32_t align, int32_t model);
void AddRacePoints(RacerSlot* racer);

// game/frontend/end_of_race_dialogs.cpp: the questions at a race's end.
// 1 YES, -1 NO, 0 still open; -1 at once in a network game.
int32_t RunRetryRaceDialog();
// 1 once the initials are confirmed, else 0; the buffer (at least 4 bytes) holds those chosen so
// far, NUL-terminated.
int32_t RunInitialsEntry(char* buffer);

// game/shell/race_loop.cpp
// Racer slots after the players' (from 1, from 2 in split screen) lose their vehicles.
void EmptySlotsAfterPlayers();

// game/shell/demo_player.cpp: the scripted player of headless runs.
// Once per frame after the controls were applied; the keys act from the next frame's poll.
void RunDemoPlayer(const RaceView* view);
void ResetDemoPlayerState();
// Once per frame of the slot screen after a race (mode 1 saves; the row chosen, and whether the
// name is being typed or the save confirmed): with DUNEX_SCRIPT_SAVE_SLOT naming a slot (1 to 8),
// the player who took the scene's save offer after its first race saves there under a name of its
// own and leaves the screen.
void RunScriptedSlotScreen(int32_t mode, int32_t row, bool naming, bool confirming);
// The scripted player's yes to the save offer: the slot screen that follows is its to work.
void TakeScriptedSaveOffer();
// Drives `vehicle` for a frame as a player at the keyboard does: player 1's Forward, Reverse,
// Left and Right keys held as the computer driver would steer the vehicle along the route (with
// no vehicle, Forward only). `postMessages` as for HostKeyboardEvent.
void DriveScriptedRacer(const Vehicle* vehicle, bool postMessages);
// Lets go of the driving keys; the next drive starts again from the start node.
void ReleaseScriptedKeys();

// game/shell/data_files.cpp
// The reader every loader uses: one attempt through ReadCdFile.
int32_t ReadCdFileRetry(const char* name, void* destination, int32_t capacity);

// game/shell/game_loop.cpp
// Room for a data-file name with its source-path prefix.
constexpr size_t kDataPathCapacity = 512;
// A track file, loading picture or wave file: the console name unchanged when the data are
// installed (installMode 2), else "\" + sourcePath + the name. Cut at the capacity.
void ApplyDataPathRule(const char* name, char* out, size_t capacity);
// Shows a compressed picture of `size` bytes (a negative size: none was read) full screen for
// about 204 ticks. Returns 0.
int32_t DisplayPicture(const uint8_t* picture, int32_t size);

// game/shell/net_game.cpp: the lobby the network pages work, and the pause and quit of a network race.
void NetStartup();
int32_t NetShutdown();
void NetListProviders(char rows[][kNetProviderRowBytes]);
int32_t NetOpenConnection(int32_t providerRow);
void NetListSessions(char rows[][kNetSessionRowBytes]);
void NetFillSessionDesc();
void NetPackSessionSettings();
// 1 when the joined session's settings were read and are in range; otherwise the settings stay.
int32_t NetReadSessionSettings();
void NetFindSessions(int32_t async);
int32_t NetCreateGame();
int32_t NetJoinGame(int32_t sessionRow);
int32_t NetCreateLocalPlayer(const char* shortName);
void NetResetSessionName();
void NetSendPause();
void NetSendResume();
void NetSendQuitRace();
