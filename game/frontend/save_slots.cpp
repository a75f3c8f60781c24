/*
 * Keeps eight save games as raw bytes in saveSlots, moves the live game values into and out of
 * them, and shows them on two different screens. LoadSaveData fills the image from disk and marks
 * damaged slots in slotDamage. LoadFromSlot and SaveIntoSlot copy between one slot and the live
 * globals, and a save then goes out through WriteSaveData. unreadableFile ties loading to saving:
 * while it holds a reason, writing is refused. SaveLoadPage and RaceSaveScreen both work on the
 * same slots, and the latter draws through a pair of MenuDisplay records that take turns.
 */
#include "game/frontend/save_slots.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/frontend/best_times.h"
#include "game/frontend/console_front_end.h"
#include "game/frontend/front_end.h"
#include "game/frontend/menu_kit.h"
#include "game/frontend/mouse_waits.h"
#include "game/frontend/picture.h"
#include "game/frontend/startup_data.h"
#include "game/sim/pad_queries.h"
#include "game/sim/race_progress.h"
#include "game/sim/track_records.h"
#include "game/world/upcalls.h"
#include "host/win/atomic_file.h"
#include "host/win/files.h"
#include "platform/app_shell.h"
#include "platform/input_devices.h"
#include "port/config_files.h"
#include "port/console_graphics.h"
#include "port/console_maths.h"
#include "port/console_pads.h"
#include "port/file_access.h"
#include "port/input_mapping.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/video_memory.h"

SaveSlot saveSlots[kSaveSlotCount];
const char* slotDamage[kSaveSlotCount];
// RunLoadPage copies the live best times here before a slot overwrites them; MergeRecordsAfterLoad
// reads them back. The size must stay that of trackRecords, since both copies are plain memcpy
// calls.
uint8_t recordsBeforeLoad[960];

static_assert(sizeof trackRecords == 960, "the slot keeps the best times byte for byte");
// SaveIntoSlot and LoadFromSlot split the progress bytes at 512, and the option keys "tr1" and
// "tr2" use the same split, so a change of size here must be carried to all of them.
static_assert(sizeof switchProgress == 512 + 568, "the two progress fields are the progress words");
// The roster index is the last field of a slot, so its 16 bytes must end exactly at the slot's
// size.
static_assert(kSlotRosterIndex + 16 == kSaveSlotSize);

namespace {
constexpr const char* kSaveFile = "savedata\\savedata.dat";

// Built byte by byte, so neither the host's byte order nor the alignment of `p` matters: bytes 78
// 56 34 12 (hex) give 0x12345678.
uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
int32_t ReadInt(const uint8_t* p) { return static_cast<int32_t>(Read32(p)); }
void Write32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The best times, axis set-ups and progress words as the slot stores them (little-endian words).
void RecordsToBytes(uint8_t* out) {
  // A track takes 60 bytes: three race entries of 12 at 0, 12 and 24, three split words at 36, and
  // the best lap at 48. The best lap of track 2 therefore starts at 120 + 48 = 168. BytesToRecords
  // must use the same offsets.
  for (int t = 0; t < kTrackCount; ++t) {
    const TrackRecord& r = trackRecords[t];
    uint8_t* p = out + 60 * t;
    auto entry = [](uint8_t* q, const RecordEntry& e) {
      Write32(q, e.time);
      Write32(q + 4, e.tag);
      // The initials are four raw bytes with no promised terminator, hence memcpy and not a string
      // copy.
      std::memcpy(q + 8, e.initials, 4);
    };
    for (int i = 0; i < 3; ++i) entry(p + 12 * i, r.races[i]);
    for (int i = 0; i < 3; ++i) Write32(p + 36 + 4 * i, r.splits[i]);
    entry(p + 48, r.bestLap);
  }
}

void BytesToRecords(const uint8_t* in, TrackRecord* records) {
  for (int t = 0; t < kTrackCount; ++t) {
    TrackRecord& r = records[t];
    const uint8_t* p = in + 60 * t;
    auto entry = [](const uint8_t* q, RecordEntry& e) {
      e.time = Read32(q);
      e.tag = Read32(q + 4);
      std::memcpy(e.initials, q + 8, 4);
    };
    for (int i = 0; i < 3; ++i) entry(p + 12 * i, r.races[i]);
    for (int i = 0; i < 3; ++i) r.splits[i] = Read32(p + 36 + 4 * i);
    entry(p + 48, r.bestLap);
  }
}

void ProgressToBytes(uint8_t* out) {
  for (int i = 0; i < kSwitchProgressWords; ++i) Write32(out + 4 * i, switchProgress[i]);
}

bool InRange(int32_t v, int32_t low, int32_t high) { return v >= low && v <= high; }

void Note(int32_t n, const char* why) {
  std::fprintf(stderr, "savedata: slot %d cannot be loaded: %s\n", n + 1, why);
}
}  // namespace

