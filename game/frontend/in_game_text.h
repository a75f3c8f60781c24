// Text drawn during a race: texts by text number from the in-race table (tbls\ingame.bin) in the
// current language, or strings the caller builds, in one of the two HUD bitmap fonts (font 0 small,
// tbls\chars1.tab; font 1 large, tbls\chars2.tab), as flat textured quads linked into entry 0 of the
// current frame block's overlay table. Coordinates are the console screen's 320 x 256.
#pragma once
#include <cstdint>

constexpr int kInGameTextCount = 110;
constexpr int kLanguageCount = 6;

// Byte offset of each text in `inGameText` per language (language order ENG, FRE, GER, SPA, ITA,
// POR), -1 when the language has no such text. Rows 37 to 51 have none, row 0 none in English.
extern int32_t inGameTextOffsets[kInGameTextCount][kLanguageCount];
// Bytes of tbls\ingame.bin and of the two glyph tables as the start-up loaded them.
extern int32_t inGameTextBytes;
extern int32_t hudFontGlyphBytes[2];
// 1: characters advance by their glyph widths (the only mode anything draws in); 0: by a fixed 11
// or 24 units.
extern int32_t hudProportional;
// The glyph base of the four controller-button codes 28-31 in font 1: 28 for a pad of type 2,
// else 22; set by every DrawTextString.
extern int32_t buttonGlyphBase;

// Text flags.
constexpr int32_t TEXT_CENTRE = 1;
constexpr int32_t TEXT_SLANT = 2;
// Blend -1 draws opaque; 0..3 semi-transparent in that mode (1 additive, 2 subtractive).
constexpr int32_t TEXT_OPAQUE = -1;

// Fills inGameTextOffsets from the loaded file. The program keeps no offsets of its own: the file
// holds its texts as NUL-terminated strings in blocks of English, French, German, Italian,
// Portuguese and Spanish, each block the texts of the rows that have one in row order (94 in
// English, 95 in the others). Rows whose string is missing or has no end inside the loaded bytes
// get -1, so no text is ever read past the file.
void IndexInGameText();

// Draws text `number` of the current language with DrawTextString; 0 and nothing drawn when that
// text does not exist.
int32_t DrawTextId(int32_t font, int32_t x, int32_t y, int32_t number, int32_t r, int32_t g, int32_t b, int32_t flags,
                   int32_t blend, int32_t scaleX, int32_t scaleY);
// Draws a NUL-terminated text (newlines start a new line, each centred on x with TEXT_CENTRE);
// returns the scaled width of its widest line.
int32_t DrawTextString(int32_t font, int32_t x, int32_t y, const char* text, int32_t r, int32_t g, int32_t b,
                       int32_t flags, int32_t blend, int32_t scaleX, int32_t scaleY);
// Unscaled width of the text up to its end or its first newline.
int32_t MeasureTextLine(int32_t font, const char* text);
// One character, left edge x, vertical centre y; returns its unscaled advance. A character whose
// glyph the font does not have is drawn as a blank of a space's advance.
int32_t DrawFontChar(int32_t font, int32_t x, int32_t y, int32_t code, int32_t r, int32_t g, int32_t b,
                     int32_t flags, int32_t blend, int32_t scaleX, int32_t scaleY);

void ResetInGameTextState();
