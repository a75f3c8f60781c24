/*
 * Keeps the table of input codes and moves it between the built-in sets, memory and the registry
 * under HKEY_LOCAL_MACHINE. Loading lays set 0 down first and then replaces each slot that has a
 * stored value, while saving writes the whole table inside one registry transaction. Edits change
 * only bindingTable, so they outlast the process only once SaveBindings succeeds.
 */
#include "settings/binding_table.h"

#include <cstdio>
#include <cstring>

#include "host/win/registry.h"

// Same codes as set 0, so the table is usable before LoadBindings runs; change both together.
BindingTable bindingTable = {{30, 32, 42, 29, 17, 45, 56, 14, 36, 38, 57, 54, 23, 50}};

// No row holds a code twice, which matters because LoadDefaultBindings copies a row without the
// check SetBindingIfUnique makes.
const BindingCode DefaultKeySets[kDefaultKeySets][kBindingSlots] = {
    {30, 32, 42, 29, 17, 45, 56, 14, 36, 38, 57, 54, 23, 50},
    {203, 205, 200, 208, 25, 52, 39, 44, 45, 42, 29, 19, 46, 33},
    {203, 205, 200, 208, 25, 52, 39, 44, 45, 42, 29, 19, 46, 33},
};

int32_t language = 0;

const char kSettingsKeyName[] = "SOFTWARE\\Quillfort\\Dunex";
const char kControlsKeyName[] = "SOFTWARE\\Quillfort\\Dunex\\Controls";

namespace {
bool ValidSlot(int slot) { return slot >= 0 && slot < kBindingSlots; }

// Reads a 4-byte value of any type; a shorter one is taken with its missing high bytes zero.
bool ReadDword(HKEY key, const char* name, int32_t* value) {
  BYTE buffer[4] = {0, 0, 0, 0};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  // A failed query returns before *value is touched, so the caller keeps what it had.
  if (RegQueryValueExA(key, name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return false;
  // Lowest byte first, whatever the machine's byte order: 2C 01 00 00 gives 0x12C, which is 300.
  // The casts come before the shifts so that a high byte does not shift into the sign of an int.
  uint32_t v = static_cast<uint32_t>(buffer[0]) | static_cast<uint32_t>(buffer[1]) << 8 |
               static_cast<uint32_t>(buffer[2]) << 16 | static_cast<uint32_t>(buffer[3]) << 24;
  *value = static_cast<int32_t>(v);
  return true;
}

bool WriteDword(HKEY key, const char* name, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  BYTE data[4] = {static_cast<BYTE>(v), static_cast<BYTE>(v >> 8), static_cast<BYTE>(v >> 16),
                  static_cast<BYTE>(v >> 24)};
  return RegSetValueExA(key, name, 0, REG_DWORD, data, sizeof data) == ERROR_SUCCESS;
}

bool CreateKey(HKEY parent, const char* name, HKEY* key) {
  DWORD disposition;
  return RegCreateKeyExA(parent, name, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key,
                         &disposition) == ERROR_SUCCESS;
}

// The registry reports a file it cannot read as an empty registry; say so, since the defaults
// shown then are not what the user stored.
void WarnIfRegistryUnreadable() {
  const std::string why = HostRegistryReadError();
  if (!why.empty())
    std::fprintf(stderr, "Settings: the registry file cannot be read (%s); the default controls stand\n", why.c_str());
}
}  // namespace

std::string BindingValueName(int slot) { return "Control " + std::to_string(slot); }

BindingCode GetBinding(int slot) { return ValidSlot(slot) ? bindingTable.slots[slot] : 0; }

int SetBindingIfUnique(int slot, BindingCode code) {
  if (!ValidSlot(slot)) return 1;
  // The slot itself is skipped, so storing the code it already has succeeds. With set 0 loaded,
  // code 32 is refused for slot 0 because slot 1 holds it.
  for (int other = 0; other < kBindingSlots; ++other)
    if (other != slot && bindingTable.slots[other] == code) return 1;
  bindingTable.slots[slot] = code;
  return 0;
}

void LoadDefaultBindings(int set) {
  if (set < 0 || set >= kDefaultKeySets) return;
  std::memcpy(bindingTable.slots, DefaultKeySets[set], sizeof bindingTable.slots);
}

void LoadBindings() {
  LoadDefaultBindings(0);
  language = 0;
  WarnIfRegistryUnreadable();
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKeyName, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    int32_t value;
    if (ReadDword(key, "Language", &value)) language = value;
    RegCloseKey(key);
  }
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kControlsKeyName, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    for (int slot = 0; slot < kBindingSlots; ++slot) {
      int32_t value;
      if (ReadDword(key, BindingValueName(slot).c_str(), &value)) bindingTable.slots[slot] = value;
    }
    RegCloseKey(key);
  }
}

bool SaveBindings() {
  language = 0;
  // One transaction: the registry file is replaced once, with the language and all fourteen
  // controls, or not at all. A kill or a failure half-way leaves the controls the game had.
  HostRegistryBeginChanges();
  HKEY software, company, product, controls;
  bool saved = false;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_ALL_ACCESS, &software) == ERROR_SUCCESS) {
    // The names in this chain must spell the same path as kSettingsKeyName and kControlsKeyName,
    // or LoadBindings would not find what is saved here.
    if (CreateKey(software, "Quillfort", &company)) {
      if (CreateKey(company, "Dunex", &product)) {
        bool allWritten = WriteDword(product, "Language", language);
        if (CreateKey(product, "Controls", &controls)) {
          // The write stands left of &&, so the remaining slots are still tried after a failure,
          // and one failure is enough to keep allWritten false.
          for (int slot = 0; slot < kBindingSlots; ++slot)
            allWritten = WriteDword(controls, BindingValueName(slot).c_str(), bindingTable.slots[slot]) && allWritten;
          saved = allWritten;
          RegCloseKey(controls);
        }
        RegCloseKey(product);
      }
      RegCloseKey(company);
    }
    RegCloseKey(software);
  }
  if (!saved) {
    HostRegistryDropChanges();
    return false;
  }
  return HostRegistryCommitChanges() == ERROR_SUCCESS;
}

int GetLanguage() { return 0; }

void SetLanguage(int) {}

int BindingNameTextNumber(BindingCode code, int forLanguage) {
  bool key = code >= 1 && code <= 255;
  bool joystick1 = (code >= 256 && code <= 287) || (code >= 320 && code <= 325);
  bool joystick2 = (code >= 326 && code <= 357) || (code >= 390 && code <= 395);
  if (!key && !joystick1 && !joystick2) return -1;
  // Code 30 gives 10030 in language 0 and 11030 in language 1. The highest code, 395, is below
  // 1000, so the numbers of two languages never meet.
  return forLanguage * 1000 + 10000 + code;
}
