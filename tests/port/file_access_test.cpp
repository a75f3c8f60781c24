/*
 * Checks the file loaders and the allocator beneath them in a temporary folder. LoadFile fills a
 * caller's buffer and returns the byte count or -1, while LoadFileAlloc returns the block itself,
 * reports the length through a pointer, and allocates when given no buffer.
 */
#include "port/file_access.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "host/drivers/headless/headless.h"
#include "platform/memory_blocks.h"
#include "tests/support/temp_folder.h"

namespace {
TEST(FileAccessTest, LoadFileReadsAtMostItsCapacity) {
  TempFolder folder;
  TempFolder::Write("data.bin", "0123456789");
  char buffer[16];
  std::memset(buffer, 'x', sizeof buffer);
  // The name matches whatever its case, and no terminator is added: the fifth byte stays 'x'.
  EXPECT_EQ(LoadFile("DATA.BIN", buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 5), "0123x");
  EXPECT_EQ(LoadFile("data.bin", buffer, sizeof buffer), 10);
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(LoadFile("missing.bin", buffer, sizeof buffer), -1);
  EXPECT_EQ(buffer[0], 'x');
}

TEST(FileAccessTest, LoadFileAllocReadsWholeFilesInPieces) {
  TempFolder folder;
  std::string bytes(65535, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  TempFolder::Write("big.bin", bytes);
  uint32_t length = 0;
  void* block = LoadFileAlloc("big.bin", nullptr, &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 65535u);
  EXPECT_EQ(std::memcmp(block, bytes.data(), bytes.size()), 0);
  // A block allocated for the caller is the caller's to free.
  ExFree(block);

  TempFolder::Write("empty.bin", "");
  std::vector<char> mine(8, 'k');
  EXPECT_EQ(LoadFileAlloc("empty.bin", mine.data(), &length, 8), mine.data());
  EXPECT_EQ(length, 0u);
  // Without a place for the length the load is refused, even though the file exists.
  EXPECT_EQ(LoadFileAlloc("big.bin", nullptr, nullptr), nullptr);
  EXPECT_EQ(LoadFileAlloc("missing.bin", nullptr, &length), nullptr);
  // A caller's buffer too small for the file is refused, not overrun.
  EXPECT_EQ(LoadFileAlloc("big.bin", mine.data(), &length, 8), nullptr);
  EXPECT_EQ(mine[0], 'k');
}

TEST(FileAccessTest, ExAllocRefusalAndFreeOfNothing) {
  HeadlessReset();
  // Only the first GlobalAlloc fails, so the later ExAlloc succeeds.
  HeadlessFailCall("GlobalAlloc", 1);
  EXPECT_EQ(ExAlloc(16), nullptr);
  ExFree(nullptr);
  void* p = ExAlloc(16);
  EXPECT_NE(p, nullptr);
  ExFree(p);
}
}  // namespace
