// The keyboard's scan codes (set 1, extended keys with 0x80 added: the index of a key's byte in the
// 256-byte keyboard state) and the names of the keys. One table serves every program: the game's
// input mapping reads keys by these codes, and `Settings` shows these names for the keys it binds.
#pragma once
#include <cstdint>

// Scan codes that programs name in their code.
constexpr uint8_t kScanEscape = 1;
constexpr uint8_t kScanMinus = 12;
constexpr uint8_t kScanEquals = 13;
constexpr uint8_t kScanBackSpace = 14;
constexpr uint8_t kScanTab = 15;
constexpr uint8_t kScanEnter = 28;
constexpr uint8_t kScanCtrl = 29;
constexpr uint8_t kScanLeftShift = 42;
constexpr uint8_t kScanRightShift = 54;
constexpr uint8_t kScanAlt = 56;
constexpr uint8_t kScanSpace = 57;
constexpr uint8_t kScanCapsLock = 58;
constexpr uint8_t kScanF1 = 59;
constexpr uint8_t kScanF2 = 60;
constexpr uint8_t kScanF5 = 63;
constexpr uint8_t kScanF6 = 64;
constexpr uint8_t kScanF8 = 66;
constexpr uint8_t kScanF9 = 67;
constexpr uint8_t kScanF10 = 68;
constexpr uint8_t kScanNumLock = 69;
constexpr uint8_t kScanScrollLock = 70;
constexpr uint8_t kScanF11 = 87;
constexpr uint8_t kScanF12 = 88;
constexpr uint8_t kScanF13 = 100;
constexpr uint8_t kScanF14 = 101;
constexpr uint8_t kScanF15 = 102;
constexpr uint8_t kScanKana = 112;
constexpr uint8_t kScanStop = 149;
constexpr uint8_t kScanPadEnter = 156;
constexpr uint8_t kScanRightCtrl = 157;
constexpr uint8_t kScanSysRq = 183;
constexpr uint8_t kScanRightAlt = 184;
constexpr uint8_t kScanHome = 199;
constexpr uint8_t kScanUp = 200;
constexpr uint8_t kScanPageUp = 201;
constexpr uint8_t kScanLeft = 203;
constexpr uint8_t kScanRight = 205;
constexpr uint8_t kScanEnd = 207;
constexpr uint8_t kScanDown = 208;
constexpr uint8_t kScanPageDown = 209;
constexpr uint8_t kScanInsert = 210;
constexpr uint8_t kScanDelete = 211;

namespace scan_codes_detail {
struct NamedKey {
  uint8_t code;
  const char* name;
};
// Keys without an entry have no name.
inline constexpr NamedKey kNamedKeys[] = {
    {1, "Esc"},           {2, "1"},           {3, "2"},         {4, "3"},          {5, "4"},
    {6, "5"},             {7, "6"},           {8, "7"},         {9, "8"},          {10, "9"},
    {11, "0"},            {12, "-"},          {13, "="},        {14, "Back Space"}, {15, "Tab"},
    {16, "Q"},            {17, "W"},          {18, "E"},        {19, "R"},         {20, "T"},
    {21, "Y"},            {22, "U"},          {23, "I"},        {24, "O"},         {25, "P"},
    {26, "["},            {27, "]"},          {28, "Enter"},    {29, "Ctrl"},      {30, "A"},
    {31, "S"},            {32, "D"},          {33, "F"},        {34, "G"},         {35, "H"},
    {36, "J"},            {37, "K"},          {38, "L"},        {39, ";"},         {40, "'"},
    {41, "#"},            {42, "Left Shift"}, {43, "\\"},       {44, "Z"},         {45, "X"},
    {46, "C"},            {47, "V"},          {48, "B"},        {49, "N"},         {50, "M"},
    {51, "<"},            {52, ">"},          {53, "/"},        {54, "Right Shift"}, {55, "*"},
    {56, "Alt"},          {57, "Space"},      {58, "Caps Lock"}, {59, "F1"},       {60, "F2"},
    {61, "F3"},           {62, "F4"},         {63, "F5"},       {64, "F6"},        {65, "F7"},
    {66, "F8"},           {67, "F9"},         {68, "F10"},      {69, "Num Lock"},  {70, "Scroll Lock"},
    {71, "7"},            {72, "8"},          {73, "9"},        {74, "-"},         {75, "4"},
    {76, "5"},            {77, "6"},          {78, "+"},        {79, "1"},         {80, "2"},
    {81, "3"},            {82, "0"},          {83, "."},        {87, "F11"},       {88, "F12"},
    {100, "F13"},         {101, "F14"},       {102, "F15"},     {112, "Kana"},     {121, "Convert"},
    {123, "No Convert"},  {125, "Yen"},       {141, "="},       {144, "^"},        {145, "@"},
    {146, ":"},           {147, "_"},         {148, "Kanji"},   {149, "Stop"},     {150, "AX"},
    {151, "Unlabelled"},  {156, "Error"},     {157, "Error"},   {179, ","},        {181, "/"},
    {183, "Sys Rq"},      {184, "Error"},     {199, "Home"},    {200, "Cursor Up"}, {201, "Page Up"},
    {203, "Cursor Left"}, {205, "Cursor Right"}, {207, "End"},  {208, "Cursor Down"}, {209, "Page Down"},
    {210, "Insert"},      {211, "Delete"},    {219, "Left Win"}, {220, "Right Win"}, {221, "Apps"},
};

struct NameTable {
  const char* names[256];
};
consteval NameTable BuildNameTable() {
  NameTable table{};
  for (const NamedKey& key : kNamedKeys) table.names[key.code] = key.name;
  return table;
}
inline constexpr NameTable kNameTable = BuildNameTable();
}  // namespace scan_codes_detail

// The name of a key, or nullptr for a code that has none (0 and unnamed codes).
constexpr const char* ScanCodeName(uint8_t code) { return scan_codes_detail::kNameTable.names[code]; }

// The character a key of the main block types in text entry: digits, letters (upper case) and the
// space bar; 0 for every other key.
constexpr char ScanCodeCharacter(uint8_t code) {
  if (code == kScanSpace) return ' ';
  bool digit = code >= 2 && code <= 11;
  bool letter = (code >= 16 && code <= 25) || (code >= 30 && code <= 38) || (code >= 44 && code <= 50);
  if (!digit && !letter) return 0;
  return ScanCodeName(code)[0];
}
