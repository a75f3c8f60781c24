/*
 * Holds the level's table storage and reads or writes single words of the switch table behind one
 * bounds check.
 */
#include "game/world/level_tables.h"

LevelTables levelTables;
ModelRecord modelTable[kModelTableSize];
ModelRecord* modelTableEnd = modelTable;
int32_t trackModelCount = 0;

namespace {
const LevelTable& Switches() { return levelTables.switchTable; }
}  // namespace

// The count starts at zero, so every entry is refused until the table is filled.
bool HasLevelSwitch(int32_t entry) { return entry >= 0 && entry < Switches().count; }

uint32_t LevelSwitch(int32_t entry) { return HasLevelSwitch(entry) ? ReadTrackRecord<uint32_t>(Switches(), entry) : 0; }

void SetLevelSwitch(int32_t entry, uint32_t value) {
  if (HasLevelSwitch(entry)) WriteTrackRecord<uint32_t>(Switches(), entry, value);
}
