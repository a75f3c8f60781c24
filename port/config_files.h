// The game's settings: config.ini (where the data are), config.dat (the options chosen in the
// menus and the best times) and the control bindings in the registry.
#pragma once
#include <cstdint>
#include <cstdio>

#include "platform/upcalls.h"

// The options, nine signed 32-bit words, stored in this order at the head of config.dat. Each word
// that has a range goes by one rule (ConfigWordInRange): outside its range it stands for its
// default. LoadConfigDat puts the default in place of such a word and says so on stderr, once per
// word; the users of a word read it through the same rule, so a word set out of range later means
// the same. The dead zone has no range.
struct ConfigBlock {
  int32_t rendererChoice;     // 0 SOFTWARE, 1 DIRECT 3D, 2 POWER VR, 3 3DFX
  int32_t resolutionIndex;    // 0-5
  int32_t effectsVolume;      // 0-256
  int32_t musicVolume;        // 0-255 (256 from the console-style sound screen)
  int32_t musicOrder;         // 0 NORMAL, 1 RANDOM
  int32_t viewDistance;       // 0 NEAR, 1 MEDIUM, 2 FAR
  int32_t lightingEffects;    // 0 YES, 1 NO
  int32_t joystickDeadZone;
  int32_t bilinearFiltering;  // 0 YES, 1 NO
};
static_assert(sizeof(ConfigBlock) == 36, "config.dat starts with nine 32-bit words");

constexpr ConfigBlock kDefaultConfig = {0, 0, 256, 184, 0, 2, 0, 50, 0};
constexpr int kConfigDatSize = 999;

// The words by their place among the nine.
enum ConfigWord : int {
  kRendererChoiceWord = 0,
  kResolutionIndexWord = 1,
  kEffectsVolumeWord = 2,
  kMusicVolumeWord = 3,
  kMusicOrderWord = 4,
  kViewDistanceWord = 5,
  kLightingEffectsWord = 6,
  kJoystickDeadZoneWord = 7,
  kBilinearFilteringWord = 8,
};
// `value` when it lies in the range of option word `word`, else that word's default; a word
// without a range (the dead zone) keeps any value.
int32_t ConfigWordInRange(int word, int32_t value);

// The rest of config.dat: the 960 bytes of the track records followed by the three bytes kept with
// them, staged here for the game's records (StoreTrackRecords and RestoreTrackRecords).
constexpr int kRecordsStagingSize = 963;
static_assert(sizeof(ConfigBlock) + kRecordsStagingSize == kConfigDatSize);
extern uint8_t RecordsStaging[kRecordsStagingSize];

extern ConfigBlock configBlock;
// The words under their own names, as the rest of the game uses them.
inline int32_t& rendererChoice = configBlock.rendererChoice;
inline int32_t& resolutionIndex = configBlock.resolutionIndex;
inline int32_t& effectsVolume = configBlock.effectsVolume;
inline int32_t& musicVolume = configBlock.musicVolume;
inline int32_t& musicOrder = configBlock.musicOrder;
inline int32_t& viewDistance = configBlock.viewDistance;
inline int32_t& lightingEffects = configBlock.lightingEffects;
inline int32_t& joystickDeadZone = configBlock.joystickDeadZone;
inline int32_t& bilinearFiltering = configBlock.bilinearFiltering;

// config.ini results.
extern int32_t installMode;          // 2 data installed ("Ma..."), 1 ("Mi..."), else 0
// sourcePath (char[256]) is declared in platform/upcalls.h: the movie player reads it too.
extern char destinationPath[256];

// The fourteen binding codes: player 1 slots 0-6, player 2 slots 7-13.
constexpr int kControlCount = 14;
extern int32_t controlBindings[kControlCount];
// The registry key the bindings live under (HKEY_LOCAL_MACHINE).
constexpr const char* kControlsKey = "SOFTWARE\\Quillfort\\Dunex\\Controls";

// 1-255 a scan code, 256-287 and 326-357 joystick buttons, 320-323 and 390-393 joystick axis
// directions; 0 no binding.
bool IsValidBindingCode(int64_t code);

int32_t ReadConfigIni();
// One line of the stream, without its line feed (and without a carriage return before it), cut to
// `capacity` - 1 characters and terminated. Returns the characters stored, or -1 at the end.
int32_t ReadConfigLine(FILE* stream, char* buffer, int32_t capacity = 512);
void ReadControlBindings();
// Reads config.dat (at most 999 bytes) into the options and the records staging block, then
// restores the best times from it. A word outside its range takes its default, said on stderr.
void LoadConfigDat();
void SaveConfig();

// Back to the values at load (tests start clean).
void ResetConfigState();