// Tests run in a fixed order and the first failure is the one reported. Nothing is changed here,
// so LoadFromSlot can run it before it touches a live value.
const char* CheckSaveSlot(const uint8_t* s) {
  const uint32_t inUse = Read32(s + kSlotInUse);
  if (inUse > 1) return "its in-use word is neither 0 nor 1";
  // Tested before the free-slot return because SlotLabel shows the name of a free slot too, and it
  // is drawn as a C string.
  if (!std::memchr(s + kSlotName, 0, 16)) return "its name has no end";
  if (inUse == 0) return nullptr;  // a free slot is never loaded
  if (!InRange(ReadInt(s + kSlotScreenX), -12, 16) || !InRange(ReadInt(s + kSlotScreenY), -4, 32))
    return "its screen position is out of range";
  if (!InRange(ReadInt(s + kSlotEffects), 0, 256) || !InRange(ReadInt(s + kSlotMusic), 0, 256))
    return "a volume is out of range";
  if (!InRange(ReadInt(s + kSlotMusicOrder), 0, 1)) return "its music order is neither 0 nor 1";
  // The upper limit is the running game's languageCount, so a slot can fail here if it was saved
  // with more languages than there are now.
  if (!InRange(ReadInt(s + kSlotLanguage), 0, languageCount - 1)) return "its language is out of range";
  for (int t = 0; t < kTrackCount; ++t)
    for (int e = 0; e < 4; ++e) {
      // Entries 0 to 2 are the races and entry 3 is the best lap at 48; the initials lie 8 bytes
      // into an entry. For track 1, race 1 that is 60 + 12 + 8 = 80 into the records, byte 124 of
      // the slot. Zero or printable ASCII passes.
      const uint8_t* initials = s + kSlotRecords + 60 * t + (e < 3 ? 12 * e : 48) + 8;
      for (int c = 0; c < 4; ++c)
        if (initials[c] != 0 && (initials[c] < 32 || initials[c] > 126)) return "a best time's initials are damaged";
    }
  for (int a = 0; a < 4; ++a) {
    const uint8_t* p = s + kSlotAxisSetups + 12 * a;
    // Only a set-up the axis scaling cannot take is refused (a division by zero, a step past 32
    // bits); an odd but harmless one is the player's own calibration.
    const AxisSetup setup{ReadInt(p), ReadInt(p + 4), ReadInt(p + 8)};
    if (AxisSetupFaults(&setup)) return "a controller axis set-up would break the stick's scaling";
  }
  // Read as signed bytes so that 0xFF comes out as -1, which is accepted in both tables and has no
  // partner to check.
  const int8_t* roster = reinterpret_cast<const int8_t*>(s + kSlotRoster);
  const int8_t* index = reinterpret_cast<const int8_t*>(s + kSlotRosterIndex);
  for (int p = 0; p < kRosterSize; ++p) {
    if (!InRange(roster[p], -1, kRosterSize - 1) || !InRange(index[p], -1, kRosterSize - 1))
      return "its vehicle roster is out of range";
    // The two tables must be inverses of each other: if roster[3] is 5, index[5] has to be 3, and
    // the next line tests the same the other way round. Both values were range-checked just above
    // for this `p`, so they can be used as subscripts.
    if (roster[p] >= 0 && index[roster[p]] != p) return "its vehicle roster does not match its index";
    if (index[p] >= 0 && roster[index[p]] != p) return "its vehicle roster does not match its index";
  }
  return nullptr;
}

namespace {
void FillDefaults() {
  std::memset(saveSlots, 0, sizeof saveSlots);
  TrackRecord empty[kTrackCount];
  for (TrackRecord& r : empty) {
    // An unset time is the largest 32-bit value, so in MergeRecordsAfterLoad a real time sorts
    // ahead of it without a special case.
    for (RecordEntry& e : r.races) e = RecordEntry{0xFFFFFFFFu, 0, {0, 0, 0, 0}};
    for (uint32_t& split : r.splits) split = 0xFFFFFFFFu;
    r.bestLap = RecordEntry{0xFFFFFFFFu, 0, {0, 0, 0, 0}};
  }
  // RecordsToBytes reads the live table and takes no source argument, so the empty table is
  // swapped in for that one call. The player's current times are put back straight after; without
  // that they would be lost.
  TrackRecord live[kTrackCount];
  std::memcpy(live, trackRecords, sizeof live);
  std::memcpy(trackRecords, empty, sizeof empty);
  RecordsToBytes(saveSlots[0].bytes + kSlotRecords);
  std::memcpy(trackRecords, live, sizeof live);
  for (int n = 0; n < kSaveSlotCount; ++n) {
    Write32(saveSlots[n].bytes + kSlotInUse, 0);
    std::snprintf(reinterpret_cast<char*>(saveSlots[n].bytes + kSlotName), 16, "SAVE GAME %d", n + 1);
    slotDamage[n] = nullptr;
  }
}
}  // namespace

namespace {
// Why savedata.dat, which is there, could not be read ("" when it could): the defaults are played
// with in memory and no save replaces the file until it reads again.
std::string unreadableFile;

// Reads savedata.dat into `file`: its length (at most `capacity`), or -1 when there is no file.
// A file that is there but cannot be read whole gives -2 and why in `why`.
int32_t ReadSaveFile(uint8_t* file, int32_t capacity, std::string* why) {
  // A missing file or folder is the normal first start and gives -1. Any other failure to open
  // gives -2, because a file may be there that a save would destroy.
  const int32_t fd = FileOpen(kSaveFile);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return -1;
    *why = std::strerror(errno);
    return -2;
  }
  const int32_t size = FileSize(fd);
  int32_t got = -1;
  if (size >= 0) {
    // Cleared first so that a short read which sets no error can be told from a real one: errno
    // still 0 gives the "to its end" text.
    errno = 0;
    got = FileRead(fd, file, std::min(size, capacity));
  }
  // Taken before FileClose, which may change errno.
  const int error = errno;
  FileClose(fd);
  if (size < 0 || got != std::min(size, capacity)) {
    *why = error ? std::strerror(error) : "it could not be read to its end";
    return -2;
  }
  return got;
}

