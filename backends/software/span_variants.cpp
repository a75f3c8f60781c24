// The span tables chosen by other targets and variants: the MMX 16-bit table and the 8-bit
// tables. They are built later; until then each stands for the table it will be.
#include "backends/software/raster.h"

const SpanTable* SpanTable16Mmx() {
  // PLACEHOLDER(SpanTable16Mmx)
  // The MMX fillers draw the same pixels as the plain ones; until they exist the plain table
  // serves the MMX variant.
  return &SpanTable16;
}

namespace {
constexpr SpanTable MakeEmptyTable() {
  SpanTable t{};
  for (auto& e : t.entries) e = SpanNop;
  return t;
}
constexpr SpanTable emptyTable = MakeEmptyTable();
}  // namespace

const SpanTable* SpanTable8() {
  // PLACEHOLDER(SpanTable8)
  // No 8-bit filler exists yet: an 8-bit target draws nothing rather than 16-bit pixels.
  return &emptyTable;
}

const SpanTable* SpanTable8Mmx() {
  // PLACEHOLDER(SpanTable8Mmx)
  return &emptyTable;
}
