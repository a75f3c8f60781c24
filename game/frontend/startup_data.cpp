/*
 * Defines the zero-filled start-up buffers and one reset that returns them, the scratch pointers
 * and the picture offsets to that first state.
 */
#include "game/frontend/startup_data.h"

#include <cstring>

uint8_t messageText[kMessageTextSize];
uint8_t creditsData[kCreditsDataSize];
uint8_t smallFontGlyphs[kFontGlyphsSize];
uint8_t smallFontImage[kFontImageSize];
uint8_t saveScreenPicture[kPictureBufferSize];
uint8_t menuFontImage[kFontImageSize];
uint8_t menuFontGlyphs[kFontGlyphsSize];
uint8_t padButtonGraphics[kPadButtonGraphicsSize];
uint8_t warningPicture[kPictureBufferSize];
uint8_t hudFontGlyphs[2][kFontGlyphsSize];
uint8_t inGameText[kInGameTextSize];
uint8_t* menuScratch[2];
int32_t screenOffsetX = 0, screenOffsetY = 0;

void ResetStartupDataState() {
  // The sizes come from the arrays themselves; if a buffer became a pointer, sizeof would cover
  // only the pointer.
  std::memset(messageText, 0, sizeof messageText);
  std::memset(creditsData, 0, sizeof creditsData);
  std::memset(smallFontGlyphs, 0, sizeof smallFontGlyphs);
  std::memset(smallFontImage, 0, sizeof smallFontImage);
  std::memset(saveScreenPicture, 0, sizeof saveScreenPicture);
  std::memset(menuFontImage, 0, sizeof menuFontImage);
  std::memset(menuFontGlyphs, 0, sizeof menuFontGlyphs);
  std::memset(padButtonGraphics, 0, sizeof padButtonGraphics);
  std::memset(warningPicture, 0, sizeof warningPicture);
  // Clears both fonts at once, 2 x 4096 bytes.
  std::memset(hudFontGlyphs, 0, sizeof hudFontGlyphs);
  std::memset(inGameText, 0, sizeof inGameText);
  // The pointers are dropped without freeing anything, so the reset does not release the memory
  // they pointed to.
  menuScratch[0] = menuScratch[1] = nullptr;
  screenOffsetX = screenOffsetY = 0;
}
