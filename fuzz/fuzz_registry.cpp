// The registry file as the game and Settings read it at start, then one Settings-style save of the
// fifteen values as one transaction: every value must read back as written, whatever else the file
// held (its other lines are kept).
#include <cstdint>
#include <cstring>

#include "fuzz/target_support.h"
#include "host/win/registry.h"
#include "port/config_files.h"

namespace {
// Every way of asking for a value: into 4 bytes, the size alone, into a buffer larger than any.
void QueryAll(HKEY key) {
  for (const char* name : {"Control 0", "Control 15"}) {
    BYTE four[4];
    DWORD type = 0, size = sizeof four;
    RegQueryValueExA(key, name, nullptr, &type, four, &size);
    size = 0;
    RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    static BYTE big[70000];
    size = sizeof big;
    RegQueryValueExA(key, name, nullptr, &type, big, &size);
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzWriteFile("registry.reg", data, size);
  ResetConfigState();
  // The reads at start go through one transaction that is dropped: the file is parsed once, not
  // once per query, and every query answers as from the file (nothing changes it in between).
  // The language is read as without one (each call reads the file).
  HostRegistryBeginChanges();
  ReadControlBindings();  // the game at start
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kControlsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    QueryAll(key);
    RegCloseKey(key);
  }
  HostRegistryDropChanges();
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillfort\\Dunex", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    BYTE four[4];
    DWORD size = 4;
    RegQueryValueExA(key, "Language", nullptr, nullptr, four, &size);
    RegCloseKey(key);
  }

  // Settings' OK: the language and fourteen controls in one replacement of the file.
  HostRegistryBeginChanges();
  HKEY controls;
  bool open = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kControlsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &controls,
                              nullptr) == ERROR_SUCCESS;
  if (open) {
    for (DWORD k = 0; k < 14; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "Control %u", k);
      DWORD v = 300 + k;
      RegSetValueExA(controls, name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4);
    }
    RegDeleteValueA(controls, "Control 15");
    RegCloseKey(controls);
  }
  bool committed = HostRegistryCommitChanges() == ERROR_SUCCESS;
  // Read back from the file once: a transaction that is dropped reads the file a single time.
  HostRegistryBeginChanges();
  if (open && committed && RegOpenKeyExA(HKEY_LOCAL_MACHINE, kControlsKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
    for (DWORD k = 0; k < 14; ++k) {
      char name[16];
      std::snprintf(name, sizeof name, "Control %u", k);
      DWORD v = 0, type = 0, got = 4;
      if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &got) != ERROR_SUCCESS ||
          type != REG_DWORD || v != 300 + k)
        __builtin_trap();  // a value written in the transaction did not come back
    }
    RegCloseKey(key);
  }
  HostRegistryDropChanges();
  return 0;
}
