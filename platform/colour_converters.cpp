/*
 * Builds a 256-entry table of display pixels from a palette and a brightness, and converts
 * rectangles of palette indices through it. One of the table makers, matching the display's pixel
 * layout, must run before the 16-, 24- or 32-bit converters, and again when palette or brightness
 * changes; the 8-bit converter copies indices and ignores the table. The row copiers are separate
 * from this: they move 16-byte units and, inside a band of rows, overwrite the source with a fill
 * value after copying it.
 */
#include "platform/colour_converters.h"

#include <cstring>

uint32_t ColourLookUp[256];

namespace {
// Every product c x s is an unsigned 16-bit value.
inline uint32_t Scale(uint8_t c, uint32_t s) { return static_cast<uint16_t>(c * (s & 0xFF)); }

// Scales each channel by the brightness and lets `entry` pack the 16-bit products into a pixel.
// Brightness counts by its low byte: 255 is full and 256 would give black. A full channel at full
// brightness is 255 x 255 = 65025, whose top five bits are 31 and whose top byte is 254.
template <typename Entry>
void MakeTable(const PALETTEENTRY* entries, uint32_t brightness, Entry entry) {
  // Without a palette the former table stays in force.
  if (!entries) return;
  for (int i = 0; i < 256; ++i) {
    uint32_t r = Scale(entries[i].peRed, brightness);
    uint32_t g = Scale(entries[i].peGreen, brightness);
    uint32_t b = Scale(entries[i].peBlue, brightness);
    ColourLookUp[i] = entry(r, g, b);
  }
}

// Walks the rectangle row by row, handing each source byte and destination pixel to `put`.
// Results do not depend on how a row is split into head, blocks and tail, so rows are done
// pixel by pixel.
template <int BytesPerPixel, typename Put>
void Convert(const ExConvertParams* p, Put put) {
  if (!p || !p->source || !p->destination || p->width <= 0) return;
  const uint8_t* src = p->source;
  uint8_t* dst = p->destination;
  for (int32_t row = 0; row < p->rows; ++row) {
    for (int32_t x = 0; x < p->width; ++x) put(dst + x * BytesPerPixel, src[x]);
    // The skips are bytes added after a row, not pitches: 640 pixels at 3 bytes in a 2048-byte
    // destination row need a destinationSkip of 2048 - 1920 = 128.
    src += p->width + p->sourceSkip;
    dst += p->width * BytesPerPixel + p->destinationSkip;
  }
}

constexpr int32_t kUnit = 16;

// The row copier shared by all four entries: `fillFor(row)` gives each row's fill value.
template <typename FillFor>
int32_t CopyRows(uint8_t* source, uint8_t* destination, int32_t unitsPerRow, int32_t sourcePitch,
                 int32_t destinationPitch, int32_t rows, FillFor fillFor, int32_t bandFirst, int32_t bandLast,
                 int32_t unitsBefore, int32_t unitsAfter) {
  if (!source || !destination || rows <= 0) return 0;
  for (int32_t r = 0; r < rows; ++r) {
    uint32_t fill32 = fillFor(r);
    // The value is doubled to 64 bits, and the two 8-byte writes below put four copies of it into
    // a 16-byte unit.
    uint64_t fill = (static_cast<uint64_t>(fill32) << 32) | fill32;
    uint8_t* s = source;
    uint8_t* d = destination;
    // The band is inclusive and counted from row 0; bandFirst above bandLast means no band. With 2
    // units before, 10 per row and 3 after, a band row copies 240 bytes and fills source bytes 32
    // to 191, while any other row copies just 160 bytes from its start.
    if (r >= bandFirst && r <= bandLast) {
      if (unitsBefore > 0) {
        std::memmove(d, s, static_cast<size_t>(unitsBefore) * kUnit);
        s += unitsBefore * kUnit;
        d += unitsBefore * kUnit;
      }
      for (int32_t u = 0; u < unitsPerRow; ++u) {
        // The unit has to reach the destination before the next two lines overwrite it in the
        // source.
        std::memmove(d, s, kUnit);
        std::memcpy(s, &fill, 8);
        std::memcpy(s + 8, &fill, 8);
        s += kUnit;
        d += kUnit;
      }
      // The units after, like those before, are copied but keep their source contents.
      if (unitsAfter > 0) std::memmove(d, s, static_cast<size_t>(unitsAfter) * kUnit);
    } else if (unitsPerRow > 0) {
      std::memmove(d, s, static_cast<size_t>(unitsPerRow) * kUnit);
    }
    // The pitches are whole row distances from row start to row start, unlike the skips of
    // ExConvertParams.
    source += sourcePitch;
    destination += destinationPitch;
  }
  return rows;
}
}  // namespace

void ExMakeTable555(const PALETTEENTRY* entries, uint32_t brightness) {
  // Keeps the top five bits of each product: red 255 at brightness 128 is 32640, and 32640 >> 11 =
  // 15, placed at bit 10.
  MakeTable(entries, brightness, [](uint32_t r, uint32_t g, uint32_t b) {
    return ((r >> 11) << 10) | ((g >> 11) << 5) | (b >> 11);
  });
}

