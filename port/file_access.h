// Reading game files: a thin layer over the run-time library's low-level calls and two whole-file
// loaders. Names are Windows-style paths relative to the current directory.
#pragma once
#include <cstdint>

int32_t FileOpen(const char* name);                 // descriptor, or -1
int32_t FileSize(int32_t descriptor);               // length, or -1; the position does not move
int32_t FileRead(int32_t descriptor, void* buffer, int32_t count);  // bytes read, or -1
int32_t FileClose(int32_t descriptor);              // 0

// Reads the whole file into the buffer, at most `capacity` bytes, and closes it. Returns the bytes
// read, or -1 when the file does not open (the buffer is then untouched).
int32_t LoadFile(const char* name, void* buffer, int32_t capacity);

// Reads the whole file in pieces of at most 32766 bytes into `buffer`, or into a new ExAlloc block
// when `buffer` is null; stores the length in *length. With a caller's buffer, `capacity` is its
// size and a longer file is refused. Returns the buffer, or null when the file does not open, does
// not fit, or a read comes up short (a block allocated here is freed again).
void* LoadFileAlloc(const char* name, void* buffer, uint32_t* length, uint32_t capacity = UINT32_MAX);
