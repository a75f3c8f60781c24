// The packet arena: one block of memory that holds every depth-sort table and every packet linked
// into one, with the link words that chain them.
//
// A link word (a depth-sort-table entry, or the tag word at the start of a packet) is 32 bits:
// - 0: the end of the chain;
// - bit 0 clear: a plain link, the even byte offset from the arena base of another link word;
// - bit 0 set: a primitive link, the even byte offset of a packet, plus 1.
// The offset is read with the mask 0x0FFFFFFE, so the arena is smaller than 256 MB; offset 0 is
// never handed out, so no link target can be mistaken for the end of a chain.
//
// Everything that is linked comes from here: the race arena, the console-style menu displays and
// the work-surface memory in which the menus build their packets. Blocks are taken once (at
// start-up) and kept for the life of the program; PacketArenaReset gives them all back (tests).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr uint32_t kPacketArenaSize = 32u << 20;  // 32 MB, well inside the 28-bit offsets
constexpr uint32_t kLinkOffsetMask = 0x0FFFFFFE;
constexpr uint32_t kPrimitiveLinkBit = 1;

// The base of the arena (its first 16 bytes are never handed out).
uint8_t* PacketArenaBase();
// A zeroed block of `size` bytes aligned to `alignment` (a power of two, at least 2), or nullptr
// when the arena cannot hold it.
void* PacketArenaAlloc(size_t size, size_t alignment = 16);
// Bytes still free.
size_t PacketArenaFree();
// True when [p, p + size) lies inside the arena.
bool InPacketArena(const void* p, size_t size = 1);

// The link word of a plain link to the link word at `target`, and of a primitive link to `packet`.
// Both must lie in the arena at an even address; anything else is a programming error and ends the
// program with a message.
uint32_t PlainLinkTo(const void* target);
uint32_t PrimitiveLinkTo(const void* packet);
// The memory a non-zero link word points at (bit 0 and the top four bits ignored), or nullptr when
// the word names no 4-byte word inside the arena.
uint8_t* LinkTarget(uint32_t linkWord);

// A block that lives as long as the program: a reset keeps it.
void* PacketArenaAllocPermanent(size_t size, size_t alignment = 16);

// Forgets every block but the permanent ones and zeroes what they held (tests start clean).
void PacketArenaReset();

// The work surface's memory: 3840 rows of 640 16-bit pixels (1280-byte rows), taken from the arena
// on the first call and the same block on every later one. The work-surface object is created on
// this memory (a system-memory surface whose description gives lpSurface and lPitch), so the packet
// areas the menus keep in it can be linked into depth-sort tables.
uint8_t* WorkSpaceArenaMemory();
