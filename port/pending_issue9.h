// Services of the port layer that the game shell calls and that parallel work builds: the console
// graphics library, back-end binding, frame timing and input mapping, sound start-up and voices,
// and the emulated video memory and work surface. Declared here under their own names until their
// owners' files take them over.
#pragma once
#include <cstddef>
#include <cstdint>

#include "host/ddraw/surface_desc.h"

// ---- Console graphics library ----

// A rectangle of console video memory: x, y, width, height in 16-bit words.
struct ConsoleRect {
  int16_t x, y, w, h;
};
static_assert(sizeof(ConsoleRect) == 8);

struct DrawEnv {
  ConsoleRect clip;
  int16_t offsetX, offsetY;
  ConsoleRect textureWindow;
  uint16_t texturePage;
  uint8_t dither;
  uint8_t drawOnDisplay;
  uint8_t clearFlag;
  uint8_t clearRed, clearGreen, clearBlue;
  uint8_t carried[64];
};
static_assert(sizeof(DrawEnv) == 92);

struct DisplayEnv {
  ConsoleRect displayArea;
  ConsoleRect screenArea;
  uint8_t flags[2];
  uint8_t spare[2];
};
static_assert(sizeof(DisplayEnv) == 20);

DrawEnv* DefaultDrawEnv(DrawEnv* env, int32_t x, int32_t y, int32_t width, int32_t height);
DisplayEnv* DefaultDisplayEnv(DisplayEnv* env, int32_t x, int32_t y, int32_t width, int32_t height);
int32_t UploadImage(const ConsoleRect* rect, const void* pixels);
int32_t WaitDrawingDone(int32_t x);
int32_t EnterAtomicSection();
void LeaveAtomicSection();
void ReadDoneNoOp();
int32_t SetVerticalBlankCallback(void (*callback)());

extern ConsoleRect displayArea;
extern ConsoleRect lastUploadRect;
extern int32_t imageBlitPending;
extern int32_t drawPending;

// The packet arena: one block that holds every depth-sort table and packet. Link and tag words
// hold even byte offsets from its base, bit 0 marking a primitive link; offset 0 is never a packet.
constexpr size_t kPacketArenaSize = size_t{8} << 20;
extern uint8_t* const packetArenaBase;
// The link word of an address inside the arena (its byte offset).
uint32_t PacketLinkWord(const void* address);
// The address a link word names (bit 0 and the top four bits cleared).
uint8_t* PacketAddress(uint32_t linkWord);

// ---- Back-end binding ----
void DetectRenderers();
int32_t PresentFrame();
// The bound back-end's LoadTextures export.
void CallBackendLoadTextures();

// ---- Frame timing and input mapping ----
extern uint32_t tickBase;
void ResetTickBase();
void DetectJoysticks();

// ---- Sound start-up, console voices and pads ----
extern int32_t soundEnabled;
void StartSoundOutput();
void LoadGameSounds(int32_t map);

struct ConsoleVoice {
  int32_t state;           // 1 keyed on, -1 free
  int32_t platformVoice;   // -1 none
  int32_t volume;          // hundredths of a decibel
  uint32_t attributes[16]; // the last VoiceAttributes applied; left and right volume at bytes 8, 10
};
constexpr int kConsoleVoiceCount = 24;
extern ConsoleVoice consoleVoices[kConsoleVoiceCount];

// The common sound-attribute record: mask, master left/right at 4 and 6, CD left/right at 16, 18.
struct MasterLevels {
  uint32_t mask;
  int16_t masterLeft, masterRight;
  int16_t unread8[4];
  int16_t cdLeft, cdRight;
  uint32_t unread20[3];
};
static_assert(sizeof(MasterLevels) == 32);
void SetMasterLevels(const MasterLevels* levels);

// Two console controller packets: status, kind (high nibble pad type), buttons active low.
constexpr int kPadBufferSize = 34;
extern uint8_t padBuffers[2][kPadBufferSize];

// ---- Emulated video memory and work surface ----
constexpr int kVramWidth = 4096;
constexpr int kVramHeight = 768;
constexpr int kWorkSpaceWidth = 640;
constexpr int kWorkSpaceHeight = 3840;
extern uint8_t* vramPixels;
extern uint8_t* workSpacePixels;
extern uint8_t* workSpacePage2;
extern int32_t debugTextX, debugTextY;
void CreateVramSurface();
void CreateWorkSpaceSurface();
int32_t LockVram(DDSURFACEDESC* out);
int32_t UnlockVram();
int32_t LockWorkSpace(DDSURFACEDESC* out);
int32_t UnlockWorkSpace();
void CalcDisplayShifts();
void ConvertPicture15ToWorkSpace(const uint16_t* picture);
void BlitWorkSpaceScaled(int32_t xy, int32_t wh);
void BlitFrontEndSurface3dfx(int32_t xy, int32_t wh, int32_t displayXy, int32_t displayWh);
void BlitFrontEndSurfacePvr(int32_t xy, int32_t wh, int32_t displayXy, int32_t displayWh);
void BlitFrontEndSurfaceD3D(int32_t xy, int32_t wh, int32_t displayXy, int32_t displayWh);
void BlitFrontEndSurfaceSoft(int32_t xy, int32_t wh, int32_t displayXy, int32_t displayWh);

// Back to the values at load (tests start clean).
void ResetPendingIssue9PortState();

// Reverse depth-sort table of n entries: entry 0 holds 0, entry i the link to entry i - 1.
void ClearDepthSortTableReverse(uint32_t* table, int32_t n);