// The file's slots into saveSlots, each checked; `bytes` is what was read.
void TakeSaveFile(const uint8_t* file, int32_t bytes) {
  std::memset(saveSlots, 0, sizeof saveSlots);
  // Callers read into a buffer one byte larger than the image, so a file that is too long arrives
  // as 17,345 bytes and can be noticed, while no more than 17,344 are copied.
  const int32_t whole = bytes > kSaveDataSize ? kSaveDataSize : bytes;
  std::memcpy(saveSlots, file, static_cast<size_t>(whole));
  if (bytes > kSaveDataSize) std::fprintf(stderr, "savedata: the file is longer than eight slots; the rest is ignored\n");
  for (int n = 0; n < kSaveSlotCount; ++n) {
    slotDamage[n] = nullptr;
    // With a file of 5,000 bytes, slots 0 and 1 end at 4,336 and are checked. Slot 2 starts at
    // 4,336 and is cut off, so it is marked damaged. Slot 3 would start at 6,504, past the end,
    // and counts as free.
    if ((n + 1) * kSaveSlotSize > whole)
      slotDamage[n] = n * kSaveSlotSize < whole ? "the file ends inside it" : nullptr;
    else
      slotDamage[n] = CheckSaveSlot(saveSlots[n].bytes);
    if (slotDamage[n]) Note(n, slotDamage[n]);
    // A slot the short file does not reach keeps its zero contents: free, without a name.
  }
}

// While the file could not be read: one more try, and its slots are taken when it reads now.
bool SaveFileReadable() {
  if (unreadableFile.empty()) return true;
  static uint8_t file[kSaveDataSize + 1];
  std::string why;
  const int32_t bytes = ReadSaveFile(file, sizeof file, &why);
  if (bytes == -2) {
    unreadableFile = why;
    return false;
  }
  unreadableFile.clear();
  if (bytes >= 0) TakeSaveFile(file, bytes);
  return true;
}

void SayNotSaved() {
  std::fprintf(stderr,
               "savedata: the save games were not written: %s exists but cannot be read (%s), and a save would "
               "replace the games in it\n",
               HostMapPath(kSaveFile).c_str(), unreadableFile.c_str());
}
}  // namespace

int32_t LoadSaveData() {
  // What a save killed part way left behind.
  HostRemoveStaleTemporaries(HostMapPath(kSaveFile));
  static uint8_t file[kSaveDataSize + 1];
  // Cleared before the read because WriteSaveData refuses while a reason is set, and the
  // first-start path below calls it.
  unreadableFile.clear();
  std::string why;
  const int32_t bytes = ReadSaveFile(file, sizeof file, &why);
  if (bytes == -1) {
    // No file yet: the defaults, written at once.
    FillDefaults();
    return WriteSaveData();
  }
  if (bytes == -2) {
    // Replacing it would lose every saved game in it: the defaults stay in memory only.
    FillDefaults();
    unreadableFile = why;
    std::fprintf(stderr,
                 "savedata: %s exists but cannot be read (%s): the game goes on with empty save games and will "
                 "not save over the file until it can be read\n",
                 HostMapPath(kSaveFile).c_str(), why.c_str());
    return 1;
  }
  // A file that exists is never replaced here: what is damaged stays as it is until a save.
  TakeSaveFile(file, bytes);
  return 1;
}

// The whole image goes out, so slots that failed their checks are written back with the bytes they
// were read with. The reason for a failure goes to stderr; callers get 0.
int32_t WriteSaveData() {
  if (!unreadableFile.empty()) {
    SayNotSaved();
    return 0;
  }
  // The folder is made when it is missing (a first start has none); the file is replaced whole.
  // A folder that cannot be made (a read-only data folder) is the reason the save fails: said as
  // such, not as the missing file that the write would meet next.
  if (HostMakeDirectory("savedata") != 0 && errno != EEXIST) {
    // Kept before the message is built, because HostMapPath and fprintf may change errno.
    const int code = errno;
    std::fprintf(stderr, "savedata: the save games were not written: cannot make the folder %s: %s\n",
                 HostMapPath("savedata").c_str(), std::strerror(code));
    return 0;
  }
  std::string error;
  if (!HostReplaceFile(HostMapPath(kSaveFile), saveSlots, sizeof saveSlots, &error)) {
    std::fprintf(stderr, "savedata: the save games were not written: %s\n", error.c_str());
    return 0;
  }
  return 1;
}

const char* SaveFileProblem() { return unreadableFile.empty() ? nullptr : unreadableFile.c_str(); }

