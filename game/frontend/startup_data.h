// The buffers that the game's start-up fills from its data files for the menus, the save screens
// and the in-race text, and the console-screen offsets of pictures.
#pragma once
#include <cstdint>

constexpr int kMessageTextSize = 32768;
constexpr int kCreditsDataSize = 16384;
constexpr int kFontGlyphsSize = 4096;
constexpr int kFontImageSize = 131072;
constexpr int kPictureBufferSize = 262144;
constexpr int kPadButtonGraphicsSize = 65536;
constexpr int kInGameTextSize = 32768;

extern uint8_t messageText[kMessageTextSize];
extern uint8_t creditsData[kCreditsDataSize];
extern uint8_t smallFontGlyphs[kFontGlyphsSize];
extern uint8_t smallFontImage[kFontImageSize];
extern uint8_t saveScreenPicture[kPictureBufferSize];
extern uint8_t menuFontImage[kFontImageSize];
extern uint8_t menuFontGlyphs[kFontGlyphsSize];
extern uint8_t padButtonGraphics[kPadButtonGraphicsSize];
extern uint8_t warningPicture[kPictureBufferSize];
extern uint8_t hudFontGlyphs[2][kFontGlyphsSize];
extern uint8_t inGameText[kInGameTextSize];

// Scratch memory of the console-style menus and the save screen (two pointers, one place).
extern uint8_t* menuScratch[2];
extern int32_t screenOffsetX, screenOffsetY;

void ResetStartupDataState();
