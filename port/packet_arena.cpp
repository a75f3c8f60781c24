/*
 * Carves aligned blocks from one zeroed allocation by moving arenaUsed upwards, and turns
 * addresses inside it into link words and back. Arena() makes the allocation on first use, so
 * every road to the memory goes through it. There is no freeing of single blocks: PacketArenaReset
 * drops everything above permanentEnd at once. Making a link aborts on a bad address, while
 * following one returns nullptr.
 */
#include "port/packet_arena.h"

#include "port/video_memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kFirstOffset = 16;

uint8_t* arena = nullptr;
size_t arenaUsed = kFirstOffset;
// Blocks below this mark live for the whole program (the race arena, the work surface's memory)
// and survive a reset.
size_t permanentEnd = kFirstOffset;
uint8_t* workSpaceMemory = nullptr;

uint8_t* Arena() {
  if (!arena) {
    // Zeroed pages on first use; the block lives as long as the program.
    arena = static_cast<uint8_t*>(std::calloc(kPacketArenaSize, 1));
    if (!arena) {
      std::fprintf(stderr, "packet arena: cannot reserve %u bytes\n", kPacketArenaSize);
      std::abort();
    }
  }
  return arena;
}

[[noreturn]] void BadLink(const char* what, const void* p) {
  std::fprintf(stderr, "packet arena: %s %p is not an even address inside the arena\n", what, p);
  std::abort();
}

uint32_t OffsetOf(const char* what, const void* p) {
  // A link names a 32-bit word, so all four bytes must fit; a target two bytes before the arena's
  // end fails here although its address is inside.
  if (!InPacketArena(p, 4)) BadLink(what, p);
  auto offset = static_cast<uint32_t>(static_cast<const uint8_t*>(p) - Arena());
  if ((offset & 1) || offset < kFirstOffset) BadLink(what, p);
  return offset;
}
}  // namespace

uint8_t* PacketArenaBase() { return Arena(); }

void* PacketArenaAlloc(size_t size, size_t alignment) {
  if (alignment < 2 || (alignment & (alignment - 1))) return nullptr;
  uint8_t* base = Arena();
  // Rounds the offset up to the alignment: with arenaUsed 20 and alignment 16, (20 + 15) & ~15
  // gives 32.
  size_t start = (arenaUsed + alignment - 1) & ~(alignment - 1);
  // Testing start first keeps the unsigned subtraction from wrapping. A refused request leaves
  // arenaUsed as it was.
  if (start > kPacketArenaSize || size > kPacketArenaSize - start) return nullptr;
  arenaUsed = start + size;
  std::memset(base + start, 0, size);
  return base + start;
}

void* PacketArenaAllocPermanent(size_t size, size_t alignment) {
  void* block = PacketArenaAlloc(size, alignment);
  // The mark moves to the current end, so blocks handed out earlier are kept through a reset as
  // well.
  if (block) permanentEnd = arenaUsed;
  return block;
}

size_t PacketArenaFree() { return kPacketArenaSize - arenaUsed; }

bool InPacketArena(const void* p, size_t size) {
  auto address = reinterpret_cast<uintptr_t>(p);
  auto base = reinterpret_cast<uintptr_t>(Arena());
  // Compares distances instead of forming p + size, which could wrap for a huge size.
  return address >= base && size <= kPacketArenaSize && address - base <= kPacketArenaSize - size;
}

uint32_t PlainLinkTo(const void* target) { return OffsetOf("link target", target); }

uint32_t PrimitiveLinkTo(const void* packet) { return OffsetOf("packet", packet) | kPrimitiveLinkBit; }

uint8_t* LinkTarget(uint32_t linkWord) {
  uint32_t offset = linkWord & kLinkOffsetMask;
  if (offset < kFirstOffset || offset > kPacketArenaSize - 4) return nullptr;
  return Arena() + offset;
}

void PacketArenaReset() {
  // Only the part handed out can have been written.
  std::memset(Arena() + permanentEnd, 0, arenaUsed - permanentEnd);
  arenaUsed = permanentEnd;
}

uint8_t* WorkSpaceArenaMemory() {
  if (!workSpaceMemory)
    workSpaceMemory = static_cast<uint8_t*>(
        PacketArenaAllocPermanent(static_cast<size_t>(kWorkSpacePitch) * static_cast<size_t>(kWorkSpaceHeight), 64));
  return workSpaceMemory;
}