// A null `name` keeps the name already in the slot, which is how RaceSaveScreen calls it after
// NameFromEntry. The slot in memory stays changed when the write fails; it is untouched when the
// file still cannot be read.
int32_t SaveIntoSlot(int32_t n, const char* name) {
  if (n < 0 || n >= kSaveSlotCount) return 0;
  uint8_t* s = saveSlots[n].bytes;
  // A file that could not be read is not saved over; once it reads, its slots come in first (the
  // name the player typed for this slot stays).
  char typed[16];
  // Must come before SaveFileReadable, which may reload every slot and with it this name. A later
  // line puts it back.
  std::memcpy(typed, s + kSlotName, 16);
  if (!SaveFileReadable()) {
    SayNotSaved();
    return 0;
  }
  std::memcpy(s + kSlotName, typed, 16);
  if (name) {
    // Zero-filled, so the bytes after a short name are clean in the file; snprintf cuts a long one
    // to 15 characters and its end.
    char copy[16] = {};
    std::snprintf(copy, sizeof copy, "%s", name);
    std::memcpy(s + kSlotName, copy, 16);
  }
  Write32(s + kSlotScreenX, static_cast<uint32_t>(screenOffsetX));
  Write32(s + kSlotScreenY, static_cast<uint32_t>(screenOffsetY));
  Write32(s + kSlotEffects, static_cast<uint32_t>(effectsVolume));
  Write32(s + kSlotMusic, static_cast<uint32_t>(musicVolume));
  Write32(s + kSlotMusicOrder, static_cast<uint32_t>(musicOrder));
  Write32(s + kSlotLanguage, static_cast<uint32_t>(language));
  RecordsToBytes(s + kSlotRecords);
  // One byte is stored for recordsExtra, its lowest. LoadFromSlot puts that byte back and leaves
  // the upper 24 bits as they are.
  s[kSlotRecordsExtra] = static_cast<uint8_t>(recordsExtra);
  for (int a = 0; a < 4; ++a) {
    Write32(s + kSlotAxisSetups + 12 * a, static_cast<uint32_t>(axisSetups[a].centre));
    Write32(s + kSlotAxisSetups + 12 * a + 4, static_cast<uint32_t>(axisSetups[a].deadZone));
    Write32(s + kSlotAxisSetups + 12 * a + 8, static_cast<uint32_t>(axisSetups[a].fullScale));
  }
  uint8_t progress[sizeof switchProgress];
  ProgressToBytes(progress);
  // The last three bytes of each progress field are left out: 509 of 512 and 565 of 568. The slot
  // keeps whatever it held at those places.
  std::memcpy(s + kSlotSwitchProgress, progress, kSwitchProgressSaved);
  std::memcpy(s + kSlotSceneProgress, progress + 512, kSceneProgressSaved);
  std::memcpy(s + kSlotRoster, vehicleRoster, 16);
  std::memcpy(s + kSlotRosterIndex, vehicleRosterIndex, 16);
  // The contents are now all live values, so an earlier damage mark no longer applies and is
  // lifted with the next line.
  Write32(s + kSlotInUse, 1);
  slotDamage[n] = nullptr;
  return WriteSaveData();
}

// Every check comes before the first assignment, so a refused slot changes no live value.
// CheckSaveSlot passes free slots, which is why the in-use word is tested separately.
int32_t LoadFromSlot(int32_t n) {
  if (n < 0 || n >= kSaveSlotCount) return 0;
  const uint8_t* s = saveSlots[n].bytes;
  // Checked again here: the image may have changed since the file was read.
  if (slotDamage[n] || CheckSaveSlot(s) || Read32(s + kSlotInUse) != 1) return 0;
  screenOffsetX = ReadInt(s + kSlotScreenX);
  screenOffsetY = ReadInt(s + kSlotScreenY);
  effectsVolume = ReadInt(s + kSlotEffects);
  musicVolume = ReadInt(s + kSlotMusic);
  musicOrder = ReadInt(s + kSlotMusicOrder);
  language = ReadInt(s + kSlotLanguage);
  BytesToRecords(s + kSlotRecords, trackRecords);
  recordsExtra = (recordsExtra & 0xFFFFFF00u) | s[kSlotRecordsExtra];
  for (int a = 0; a < 4; ++a) {
    axisSetups[a].centre = ReadInt(s + kSlotAxisSetups + 12 * a);
    axisSetups[a].deadZone = ReadInt(s + kSlotAxisSetups + 12 * a + 4);
    axisSetups[a].fullScale = ReadInt(s + kSlotAxisSetups + 12 * a + 8);
  }
  // Filled from the live progress first, so that the bytes a slot does not hold keep their current
  // values. Bytes 509 to 511 are the upper three of word 127, for example: its low byte comes from
  // the slot and the rest stays.
  uint8_t progress[sizeof switchProgress];
  ProgressToBytes(progress);
  std::memcpy(progress, s + kSlotSwitchProgress, kSwitchProgressSaved);
  std::memcpy(progress + 512, s + kSlotSceneProgress, kSceneProgressSaved);
  for (int i = 0; i < kSwitchProgressWords; ++i) switchProgress[i] = Read32(progress + 4 * i);
  std::memcpy(vehicleRoster, s + kSlotRoster, 16);
  std::memcpy(vehicleRosterIndex, s + kSlotRosterIndex, 16);
  // Set last, after all values are in place, and on no failing path.
  gameInProgress = 1;
  return 1;
}

