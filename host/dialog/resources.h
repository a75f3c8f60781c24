// A program's resources: dialog templates, the string table and icons, compiled into the program
// as tables and handed to the host once at start-up (HostUseResources).
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "host/win/types.h"

// The kinds of control a dialog template places.
enum class HostControlKind { DefPushButton, PushButton, GroupBox, StaticLeft, StaticCentre, StaticRight };

// One control of a template: id, kind, and its place in dialog units.
struct DialogControlTemplate {
  int id;
  HostControlKind kind;
  int x, y, cx, cy;
  bool tabStop;
};

// A dialog template: size in dialog units, font, window styles and the controls in tab order.
// Every control's text starts empty.
struct DialogTemplate {
  UINT id;
  int cx, cy;
  const char* fontName;
  int fontPoints;
  DWORD style;
  DWORD exStyle;
  std::span<const DialogControlTemplate> controls;
};

struct StringResource {
  UINT id;
  const char* text;
};

// An icon picture: `width` x `height` pixels, 0xAARRGGBB, rows top to bottom.
struct IconResource {
  UINT id;
  int width, height;
  std::span<const uint32_t> pixels;
};

struct HostResources {
  std::span<const DialogTemplate> dialogs;
  std::span<const StringResource> strings;
  std::span<const IconResource> icons;
};

// Makes `resources` the program's resources (they must outlive their use).
void HostUseResources(const HostResources* resources);
const DialogTemplate* HostFindDialogTemplate(UINT id);
// The text of string `id`; false when the table has none.
bool HostFindString(UINT id, std::string* text);
const IconResource* HostFindIcon(UINT id);
// An icon handle stands for its resource record.
inline const IconResource* HostIconOf(HICON icon) { return static_cast<const IconResource*>(icon); }

// Copies string `id` into `buffer` (cut to `size` - 1 characters and terminated); returns the
// number of characters copied, 0 when there is no such string.
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

// Dialog units to pixels for the template's font (8-point text: 6 x 13 pixel base units).
int HostDialogUnitsToPixelsX(int units);
int HostDialogUnitsToPixelsY(int units);
