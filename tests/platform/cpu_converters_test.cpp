/*
 * Checks processor detection against the CPUID instruction and a table of known results, then the
 * pixel converters on small buffers. The colour tests share the global ColourLookUp table: one has
 * it built from a palette, the next fills it by hand and runs the row converters through it. The
 * last test covers the row copiers, which write to their source as well as to their destination.
 */
#include <cpuid.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/colour_converters.h"
#include "platform/cpu_detect.h"

namespace {
TEST(CpuTest, DetectReadsThisProcessor) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  ASSERT_TRUE(__get_cpuid(0, &a, &b, &c, &d));
  char vendor[13] = {};
  // Leaf 0 returns the vendor name in the order EBX, EDX, ECX, without a terminator; the
  // thirteenth byte, already zero, supplies it.
  std::memcpy(vendor, &b, 4);
  std::memcpy(vendor + 4, &d, 4);
  std::memcpy(vendor + 8, &c, 4);
  CpuRecord record;
  ExProbeCPU(&record);
  EXPECT_STREQ(record.vendor, vendor);
  EXPECT_EQ(record.cpuidPresent, 1);
  ASSERT_TRUE(__get_cpuid(1, &a, &b, &c, &d));
  // This is the plain four-bit family field of leaf 1; the extended family is not added, so the
  // value never exceeds 15.
  EXPECT_EQ(record.family, (a >> 8) & 0xF);
  EXPECT_EQ(record.mmx, (d >> 23) & 1);
  ExDetectCPU();
  EXPECT_TRUE(cpuFeatures & CPU_ALWAYS);
  EXPECT_EQ((cpuFeatures & CPU_MMX) != 0, record.mmx == 1);
}

TEST(CpuTest, FeaturesAndClassCodesFollowTheTable) {
  struct Case {
    const char* vendor;
    uint8_t family, mmx;
    uint32_t features, code;
  } cases[] = {
      {"GenuineIntel", 5, 0, 0x101, 0}, {"GenuineIntel", 5, 1, 0x105, 1}, {"GenuineIntel", 6, 1, 0x106, 2},
      {"CyrixInstead", 6, 0, 0x109, 0}, {"CyrixInstead", 6, 1, 0x10D, 2}, {"AuthenticAMD", 6, 1, 0x10E, 0},
      {"GenuineIntel", 15, 1, 0x124, 1}, {"????????????", 4, 0, 0x108, 0}, {"GenuineIntel", 3, 0, 0x100, 0},
  };
  for (const Case& c : cases) {
    CpuRecord r{};
    r.vendor = c.vendor;
    r.family = c.family;
    r.mmx = c.mmx;
    EXPECT_EQ(CpuFeaturesFromRecord(r), c.features) << c.vendor << " " << int(c.family);
    EXPECT_EQ(CpuClassCode(c.vendor, c.family, c.mmx), c.code) << c.vendor << " " << int(c.family);
  }
}

PALETTEENTRY palette[256];

TEST(ConvertersTest, TablesFromThePalette) {
  palette[1] = PALETTEENTRY{255, 0, 0, 0};
  palette[2] = PALETTEENTRY{0, 255, 128, 0};
  ExMakeTable555(palette, 255);
  EXPECT_EQ(ColourLookUp[1], 0x7C00u);
  ExMakeTable565(palette, 255);
  EXPECT_EQ(ColourLookUp[1], 0xF800u);
  // Blue 128 gives 15 and not 128 >> 3 = 16. The expected values fit a scaling by 255/256, rounded
  // down, before the shift: 128 becomes 127, and 127 >> 3 = 15. The same scaling explains 0xFE and
  // 127 in the tables below.
  EXPECT_EQ(ColourLookUp[2], (63u << 5) | 15u);
  ExMakeTableRGB(palette, 255);
  EXPECT_EQ(ColourLookUp[1], 0xFE0000u);
  ExMakeTableBGR(palette, 255);
  EXPECT_EQ(ColourLookUp[1], 0x0000FEu);
  EXPECT_EQ(ColourLookUp[2], (127u << 16) | (254u << 8));
}