// The pointer leads into the slot image itself, so the text changes with the slot. RaceSaveScreen
// relies on this to show a name while it is being typed.
const char* SlotLabel(int32_t n) {
  if (n < 0 || n >= kSaveSlotCount) return "";
  if (slotDamage[n]) return "DAMAGED SAVE";
  const char* name = reinterpret_cast<const char*>(saveSlots[n].bytes + kSlotName);
  return std::memchr(name, 0, 16) ? name : "DAMAGED SAVE";
}

// ---- The PC slot page ----

int32_t SaveLoadPage(int32_t mode) {
  Hotspot rows[kSaveSlotCount];
  for (int i = 0; i < kSaveSlotCount; ++i) rows[i] = {95, static_cast<int16_t>(96 + 44 * i), 450, 36, i, 0};
  menuZoom = 0;
  std::memset(textEntryBuffer, 0, sizeof textEntryBuffer);
  bool naming = false;
  char setAside[16] = {};
  // The page ends in one of two ways: 2 after a successful load, 1 from the back button. A slot
  // that LoadFromSlot refuses leaves the page open.
  for (;;) {
    BlitWorkSpaceImageBackbuffer();
    AnimateButton(&backButton, 0);
    ClampMouse();
    // Set anew on each pass; -1 means that the mouse is on no slot, and then no row is drawn
    // bright.
    int32_t row = -1;
    if (!naming) {
      row = PollHotspots(rows, -1, kSaveSlotCount);
      if (mouseLeftClick && row != -1) {
        WaitLeftButtonUp();
        if (mode == 0) {
          if (LoadFromSlot(row)) {
            ExFlushKeys();
            return 2;
          }
        } else {
          std::memcpy(setAside, saveSlots[row].bytes + kSlotName, 16);
          std::memset(textEntryBuffer, 0, sizeof textEntryBuffer);
          ExFlushKeys();
          naming = true;
        }
      }
    }
    for (int i = 0; i < kSaveSlotCount; ++i) {
      const int32_t c = i == row ? 255 : 100;
      DrawMenuText(-1, 101 + 42 * i, SlotLabel(i), 0, 0, c, c, c);
    }
    if (mouseLeftClick && MouseInRect(14, 368, 72, 72)) {
      RunButtonToEnd(&backButton);
      return 1;
    }
    PresentFrontEndPage();
  }
}

// Needs recordsBeforeLoad filled before the load. Loaded times of 100, 200, 300 merged with old
// ones of 90, 150, 400 give 90, 100, 150: 90 goes in front, 150 then beats the 200 in third place,
// and 400 is dropped.
void MergeRecordsAfterLoad() {
  TrackRecord old[kTrackCount];
  std::memcpy(old, recordsBeforeLoad, sizeof old);
  for (int t = 0; t < kTrackCount; ++t) {
    TrackRecord& loaded = trackRecords[t];
    const TrackRecord& before = old[t];
    for (int o = 0; o < 3; ++o) {
      const RecordEntry& e = before.races[o];
      bool same = false;
      // The whole entry is compared, so an equal time with another tag or other initials counts as
      // a different result. Without this test, times present in both tables would be listed twice.
      for (const RecordEntry& l : loaded.races) same = same || std::memcmp(&e, &l, sizeof e) == 0;
      // An entry the loaded table holds already is skipped; the later old entries still count.
      if (same) continue;
      // On a tie the old entry goes ahead of the loaded one. The splits belong to the fastest
      // race, so they move with first place and stay put in the other two cases.
      if (e.time <= loaded.races[0].time) {
        loaded.races[2] = loaded.races[1];
        loaded.races[1] = loaded.races[0];
        loaded.races[0] = e;
        std::memcpy(loaded.splits, before.splits, sizeof loaded.splits);
      } else if (e.time <= loaded.races[1].time) {
        loaded.races[2] = loaded.races[1];
        loaded.races[1] = e;
      } else if (e.time <= loaded.races[2].time) {
        loaded.races[2] = e;
      }
    }
    if (before.bestLap.time <= loaded.bestLap.time) loaded.bestLap = before.bestLap;
  }
}

int32_t RunLoadPage() {
  std::memcpy(recordsBeforeLoad, trackRecords, sizeof recordsBeforeLoad);
  const int32_t result = SaveLoadPage(0);
  // Merged after a real load only; leaving by the back button has not changed the live times.
  if (result == 2) MergeRecordsAfterLoad();
  return result;
}

int32_t RunSavePage() { return SaveLoadPage(1); }

// ---- Menu displays ----

MenuDisplay* MenuDisplays() {
  // Allocated on the first call and kept, so each later call returns the same pair and pointers
  // such as menuDisplay stay valid.
  static MenuDisplay* records = static_cast<MenuDisplay*>(PacketArenaAllocPermanent(2 * sizeof(MenuDisplay)));
  return records;
}

