// The fourteen control bindings of the two players, their default sets, the names of binding
// codes, and their storage in the registry, which the game reads at start-up.
#pragma once
#include <cstdint>
#include <string>

// An input: 1-255 a key's scan code, 256-287 joystick 1 buttons 1-32, 320-325 joystick 1 axes
// (X low, X high, Y low, Y high, Z low, Z high), 326-357 and 390-395 the same for joystick 2.
using BindingCode = int32_t;

constexpr int kBindingSlots = 14;
constexpr int kDefaultKeySets = 3;

// Slots 0-6 player 1 Left, Right, Forward, Reverse, Up, Down, Clear; slots 7-13 player 2 Clear,
// Left, Right, Forward, Reverse, Up, Down.
struct BindingTable {
  BindingCode slots[kBindingSlots];
};
extern BindingTable bindingTable;
extern const BindingCode DefaultKeySets[kDefaultKeySets][kBindingSlots];
// The language read from the registry; nothing uses it and it is written back as 0.
extern int32_t language;

extern const char kSettingsKeyName[];  // "SOFTWARE\Quillfort\Dunex"
extern const char kControlsKeyName[];  // "SOFTWARE\Quillfort\Dunex\Controls"

// "Control 0" to "Control 13".
std::string BindingValueName(int slot);

BindingCode GetBinding(int slot);
// 1 when another slot holds `code` (nothing changes), else stores it and returns 0.
int SetBindingIfUnique(int slot, BindingCode code);
void LoadDefaultBindings(int set);
// Set 0, then the registry's values over it.
void LoadBindings();
// Writes the table and the language in one replacement of the registry file: all fifteen values
// or none. Returns false when any key or value could not be written (nothing is then written;
// the keys opened are closed in every case).
bool SaveBindings();
int GetLanguage();
void SetLanguage(int newLanguage);

// The string-table number of the name of `code` in `forLanguage`, or -1 for a value that is no
// binding code (it then has no name, and is never used to make a text number).
int BindingNameTextNumber(BindingCode code, int forLanguage);
