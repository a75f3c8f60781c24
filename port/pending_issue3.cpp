/*
 * Defines the back-end pointers, the music flag and the key table, all starting empty.
 */
#include "port/pending_issue3.h"

int32_t (*Flip)() = nullptr;
void (*BlitScreen)(void*, int32_t, int32_t) = nullptr;
void (*pvrBlitScreen)(void*, int32_t) = nullptr;
void (*D3DBlitScreen)(void*, int32_t) = nullptr;
int32_t cdMusicPlaying = 0;
uint8_t trackedKeys[256];