namespace {
// The first offset equals the 640 * 480 * 2 bytes that PackOptionBlock allows for its block. The
// second lies 128,000 bytes further on, so kMenuPacketAreaSize must not exceed that or the two
// areas would overlap.
constexpr size_t kPacketAreaOffset[2] = {614400, 742400};

uint8_t* PacketArea(int n) {
  uint8_t* inScratch = menuScratch[0] ? menuScratch[0] + kPacketAreaOffset[n] : nullptr;
  // The full area has to lie inside the packet arena, not just its start; otherwise a permanent
  // block is allocated once per record and reused.
  if (inScratch && InPacketArena(inScratch, kMenuPacketAreaSize)) return inScratch;
  // Without the work surface (tests of the screens alone): blocks of their own, kept for good.
  static uint8_t* own[2] = {nullptr, nullptr};
  if (!own[n]) own[n] = static_cast<uint8_t*>(PacketArenaAllocPermanent(kMenuPacketAreaSize));
  return own[n];
}
}  // namespace

void SetMenuEnvDefaults(MenuDisplay* record) {
  if (!record) return;
  record->draw.dither = 1;
  record->draw.drawOnDisplay = 1;
  record->draw.clear = 1;
  record->draw.clearRed = record->draw.clearGreen = record->draw.clearBlue = 0;
  record->display.screenX = static_cast<int16_t>(screenOffsetX);
  record->display.screenY = static_cast<int16_t>(screenOffsetY);
  record->display.screenWidth = 256;
  record->display.screenHeight = 256;
}

MenuDisplay* SetUpMenuDisplays() {
  // Safe to repeat: the records are the same ones each time, and menuDisplay is moved only if it
  // points at neither.
  MenuDisplay* d = MenuDisplays();
  for (int n = 0; n < 2; ++n) {
    d[n].packetArea = PacketArea(n);
    ClearDepthSortTableForward(d[n].orderingTable, kMenuOrderingEntries);
  }
  // The pairs are crossed: record 0 draws at y 0 and shows y 256, record 1 the reverse. A picture
  // is thus built in the half that is not on view. SetMenuEnvDefaults follows so that its values
  // are the ones that stand.
  DefaultDrawEnv(&d[0].draw, 0, 0, 320, 256);
  DefaultDisplayEnv(&d[0].display, 0, 256, 320, 256);
  DefaultDrawEnv(&d[1].draw, 0, 256, 320, 256);
  DefaultDisplayEnv(&d[1].display, 0, 0, 320, 256);
  SetMenuEnvDefaults(&d[0]);
  SetMenuEnvDefaults(&d[1]);
  if (menuDisplay != &d[0] && menuDisplay != &d[1]) menuDisplay = &d[0];
  ResetMenuPacketCursor();
  return d;
}

void InitMenuDisplay() {
  MenuDisplay* d = SetUpMenuDisplays();
  FrameSync(0);
  // The screen is off while both draw areas are cleared, so leftovers in video memory are not
  // seen. It comes on again after the next frame sync.
  SetDisplayEnabled(0);
  d[0].draw.clear = d[1].draw.clear = 1;
  ApplyDrawEnv(&d[1].draw);
  ApplyDrawEnv(&d[0].draw);
  ApplyDisplayEnv(&d[0].display);
  FrameSync(0);
  SetDisplayEnabled(1);
  // Switched off so that the environments PresentMenuDisplay applies each frame do not clear the
  // area again.
  d[0].draw.clear = d[1].draw.clear = 0;
}

// ---- The keyed option block ----

const OptionKey optionKeys[kOptionKeyCount + 1] = {{"scx", 4, &screenOffsetX},
                                                   {"scy", 4, &screenOffsetY},
                                                   {"fxv", 4, &effectsVolume},
                                                   {"msv", 4, &musicVolume},
                                                   {"cdm", 4, &musicOrder},
                                                   {"lng", 4, &language},
                                                   {"blp", 960, trackRecords},
                                                   {"hin", 4, &recordsExtra},
                                                   {"cl1", 12, &axisSetups[0]},
                                                   {"cl2", 12, &axisSetups[1]},
                                                   {"cl3", 12, &axisSetups[2]},
                                                   {"cl4", 12, &axisSetups[3]},
                                                   {"tr1", 512, switchProgress},
                                                   {"tr2", 568, switchProgress + 128},
                                                   {"po1", 16, vehicleRoster},
                                                   {"po2", 16, vehicleRosterIndex},
                                                   {"", 0, nullptr}};

// Returns the bytes written, or 0 when `capacity` is too small, in which case `out` may already
// hold the first keys. The sixteen keys make 16 * 8 + 2,148 bytes of values + 4 for the end word =
// 2,280.
size_t WriteOptionBlock(uint8_t* out, size_t capacity) {
  size_t at = 0;
  for (const OptionKey& k : optionKeys) {
    // The table's last entry has an empty key and stops the loop.
    if (!k.key[0]) break;
    // The extra 4 keeps room for the end word. `at` cannot pass `capacity` because of this test,
    // so the unsigned subtraction does not wrap.
    if (capacity - at < 8 + k.size + 4) return 0;
    std::memcpy(out + at, k.key, 4);
    Write32(out + at + 4, k.size);
    // A raw copy of the live memory, at full length: unlike a slot, it includes the last three
    // bytes of both progress fields and all of recordsExtra.
    std::memcpy(out + at + 8, k.value, k.size);
    at += 8 + k.size;
  }
  if (capacity - at < 4) return 0;
  Write32(out + at, 0);
  return at + 4;
}