TEST(ConvertersTest, RowsConvertThroughTheTableAndStayInsideTheirRows) {
  // Adding i carries into the second byte from i = 64 on (0xC0 + 0x40), so both low bytes depend
  // on the source pixel.
  for (int i = 0; i < 256; ++i) ColourLookUp[i] = 0x00A0B0C0u + static_cast<uint32_t>(i);
  for (int bytes : {1, 2, 3, 4}) {
    for (int width : {1, 5, 9, 17}) {
      for (int offset : {0, 1, 3}) {
        const int rows = 2, srcSkip = 3, dstSkip = 5;
        std::vector<uint8_t> src(static_cast<size_t>(rows * (width + srcSkip)));
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 13 + 1);
        // The 0xEE filling marks bytes that must stay untouched, and the offset makes the
        // destination start misaligned.
        std::vector<uint8_t> dst(static_cast<size_t>(offset + rows * (width * bytes + dstSkip) + 8), 0xEE);
        // The last two fields are the gaps between rows, not full row pitches.
        ExConvertParams p{src.data(), dst.data() + offset, rows, width, srcSkip, dstSkip};
        void (*convert[])(const ExConvertParams*) = {ExConvert8, ExConvert16, ExConvert24, ExConvert32};
        convert[bytes - 1](&p);
        for (int r = 0; r < rows; ++r) {
          const uint8_t* s = src.data() + r * (width + srcSkip);
          const uint8_t* d = dst.data() + offset + r * (width * bytes + dstSkip);
          for (int x = 0; x < width; ++x) {
            uint32_t want = bytes == 1 ? s[x] : ColourLookUp[s[x]];
            uint32_t got = 0;
            std::memcpy(&got, d + x * bytes, static_cast<size_t>(bytes));
            // Four bytes are a separate case because shifting a 32-bit value by 32 is undefined.
            uint32_t mask = bytes == 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
            EXPECT_EQ(got, want & mask) << bytes << " " << width << " " << offset;
          }
          for (int k = 0; k < dstSkip; ++k) EXPECT_EQ(d[width * bytes + k], 0xEE);
        }
      }
    }
  }
}

TEST(ConvertersTest, RowCopierFillsInsideTheBand) {
  const int units = 1, rows = 3, pitch = 64;
  std::vector<uint8_t> src(static_cast<size_t>(rows * pitch)), dst(static_cast<size_t>(rows * pitch), 0);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i);
  // The copier fills part of its source, so the comparisons need a copy from before the call.
  std::vector<uint8_t> original = src;
  EXPECT_EQ(ExCopyRowsFill(src.data(), dst.data(), units, 0, pitch, pitch, rows, 0x11223344u, 1, 1, 1, 1), 3);
  // Rows 0 and 2: one unit copied. Row 1: before, the unit (then filled in the source), after.
  EXPECT_EQ(std::memcmp(dst.data(), original.data(), 16), 0);
  EXPECT_EQ(dst[16], 0);
  // All 48 bytes match the old source, so the middle unit was copied before it was overwritten
  // with the fill.
  EXPECT_EQ(std::memcmp(dst.data() + pitch, original.data() + pitch, 48), 0);
  uint32_t word;
  std::memcpy(&word, src.data() + pitch + 16, 4);
  EXPECT_EQ(word, 0x11223344u);
  EXPECT_EQ(std::memcmp(src.data() + pitch, original.data() + pitch, 16), 0);
  uint32_t fills[3] = {1, 2, 3};
  EXPECT_EQ(ExCopyRowsFillEachMmx(src.data(), dst.data(), units, 0, pitch, pitch, rows, fills, 0, 2, 0, 0), 3);
  std::memcpy(&word, src.data() + 2 * pitch, 4);
  // Each row has its own fill value here: row 2 takes fills[2], which is 3.
  EXPECT_EQ(word, 3u);
}
}  // namespace
