// Entries of other services that the emulated video memory calls before those services are
// built: the bound back-end's picture exports, the CD-music flag and the key tracker's table.
#pragma once
#include <cstdint>

// Exports of the bound back-end library (none until one is bound).
extern int32_t (*Flip)();
extern void (*BlitScreen)(void* pixels, int32_t width, int32_t height);
extern void (*pvrBlitScreen)(void* pixels, int32_t pictureChanged);
extern void (*D3DBlitScreen)(void* pixels, int32_t bilinearFiltering);

// 1 while CD music plays.
extern int32_t cdMusicPlaying;

// The input mapping's key tracker: one byte per scan code, non-zero while the key is held.
extern uint8_t trackedKeys[256];