void ExMakeTable565(const PALETTEENTRY* entries, uint32_t brightness) {
  // Green keeps six bits here, so it is shifted down by 10 rather than 11; 65025 >> 10 gives 63.
  MakeTable(entries, brightness, [](uint32_t r, uint32_t g, uint32_t b) {
    return ((r >> 11) << 11) | ((g >> 10) << 5) | (b >> 11);
  });
}

void ExMakeTableRGB(const PALETTEENTRY* entries, uint32_t brightness) {
  MakeTable(entries, brightness, [](uint32_t r, uint32_t g, uint32_t b) {
    return ((r >> 8) << 16) | ((g >> 8) << 8) | (b >> 8);
  });
}

void ExMakeTableBGR(const PALETTEENTRY* entries, uint32_t brightness) {
  MakeTable(entries, brightness, [](uint32_t r, uint32_t g, uint32_t b) {
    return ((b >> 8) << 16) | ((g >> 8) << 8) | (r >> 8);
  });
}

void ExConvert8(const ExConvertParams* p) {
  if (!p || !p->source || !p->destination || p->width <= 0) return;
  const uint8_t* src = p->source;
  uint8_t* dst = p->destination;
  for (int32_t row = 0; row < p->rows; ++row) {
    // The indices go over unchanged, so whole rows can be moved at once.
    std::memmove(dst, src, static_cast<size_t>(p->width));
    src += p->width + p->sourceSkip;
    dst += p->width + p->destinationSkip;
  }
}

void ExConvert16(const ExConvertParams* p) {
  Convert<2>(p, [](uint8_t* d, uint8_t v) {
    uint16_t pixel = static_cast<uint16_t>(ColourLookUp[v]);
    std::memcpy(d, &pixel, 2);
  });
}

// Exactly three bytes per pixel and nothing beyond the row.
void ExConvert24(const ExConvertParams* p) {
  // Writes the low byte first, so a table entry of 0x00RRGGBB lies in memory as blue, green, red.
  Convert<3>(p, [](uint8_t* d, uint8_t v) {
    uint32_t pixel = ColourLookUp[v];
    d[0] = static_cast<uint8_t>(pixel);
    d[1] = static_cast<uint8_t>(pixel >> 8);
    d[2] = static_cast<uint8_t>(pixel >> 16);
  });
}

void ExConvert32(const ExConvertParams* p) {
  Convert<4>(p, [](uint8_t* d, uint8_t v) { std::memcpy(d, &ColourLookUp[v], 4); });
}

int32_t ExCopyRowsFill(uint8_t* source, uint8_t* destination, int32_t unitsPerRow, int32_t, int32_t sourcePitch,
                       int32_t destinationPitch, int32_t rows, uint32_t fill, int32_t bandFirst, int32_t bandLast,
                       int32_t unitsBefore, int32_t unitsAfter) {
  return CopyRows(source, destination, unitsPerRow, sourcePitch, destinationPitch, rows, [=](int32_t) { return fill; },
                  bandFirst, bandLast, unitsBefore, unitsAfter);
}

int32_t ExCopyRowsFillEach(uint8_t* source, uint8_t* destination, int32_t unitsPerRow, int32_t,
                           int32_t sourcePitch, int32_t destinationPitch, int32_t rows, const uint32_t* fills,
                           int32_t bandFirst, int32_t bandLast, int32_t unitsBefore, int32_t unitsAfter) {
  if (!fills) return 0;
  // `fills` needs an entry for every one of the `rows` rows, since the value is fetched even for
  // rows outside the band.
  return CopyRows(source, destination, unitsPerRow, sourcePitch, destinationPitch, rows,
                  [=](int32_t r) { return fills[r]; }, bandFirst, bandLast, unitsBefore, unitsAfter);
}

int32_t ExCopyRowsFillMmx(uint8_t* source, uint8_t* destination, int32_t unitsPerRow, int32_t unused,
                          int32_t sourcePitch, int32_t destinationPitch, int32_t rows, uint32_t fill,
                          int32_t bandFirst, int32_t bandLast, int32_t unitsBefore, int32_t unitsAfter) {
  return ExCopyRowsFill(source, destination, unitsPerRow, unused, sourcePitch, destinationPitch, rows, fill, bandFirst,
                        bandLast, unitsBefore, unitsAfter);
}

int32_t ExCopyRowsFillEachMmx(uint8_t* source, uint8_t* destination, int32_t unitsPerRow, int32_t unused,
                              int32_t sourcePitch, int32_t destinationPitch, int32_t rows, const uint32_t* fills,
                              int32_t bandFirst, int32_t bandLast, int32_t unitsBefore, int32_t unitsAfter) {
  return ExCopyRowsFillEach(source, destination, unitsPerRow, unused, sourcePitch, destinationPitch, rows, fills,
                            bandFirst, bandLast, unitsBefore, unitsAfter);
}
