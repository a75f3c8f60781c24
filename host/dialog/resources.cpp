/*
 * Looks up dialog templates, strings and icons in the program's resource tables and converts
 * dialog units to pixels. Until HostUseResources hands the tables over, every lookup finds
 * nothing. Templates and icons are searched in the tables themselves, while strings go through a
 * map from id to text that is rebuilt at each hand-over. Both keep pointers into the caller's
 * tables, not copies.
 */
#include "host/dialog/resources.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {
// Function-local, so that an application object built before this file's statics can already
// hand its resources over.
const HostResources*& Current() {
  static const HostResources* current = nullptr;
  return current;
}
std::map<UINT, const char*>& Strings() {
  static std::map<UINT, const char*> strings;
  return strings;
}

constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
}  // namespace

void HostUseResources(const HostResources* resources) {
  Current() = resources;
  Strings().clear();
  if (!resources) return;
  // emplace keeps the first entry when an id occurs twice.
  for (const StringResource& s : resources->strings) Strings().emplace(s.id, s.text);
}

const DialogTemplate* HostFindDialogTemplate(UINT id) {
  const HostResources* current = Current();
  if (!current) return nullptr;
  for (const DialogTemplate& t : current->dialogs)
    if (t.id == id) return &t;
  return nullptr;
}

bool HostFindString(UINT id, std::string* text) {
  auto it = Strings().find(id);
  // An entry with a null text counts as missing.
  if (it == Strings().end() || !it->second) return false;
  if (text) *text = it->second;
  return true;
}

const IconResource* HostFindIcon(UINT id) {
  const HostResources* current = Current();
  if (!current) return nullptr;
  for (const IconResource& icon : current->icons)
    if (icon.id == id) return &icon;
  return nullptr;
}

int LoadStringA(HINSTANCE, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  std::string text;
  if (!HostFindString(id, &text)) return 0;
  // One byte is kept for the terminator: 10 characters into a buffer of 8 give n = 7.
  int n = static_cast<int>(std::min<size_t>(text.size(), static_cast<size_t>(size - 1)));
  std::memcpy(buffer, text.data(), static_cast<size_t>(n));
  buffer[n] = 0;
  return n;
}

// Rounded as the dialog manager rounds: units x base / 4 horizontally, units x base / 8 vertically.
int HostDialogUnitsToPixelsX(int units) { return (units * kBaseUnitX + 2) / 4; }
// Half the divisor is added to round to nearest: 4 units give (52 + 4) / 8 = 7.
int HostDialogUnitsToPixelsY(int units) { return (units * kBaseUnitY + 4) / 8; }
