#include "port/config_files.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/win/atomic_file.h"
#include "host/win/files.h"
#include "host/win/registry.h"
#include "port/file_access.h"
#include "port/upcalls.h"

ConfigBlock configBlock = kDefaultConfig;
int32_t installMode = 0;
char sourcePath[256];
uint8_t RecordsStaging[kRecordsStagingSize];
char destinationPath[256];
int32_t controlBindings[kControlCount];

namespace {
// Copies the value after a key into a 256-character field, cut to fit.
void CopyField(char* field, const char* value) {
  std::memset(field, 0, 256);
  std::memcpy(field, value, strnlen(value, 255));
}

// The words of config.dat are little-endian.
int32_t ReadWord(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

void WriteWord(uint8_t* p, int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

// The ranges of the option words, with the names the terminal gives them.
struct WordRange {
  const char* name;
  int32_t low, high;
  bool ranged;
};
constexpr WordRange kWordRanges[9] = {
    {"renderer choice", 0, 3, true},  {"resolution index", 0, 5, true},    {"effects volume", 0, 256, true},
    {"music volume", 0, 255, true},   {"music order", 0, 1, true},         {"view distance", 0, 2, true},
    {"lighting effects", 0, 1, true}, {"joystick dead zone", 0, 0, false}, {"bilinear filtering", 0, 1, true},
};

int32_t& Word(int word) { return (&configBlock.rendererChoice)[word]; }
int32_t DefaultWord(int word) { return (&kDefaultConfig.rendererChoice)[word]; }

// Each ranged word outside its range takes its default, and the terminal says which and why.
// The renderer choice stays as read: every value already has a meaning (any other than 0-3
// starts the software back-end), and config.dat is written back with it.
void MendConfigWords() {
  for (int w = 0; w < 9; ++w) {
    if (w == kRendererChoiceWord) continue;
    const int32_t value = Word(w);
    if (ConfigWordInRange(w, value) == value) continue;
    Word(w) = DefaultWord(w);
    std::fprintf(stderr, "config.dat: the %s is %d, outside %d-%d; the game uses %d instead.\n", kWordRanges[w].name,
                 value, kWordRanges[w].low, kWordRanges[w].high, Word(w));
  }
}

}  // namespace

int32_t ConfigWordInRange(int word, int32_t value) {
  if (word < 0 || word >= 9 || !kWordRanges[word].ranged) return value;
  const WordRange& r = kWordRanges[word];
  return value >= r.low && value <= r.high ? value : DefaultWord(word);
}

bool IsValidBindingCode(int64_t code) {
  return (code >= 0 && code <= 287) || (code >= 320 && code <= 323) || (code >= 326 && code <= 357) ||
         (code >= 390 && code <= 393);
}

int32_t ReadConfigLine(FILE* stream, char* buffer, int32_t capacity) {
  if (!stream || !buffer || capacity <= 0) return -1;
  int32_t stored = 0;
  int c = std::fgetc(stream);
  if (c == EOF) {
    buffer[0] = 0;
    return -1;
  }
  while (c != EOF && c != '\n') {
    if (stored < capacity - 1) buffer[stored++] = static_cast<char>(c);
    c = std::fgetc(stream);
  }
  // The file was written on a system whose text mode ends lines with CR LF.
  if (stored > 0 && buffer[stored - 1] == '\r') --stored;
  buffer[stored] = 0;
  return stored;
}

int32_t ReadConfigIni() {
  FILE* f = HostFopen("config.ini", "r");
  if (!f) {
    // Said here: without it the first sign is a track file that cannot be found.
    char folder[512] = "";
    GetCurrentDirectoryA(sizeof folder, folder);
    std::fprintf(stderr, "config.ini is not in %s: the data are looked for as on the game disc\n", folder);
    return 1;
  }
  char line[512];
  int32_t length;
  while ((length = ReadConfigLine(f, line, sizeof line)) >= 0) {
    struct Key {
      const char* name;
      int32_t length;
    };
    static const Key keys[] = {{"Installation", 12}, {"Language", 8}, {"SourcePath", 10}, {"DestinationPath", 15}};
    for (int k = 0; k < 4; ++k) {
      if (length < keys[k].length || std::memcmp(line, keys[k].name, static_cast<size_t>(keys[k].length)) != 0)
        continue;
      // The value starts right after the character behind the key; a line that ends at the key
      // has an empty value.
      const char* value = length > keys[k].length ? line + keys[k].length + 1 : "";
      switch (k) {
        case 0:
          installMode = (value[0] == 'M' && value[1] == 'a') ? 2 : (value[0] == 'M' && value[1] == 'i') ? 1 : 0;
          break;
        case 1:
          break;
        case 2:
          CopyField(sourcePath, value);
          break;
        case 3:
          CopyField(destinationPath, value);
          break;
      }
      break;
    }
  }
  std::fclose(f);
  size_t n = std::strlen(sourcePath);
  if (n > 0 && sourcePath[n - 1] == '\\') sourcePath[n - 1] = 0;
  return 0;
}

void ReadControlBindings() {
  // A registry file that is there but cannot be read reads as empty: the player is told, since the
  // controls are then the defaults and not the ones stored.
  const std::string unreadable = HostRegistryReadError();
  if (!unreadable.empty())
    std::fprintf(stderr, "dunex: the registry file cannot be read (%s); the default controls stand\n",
                 unreadable.c_str());
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kControlsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  // Slots 0-6 from "Control 0".."Control 6", 7-12 from "Control 8".."Control 13", 13 from "Control 7".
  for (int slot = 0; slot < kControlCount; ++slot) {
    int number = slot < 7 ? slot : slot < 13 ? slot + 1 : 7;
    char name[16];
    std::snprintf(name, sizeof name, "Control %d", number);
    DWORD type = 0, size = 4;
    uint8_t bytes[4] = {};
    if (RegQueryValueExA(key, name, nullptr, &type, bytes, &size) != ERROR_SUCCESS) continue;
    // Only a 32-bit value that is a binding code is taken.
    if (type != REG_DWORD || size != 4) continue;
    int32_t code = ReadWord(bytes);
    if (IsValidBindingCode(code)) controlBindings[slot] = code;
  }
  RegCloseKey(key);
}

void LoadConfigDat() {
  // A save that was killed left its temporary file: it goes now.
  HostRemoveStaleTemporaries(HostMapPath("config.dat"));
  uint8_t file[kConfigDatSize];
  uint8_t* head = file;
  for (int i = 0; i < 9; ++i) WriteWord(head + 4 * i, (&configBlock.rendererChoice)[i]);
  std::memcpy(file + sizeof(ConfigBlock), RecordsStaging, sizeof RecordsStaging);
  if (LoadFile("config.dat", file, kConfigDatSize) > 0) {
    int32_t* words = &configBlock.rendererChoice;
    for (int i = 0; i < 9; ++i) words[i] = ReadWord(file + 4 * i);
    std::memcpy(RecordsStaging, file + sizeof(ConfigBlock), sizeof RecordsStaging);
    MendConfigWords();
  }
  RestoreTrackRecords();
}

void SaveConfig() {
  int32_t n = StoreTrackRecords() + static_cast<int32_t>(sizeof(ConfigBlock));
  uint8_t file[kConfigDatSize];
  const int32_t* words = &configBlock.rendererChoice;
  for (int i = 0; i < 9; ++i) WriteWord(file + 4 * i, words[i]);
  std::memcpy(file + sizeof(ConfigBlock), RecordsStaging, sizeof RecordsStaging);
  // The file is replaced whole, so a kill or a full disk at shut-down leaves the old one. A save
  // that fails is said on stderr: the options and best times of this run are lost otherwise unseen.
  std::string path = HostMapPath("config.dat");
  std::string error;
  if (!HostReplaceFile(path, file, static_cast<size_t>(n), &error))
    std::fprintf(stderr, "The options and best times were not saved: %s\n", error.c_str());
}

void ResetConfigState() {
  configBlock = kDefaultConfig;
  installMode = 0;
  std::memset(sourcePath, 0, sizeof sourcePath);
  std::memset(destinationPath, 0, sizeof destinationPath);
  std::memset(controlBindings, 0, sizeof controlBindings);
}
