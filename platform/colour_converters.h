// Conversion of an 8-bit palettised back buffer into 16-, 24- and 32-bit desktop pixels through a
// 256-entry look-up table, the generators of that table, and the row copiers of the band
// presenter. Module-static state: main thread only.
#pragma once
#include <cstdint>

#include "host/win/types.h"

// One display pixel per palette index: a 16-bit pixel in the low half for 5-5-5 and 5-6-5,
// 0x00RRGGBB or 0x00BBGGRR for 24- and 32-bit displays.
extern uint32_t ColourLookUp[256];

struct ExConvertParams {
  const uint8_t* source;  // first byte of the 8-bit source rectangle
  uint8_t* destination;   // first byte of the destination rectangle
  int32_t rows;           // at least 1
  int32_t width;          // pixels per row
  int32_t sourceSkip;     // bytes from the end of one source row to the start of the next
  int32_t destinationSkip;
};

void ExMakeTable555(const PALETTEENTRY* entries, uint32_t brightness);
void ExMakeTable565(const PALETTEENTRY* entries, uint32_t brightness);
void ExMakeTableRGB(const PALETTEENTRY* entries, uint32_t brightness);
void ExMakeTableBGR(const PALETTEENTRY* entries, uint32_t brightness);

void ExConvert8(const ExConvertParams* params);
void ExConvert16(const ExConvertParams* params);
void ExConvert24(const ExConvertParams* params);
void ExConvert32(const ExConvertParams* params);

// Copies `rows` rows of 16-byte units; rows first..last of the band also copy `unitsBefore` units
// first and `unitsAfter` after, and the units-per-row part of their source is overwritten with the
// fill value once copied. Returns the number of rows done.
int32_t ExCopyRowsFill(uint8_t* source, uint8_t* destination, int32_t unitsPerRow, int32_t unused, int32_t sourcePitch,
                       int32_t destinationPitch, int32_t rows, uint32_t fill, int32_t bandFirst, int32_t bandLast,
                       int32_t unitsBefore, int32_t unitsAfter);
// The same, with one fill value per row taken from `fills`.
int32_t ExCopyRowsFillEach(uint8_t* source, uint8_t* destination, int32_t unitsPerRow, int32_t unused,
                           int32_t sourcePitch, int32_t destinationPitch, int32_t rows, const uint32_t* fills,
                           int32_t bandFirst, int32_t bandLast, int32_t unitsBefore, int32_t unitsAfter);
// The MMX twins; on this processor the same 8-byte moves.
int32_t ExCopyRowsFillMmx(uint8_t* source, uint8_t* destination, int32_t unitsPerRow, int32_t unused,
                          int32_t sourcePitch, int32_t destinationPitch, int32_t rows, uint32_t fill,
                          int32_t bandFirst, int32_t bandLast, int32_t unitsBefore, int32_t unitsAfter);
int32_t ExCopyRowsFillEachMmx(uint8_t* source, uint8_t* destination, int32_t unitsPerRow, int32_t unused,
                              int32_t sourcePitch, int32_t destinationPitch, int32_t rows, const uint32_t* fills,
                              int32_t bandFirst, int32_t bandLast, int32_t unitsBefore, int32_t unitsAfter);