size_t PackOptionBlock() {
  // The size is taken before the screen runs, so the result says nothing about whether the player
  // saved.
  const size_t size = WriteOptionBlock(reinterpret_cast<uint8_t*>(MenuScratchPicture()), 640 * 480 * 2);
  RaceSaveScreen(1);
  return size;
}

// ---- The slot screen ----

const char* saveScreenMessage = "";

namespace {
LanguageTexts kSelectHint = {
    "PLEASE SELECT A SLOT / ESC TO EXIT", "ShLhCTIONNER PARTIE",     "BITTE WfHLEN SIE EINEN SPIELSTAND",
    "SELECCIONAR JUEGO GUARDADO",         "SELEZIONA GIOCO SALVATO", "SELECCIONE JOGO GRAVADO"};
LanguageTexts kConfirmHint = {
    "PRESS ENTER TO CONFIRM",     "APPUYER SUR ENTRhE POUR CONFIRMER", "EINGABETASTE ZUM BESTfTIGEN DRyCKEN",
    "PULSA INTRO PARA CONFIRMAR", "PREMI INVIO PER CONFERMARE",        "PRIMA ENTER PARA CONFIRMAR"};

// A language outside the valid range falls back to the first text, so the array is not read out of
// bounds.
const char* InLanguage(LanguageTexts& texts) { return texts[language >= 0 && language < languageCount ? language : 0]; }

// True on the pass where a key goes down; a key held over several passes counts once.
bool Edge(int32_t now, int32_t before) { return now && !before; }

char* SlotName(int32_t n) { return reinterpret_cast<char*>(saveSlots[n].bytes + kSlotName); }

// The slot's name from the text entry: at most 15 characters and always its end.
void NameFromEntry(int32_t n) {
  char name[16] = {};
  std::memcpy(name, textEntryBuffer, 15);
  std::memcpy(SlotName(n), name, 16);
}

// Has to run before anything is drawn for a frame: it picks the other record and empties its
// table, and PresentMenuDisplay later draws that same table.
void SwapMenuDisplay() {
  MenuDisplay* d = MenuDisplays();
  menuDisplay = menuDisplay == &d[0] ? &d[1] : &d[0];
  ClearDepthSortTableForward(menuDisplay->orderingTable, kMenuOrderingEntries);
  ResetMenuPacketCursor();
}

void PresentMenuDisplay(const uint16_t* background) {
  FrameSync(0);
  // Copied every frame, so a changed screen offset takes effect without setting up the displays
  // again.
  menuDisplay->display.screenX = static_cast<int16_t>(screenOffsetX);
  menuDisplay->display.screenY = static_cast<int16_t>(screenOffsetY);
  ApplyDrawEnv(&menuDisplay->draw);
  ApplyDisplayEnv(&menuDisplay->display);
  // Uploaded before the table is drawn, so that text and panels end up on top of it.
  if (background) {
    const int16_t rect[4] = {0, 0, 320, 256};
    UploadImage(rect, background);
  }
  DrawDepthSortTable(&menuDisplay->orderingTable[0]);
  PresentIfPending();
}

void DrawSlotRows(int32_t row) {
  for (int32_t& t : menuItemTimers)
    if (t > 0) --t;
  const bool hardware = activeRenderer != RENDERER_SOFTWARE;
  for (int i = 0; i < kSaveSlotCount; ++i) {
    int32_t level = 0, style = -1;
    if (i == row) {
      // With a hardware renderer the chosen row pulses around 130 with the frame count and the
      // others stay at 100. In software the levels are a steady 128 and 0.
      level = hardware ? 130 + FixedSin(menuFrameCount * 128) / 256 : 128;
      style = 2;
    } else if (hardware) {
      level = 100;
    }
    DrawMenuItemPanel(2, 36 + 22 * i, SlotLabel(i), level, level, level, style, 3);
  }
}

void DrawTitle(const char* title) {
  const int16_t rect[4] = {0, 0, 320, 256};
  UploadImage(rect, MenuScratchPicture());
  char text[16];
  std::snprintf(text, sizeof text, "%s 0", title);
  DrawMenuText(10, 10, text, 24, 24, 255, 255, 255);
}
}  // namespace

