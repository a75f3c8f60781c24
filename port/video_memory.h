// The emulated console video memory and the work surface: two system-memory surfaces whose memory
// the game and the back-ends address directly, the display's colour positions, console picture
// conversion, the frame present of the running back-end, and the front end's picture blits.
#pragma once
#include <cstdint>

#include "host/ddraw/ddraw.h"

// A console rectangle: x, y, width and height.
struct ConsoleRect {
  int16_t x, y, w, h;
};
struct ConsolePoint {
  int16_t x, y;
};

// Vram: 4096 x 768 pixels of 16 bits, 8192-byte rows. WorkSpace: 640 x 3840, 1280-byte rows.
constexpr int32_t kVramWidth = 4096;
constexpr int32_t kVramHeight = 768;
constexpr int32_t kVramPitch = 8192;
constexpr int32_t kWorkSpaceWidth = 640;
constexpr int32_t kWorkSpaceHeight = 3840;
constexpr int32_t kWorkSpacePitch = 1280;
constexpr uint32_t kVramBytes = static_cast<uint32_t>(kVramPitch) * kVramHeight;
constexpr uint32_t kWorkSpaceBytes = static_cast<uint32_t>(kWorkSpacePitch) * kWorkSpaceHeight;

extern IDirectDrawSurface* vramSurface;
extern uint16_t* vramPixels;
extern IDirectDrawSurface* workSpaceSurface;
extern uint16_t* workSpacePixels;
extern uint16_t* workSpacePage2;
extern int32_t displayRedShift, displayGreenShift, displayBlueShift;
extern int32_t useDisplayScale;
// Where the console-style debug print writes next.
extern int32_t debugTextX, debugTextY;
extern int32_t pictureChanged;

// Where the two surfaces keep their memory: blocks of at least kVramBytes and kWorkSpaceBytes that
// outlive the surfaces (for example inside one arena). Without a placement the surfaces own their
// memory. Takes effect at the next CreateVramSurface / CreateWorkSpaceSurface.
void PlaceVideoMemory(void* vram, void* workSpace);

void CreateVramSurface();
void CreateWorkSpaceSurface();
int32_t LockVram(DDSURFACEDESC* out);
int32_t LockWorkSpace(DDSURFACEDESC* out);
int32_t UnlockVram();
int32_t UnlockWorkSpace();
void ClearVram();
void CalcDisplayShifts();
void ConvertPicture15(uint16_t* pixels);
void ConvertPicture15ToWorkSpace(const uint16_t* pixels);
void FlipPage(int32_t mode);
void BlitFrontEndSurface3dfx(ConsoleRect source, ConsoleRect display);
void BlitFrontEndSurfacePvr(ConsoleRect source, ConsoleRect display);
void BlitFrontEndSurfaceD3D(ConsoleRect source, ConsoleRect display);
void BlitFrontEndSurfaceSoft(ConsoleRect source, ConsoleRect display);
void BlitWorkSpaceImageBackbuffer();
void BlitWorkSpaceScaled(ConsoleRect rect);
void BlitOverlayKeyed(ConsoleRect source, ConsoleRect destination);
void BlitSheetKeyed(const ConsoleRect* source, const ConsoleRect* destination);
void BlitOverlay(const ConsoleRect* source, const ConsoleRect* destination);
HRESULT BlitFontKeyed(ConsoleRect source, ConsolePoint destination, int32_t unused, int32_t width, int32_t height);
void DrawBoxOutline(int32_t x, int32_t y, int32_t w, int32_t h, uint8_t r, uint8_t g, uint8_t b);
void StopCDMusic();

void DrawDebugText(int32_t x, int32_t y, const char* text);
void DrawDebugNumber(int32_t x, int32_t y, int32_t value);
void* GetBackBufferAddress();
void WaitKeyRelease(uint8_t scanCode);
void ShowFreeVideoMemory();
void DumpTexturePage(int32_t page, int32_t n);
void SaveScreenShot();
void DisableAutoRun();
void RestoreAutoRun();

// Releases both surfaces and returns every global here to its value at load (tests start clean).
void ResetVideoMemoryState();
