/*
 * Builds the tables the Settings program hands to its host: one dialog, the strings and an icon
 * drawn in code. The dialog and the captions are constants; the names of binding codes and the
 * icon's pixels are worked out once by BuildTables, on the first call of SettingsResources. The
 * string entries for those names point into the Tables object itself, which is therefore kept for
 * the life of the program. The code ranges used for joystick names must stay equal to those
 * PollInputCode hands out, or a code would get another input's name.
 */
#include "settings/resources.h"

#include <array>
#include <string>
#include <vector>

#include "host/keys/scan_codes.h"
#include "host/win/types.h"

namespace {
// The two button columns share seven rows, 17 apart from y 31 to 133, and the text beside each
// button sits 2 lower. On the left a button spans x 17 to 87 and its text starts at 90; on the
// right the text ends at 229 (164 + 65) and the button starts at 232. The ids do not rise down the
// rows: 1010 and 1011 come before 1008, so a row cannot be worked out from an id.
constexpr DialogControlTemplate kBindingsControls[] = {
    {1, HostControlKind::DefPushButton, 363, 7, 50, 14, true},
    {2, HostControlKind::PushButton, 363, 25, 50, 14, true},
    {1043, HostControlKind::GroupBox, 7, 7, 305, 177, false},
    {1045, HostControlKind::StaticCentre, 10, 15, 300, 8, false},
    {1042, HostControlKind::PushButton, 17, 31, 70, 14, true},
    {1007, HostControlKind::PushButton, 17, 48, 70, 14, true},
    {1010, HostControlKind::PushButton, 17, 65, 70, 14, true},
    {1011, HostControlKind::PushButton, 17, 82, 70, 14, true},
    {1008, HostControlKind::PushButton, 17, 99, 70, 14, true},
    {1009, HostControlKind::PushButton, 17, 116, 70, 14, true},
    {1012, HostControlKind::PushButton, 17, 133, 70, 14, true},
    {1014, HostControlKind::PushButton, 232, 31, 70, 14, true},
    {1015, HostControlKind::PushButton, 232, 48, 70, 14, true},
    {1018, HostControlKind::PushButton, 232, 65, 70, 14, true},
    {1019, HostControlKind::PushButton, 232, 82, 70, 14, true},
    {1016, HostControlKind::PushButton, 232, 99, 70, 14, true},
    {1017, HostControlKind::PushButton, 232, 116, 70, 14, true},
    {1013, HostControlKind::PushButton, 232, 133, 70, 14, true},
    {1022, HostControlKind::StaticLeft, 90, 33, 65, 8, false},
    {1023, HostControlKind::StaticLeft, 90, 50, 65, 8, false},
    {1024, HostControlKind::StaticLeft, 90, 67, 65, 8, false},
    {1025, HostControlKind::StaticLeft, 90, 84, 65, 8, false},
    {1026, HostControlKind::StaticLeft, 90, 101, 65, 8, false},
    {1027, HostControlKind::StaticLeft, 90, 118, 65, 8, false},
    {1028, HostControlKind::StaticLeft, 90, 135, 65, 8, false},
    {1030, HostControlKind::StaticRight, 164, 33, 65, 8, false},
    {1031, HostControlKind::StaticRight, 164, 50, 65, 8, false},
    {1034, HostControlKind::StaticRight, 164, 67, 65, 8, false},
    {1035, HostControlKind::StaticRight, 164, 84, 65, 8, false},
    {1032, HostControlKind::StaticRight, 164, 101, 65, 8, false},
    {1033, HostControlKind::StaticRight, 164, 118, 65, 8, false},
    {1029, HostControlKind::StaticRight, 164, 135, 65, 8, false},
    {1038, HostControlKind::PushButton, 329, 102, 77, 14, true},
    {1044, HostControlKind::StaticLeft, 325, 150, 87, 50, false},
};

constexpr DialogTemplate kDialogs[] = {
    {kBindingsDialogTemplate, 420, 191, "MS Sans Serif", 8, WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | 0x80u,
     WS_EX_APPWINDOW, kBindingsControls},
};

// Window titles 1-4 and the captions: each caption's four languages under consecutive numbers.
constexpr StringResource kCaptions[] = {
    {1, "Dunex Settings"},
    {2, "Dunex - Reglages"},
    {3, "Dunex Einstellungen"},
    {4, "Dunex Impostazioni"},
    {5, "Click on the control you want to set, then hit a key, move your joystick or press a joystick button."},
    {6, "Cliquez sur la commande a regler, puis appuyez sur une touche, bougez le joystick ou appuyez sur un "
        "bouton du joystick."},
    {7, "Klicken Sie auf die Steuerung, die Sie einstellen wollen, dann druecken Sie eine Taste, bewegen den "
        "Joystick oder druecken einen Joystick-Knopf."},
    {8, "Fate clic sul comando da impostare, poi premete un tasto, muovete il joystick o premete un pulsante "
        "del joystick."},
    {9, "OK"},
    {10, "OK"},
    {11, "OK"},
    {12, "OK"},
    {13, "Cancel"},
    {14, "Annuler"},
    {15, "Abbrechen"},
    {16, "Annulla"},
    {17, "Controls"},
    {18, "Commandes"},
    {19, "Steuerung"},
    {20, "Comandi"},
    {25, "Language"},
    {26, "Langue"},
    {27, "Sprache"},
    {28, "Lingua"},
    {29, "Default Keys"},
    {30, "Touches par defaut"},
    {31, "Standardtasten"},
    {32, "Tasti predefiniti"},
    {41, "Left"},
    {42, "Gauche"},
    {43, "Links"},
    {44, "Sinistra"},
    {45, "Right"},
    {46, "Droite"},
    {47, "Rechts"},
    {48, "Destra"},
    {49, "Forward"},
    {50, "Avant"},
    {51, "Vorwaerts"},
    {52, "Avanti"},
    {53, "Reverse"},
    {54, "Arriere"},
    {55, "Rueckwaerts"},
    {56, "Indietro"},
    {57, "Up"},
    {58, "Haut"},
    {59, "Hoch"},
    {60, "Su"},
    {61, "Down"},
    {62, "Bas"},
    {63, "Runter"},
    {64, "Giu"},
    {65, "Clear"},
    {66, "Effacer"},
    {67, "Loeschen"},
    {68, "Cancella"},
    {69, "Clear"},
    {70, "Effacer"},
    {71, "Loeschen"},
    {72, "Cancella"},
    {73, "Left"},
    {74, "Gauche"},
    {75, "Links"},
    {76, "Sinistra"},
    {77, "Right"},
    {78, "Droite"},
    {79, "Rechts"},
    {80, "Destra"},
    {81, "Forward"},
    {82, "Avant"},
    {83, "Vorwaerts"},
    {84, "Avanti"},
    {85, "Reverse"},
    {86, "Arriere"},
    {87, "Rueckwaerts"},
    {88, "Indietro"},
    {89, "Player 1                                             Player 2"},
    {90, "Joueur 1                                             Joueur 2"},
    {91, "Spieler 1                                            Spieler 2"},
    {92, "Giocatore 1                                          Giocatore 2"},
    {93, "Menu Controls"},
    {94, "Commandes du menu"},
    {95, "Menuesteuerung"},
    {96, "Comandi del menu"},
    {135, "Up"},
    {136, "Haut"},
    {137, "Hoch"},
    {138, "Su"},
    {139, "Down"},
    {140, "Bas"},
    {141, "Runter"},
    {142, "Giu"},
};

// The 31 in MakeIcon is this size less one, and the radii there are fixed too, so a new size needs
// all of them changed.
constexpr int kIconSize = 32;

// The icon: a wheel on a dark tile.
std::array<uint32_t, kIconSize * kIconSize> MakeIcon() {
  std::array<uint32_t, kIconSize * kIconSize> pixels{};
  for (int y = 0; y < kIconSize; ++y)
    for (int x = 0; x < kIconSize; ++x) {
      // Offsets are in half pixels from the centre, which lies between pixels 15 and 16, so dx
      // runs over the odd numbers from -31 to 31. The radii are doubled likewise: 28 and 20 give a
      // ring from 14 down to 10 pixels. At x 2, y 15 the offsets are -27 and -1 and r2 is 730,
      // between 400 and 784, so the pixel belongs to the tyre.
      int dx = 2 * x - 31, dy = 2 * y - 31, r2 = dx * dx + dy * dy;
      // Later tests paint over earlier ones, so the hub comes last to cover the crossing of the
      // spokes. dx * dx < 9 holds just for -1 and 1, which makes a spoke two pixels wide.
      uint32_t colour = 0xFF202830u;
      if (r2 <= 28 * 28 && r2 >= 20 * 20) colour = 0xFFE0A020u;           // tyre
      if (r2 < 20 * 20 && (dx * dx < 9 || dy * dy < 9)) colour = 0xFFC0C0C0u;  // spokes
      if (r2 <= 6 * 6) colour = 0xFFE0E0E0u;                               // hub
      pixels[static_cast<size_t>(y * kIconSize + x)] = colour;
    }
  return pixels;
}

// Owns what is built at run time. Entries in strings refer to characters held by texts, so texts
// must not change once strings is filled, and a copy of this struct would still refer to the
// original's texts.
struct Tables {
  std::vector<std::string> texts;
  std::vector<StringResource> strings;
  std::array<uint32_t, kIconSize * kIconSize> iconPixels;
  std::vector<IconResource> icons;
  HostResources resources;
};

// The names of binding codes: the keys' names from the shared scan-code table, and the
// joysticks' buttons and axes.
Tables* BuildTables() {
  auto* t = new Tables;
  std::vector<std::pair<UINT, std::string>> names;
  // A code without a name gets no string. Code 0 is left out; it is what a refused key leaves in
  // capturedCode.
  for (int code = 1; code < 256; ++code)
    if (const char* name = ScanCodeName(static_cast<uint8_t>(code))) names.emplace_back(10000 + code, name);
  // The order follows the axis codes of PollJoystick: base + 0 and + 1 for X, + 2 and + 3 for Y.
  // PollJoystick yields no code for the third pair.
  const char* axisNames[6] = {"Axis 1 Lo", "Axis 1 Hi", "Axis 2 Lo", "Axis 2 Hi", "Axis 3 Lo", "Axis 3 Hi"};
  // Joystick 1 takes 256 to 287 for buttons and 320 to 325 for axes, and joystick 2 starts right
  // after at 326. Its third button is 326 + 2 = 328, so string 10328 reads Joy 2 Butt 3.
  const int buttonBases[2] = {256, 326}, axisBases[2] = {320, 390};
  for (int j = 0; j < 2; ++j) {
    std::string joystick = "Joy " + std::to_string(j + 1) + " ";
    for (int b = 0; b < 32; ++b)
      names.emplace_back(10000 + buttonBases[j] + b, joystick + "Butt " + std::to_string(b + 1));
    for (int a = 0; a < 6; ++a) names.emplace_back(10000 + axisBases[j] + a, joystick + axisNames[a]);
  }
  t->texts.reserve(names.size());
  for (auto& [id, text] : names) t->texts.push_back(text);
  for (const StringResource& s : kCaptions) t->strings.push_back(s);
  // The pointers are taken only now that texts is complete. If texts grew past its reserved size
  // later, its strings would move and these pointers would dangle.
  for (size_t i = 0; i < names.size(); ++i) t->strings.push_back(StringResource{names[i].first, t->texts[i].c_str()});
  t->iconPixels = MakeIcon();
  t->icons.push_back(IconResource{kSettingsIcon, kIconSize, kIconSize, t->iconPixels});
  t->resources = HostResources{kDialogs, t->strings, t->icons};
  return t;
}
}  // namespace

const HostResources* SettingsResources() {
  // Built on first use because the constructor of the global theApp calls this before main. A
  // table constructed at namespace scope might not be ready by then, as the order between source
  // files is not fixed.
  static const Tables* tables = BuildTables();
  return &tables->resources;
}