// Runs in three states: choosing a slot (both flags false), typing a name (`naming`), and
// confirming (both true). Loading skips the typing. A save returns to choosing whether or not it
// worked, so in mode 1 the screen is left with the back key and the result is 0.
int32_t RaceSaveScreen(int32_t mode) {
  // Shared with other drawing code, so it is put back to 0 at the end; any new way out of the loop
  // must do that too.
  useDisplayScale = 1;
  menuPanelWidth = 220;
  menuZoom = 0;
  std::memset(textEntryBuffer, 0, sizeof textEntryBuffer);
  textEntryCursor = 0;
  saveScreenMessage = "";
  ShowMenuPicture(ConsoleRect{512, 0, 320, 256}, saveScreenPicture, sizeof saveScreenPicture);
  UploadMenuFonts();
  pictureChanged = 1;
  int32_t row = 0, loaded = 0;
  bool naming = false, confirming = false, done = false;
  char setAside[16] = {};
  while (!done) {
    menuFrameCount += 1;
    for (int p = 0; p < 2; ++p)
      ParseMenuPad(reinterpret_cast<const uint8_t*>(&padBuffers[p]), &menuPads[p], &axisSetups[2 + p]);
    const uint32_t pad = menuPads[0].pressed | menuPads[1].pressed;
    const FixedKeyState& k = fixedKeys;
    const bool up = (pad & 0x1000) || Edge(k.up, k.previousUp);
    const bool down = (pad & 0x4000) || Edge(k.down, k.previousDown);
    const bool back = (pad & 0x0800) || Edge(k.escape, k.previousEscape);
    const bool choose = (pad & 0x0010) || Edge(k.enter, k.previousEnter);
    if (!naming && !confirming) {
      if (up || down) saveScreenMessage = "";
      // The row stops at the first and last slot and does not wrap round.
      if (up && row > 0) --row;
      if (down && row < kSaveSlotCount - 1) ++row;
      if (back) done = true;
      // Back wins when both are pressed in the same pass.
      if (choose && !done) {
        saveScreenMessage = "";
        if (mode == 0) {
          // Only a used slot that passed its checks can be chosen.
          if (slotDamage[row]) {
            saveScreenMessage = "THIS SAVE IS DAMAGED AND CANNOT BE LOADED";
          } else if (Read32(saveSlots[row].bytes + kSlotInUse) == 1) {
            ExFlushKeys();
            // Both flags at once lead straight to the confirm step, since loading needs no name.
            naming = confirming = true;
          }
        } else {
          // The typed text is written into the slot itself, so the old name is kept here for every
          // way of giving up.
          std::memcpy(setAside, SlotName(row), 16);
          std::memset(textEntryBuffer, 0, sizeof textEntryBuffer);
          textEntryCursor = 0;
          // Drops waiting keys so that the Enter which chose the slot is not taken by the text
          // entry as well.
          ExFlushKeys();
          naming = true;
        }
      }
    } else if (confirming) {
      if (back) {
        if (mode == 1) {
          std::memcpy(SlotName(row), setAside, 16);
          std::memset(textEntryBuffer, 0, sizeof textEntryBuffer);
          textEntryCursor = 0;
        }
        naming = confirming = false;
      } else if (choose) {
        if (mode == 0) {
          loaded = LoadFromSlot(row);
          done = loaded != 0;
          if (!loaded) saveScreenMessage = "THIS SAVE CANNOT BE LOADED";
        } else if (!SaveIntoSlot(row, nullptr)) {
          // Tells the two failures apart: a reason is still set when SaveIntoSlot stopped at the
          // unreadable file, and none is set when the write itself failed.
          if (SaveFileProblem()) {
            // Refused before anything was kept: the slot shows its old name again.
            std::memcpy(SlotName(row), setAside, 16);
            saveScreenMessage = "SAVE FAILED: THE SAVE FILE CANNOT BE READ";
          } else {
            // The slot keeps its new contents in memory; the player is told the file was not written.
            saveScreenMessage = "SAVE FAILED: THE FILE COULD NOT BE WRITTEN";
          }
        }
        naming = confirming = false;
      }
    }
    SwapMenuDisplay();
    if (mode == 1 && naming && !confirming) {
      // Text is read after the key handling above, so an Enter that ends the name is not also
      // taken as the confirmation in this pass, nor an Escape as leaving the screen.
      const int32_t r = EditTextKey();
      if (r == 2) {
        NameFromEntry(row);
        confirming = true;
      } else if (r == 3) {
        std::memcpy(SlotName(row), setAside, 16);
        naming = false;
      } else {
        // Copied on every pass, so DrawSlotRows shows the name as it grows.
        NameFromEntry(row);
      }
    }
    const char* hint = "";
    if (confirming)
      hint = InLanguage(kConfirmHint);
    else if (!naming)
      hint = saveScreenMessage[0] ? saveScreenMessage : InLanguage(kSelectHint);
    PrintFontText(1, -1, 220, hint, 128, 128, 128, 5);
    PrintFontText(1, -1, 20, mode == 1 ? "SAVE GAME" : "LOAD GAME", 128, 128, 128, 5);
    DrawSlotRows(row);
    RunScriptedSlotScreen(mode, row, naming, confirming);
    PresentMenuDisplay(MenuScratchPicture());
  }
  useDisplayScale = 0;
  return loaded;
}

void RunRaceSaveScreen() {
  InitMenuDisplay();
  // The whole save screen runs inside this call. The pads are registered and the displays set up
  // again after the player has left it.
  PackOptionBlock();
  RegisterPadBuffers(&padBuffers[0], 34, &padBuffers[1], 34);
  StartPadReading();
  InitMenuDisplay();
  menuExitCode = 0;
}

void DrawSaveTitle() { DrawTitle("SAVE GAME"); }
void DrawLoadTitle() { DrawTitle("LOAD GAME"); }

void ResetSaveSlotsState() {
  std::memset(saveSlots, 0, sizeof saveSlots);
  for (const char*& d : slotDamage) d = nullptr;
  std::memset(recordsBeforeLoad, 0, sizeof recordsBeforeLoad);
  saveScreenMessage = "";
  // Clearing the reason also lifts the refusal to write; the file is not looked at here.
  unreadableFile.clear();
}
