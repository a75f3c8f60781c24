// Functions and records of the emulated video memory, the work surface and the console sound
// voices that the graphics library and the frame timing call, declared here until their own files
// have them.
#pragma once
#include <cstdint>

#include "host/ddraw/surface_desc.h"

// ---- Emulated video memory and work surface ----
extern void* vramPixels;      // Vram memory, taken by one lock at start-up
extern void* workSpacePixels; // WorkSpace page 0
extern void* workSpacePage2;  // WorkSpace page 2 (row 960)

int32_t LockVram(DDSURFACEDESC* out);
int32_t UnlockVram();
// Presents the finished frame the way the running back-end needs (mode 0 from the game).
void FlipPage(int32_t mode);
// A 640 x 480 console picture converted into WorkSpace page 0.
void ConvertPicture15ToWorkSpace(const uint16_t* pixels);
void BlitWorkSpaceImageBackbuffer();
