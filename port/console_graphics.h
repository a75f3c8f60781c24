// The console graphics library as the game calls it: packet set-up, depth-sort tables and their
// walk into the bound back-end, draw and display environments, image uploads, the frame sync and
// the empty library calls that mean nothing on this machine.
//
// Tables and packets live in the packet arena (port/packet_arena.h); their link words are arena
// offsets. A reverse table of n entries holds 0 in entry 0 and a link to entry i - 1 in entry i and
// is walked from entry n - 1; a forward table links entry i to i + 1, ends with 0 in entry n - 1 and
// is walked from entry 0.
#pragma once
#include <cstdint>

// Draw environment. The back-end reads only the clip rectangle; the rest is carried along.
struct DrawEnv {
  int16_t clipX, clipY, clipWidth, clipHeight;
  int16_t offsetX, offsetY;
  int16_t textureWindowX, textureWindowY, textureWindowWidth, textureWindowHeight;
  uint16_t texturePage;
  uint8_t dither;
  uint8_t drawOnDisplay;
  uint8_t clear;
  uint8_t clearRed, clearGreen, clearBlue;
  uint8_t extra[64];
};
static_assert(sizeof(DrawEnv) == 92, "a draw environment is 92 bytes");

// Display environment: the part of video memory shown and where on the screen.
struct DisplayEnv {
  int16_t displayX, displayY, displayWidth, displayHeight;
  int16_t screenX, screenY, screenWidth, screenHeight;
  uint8_t flagA, flagB;
  uint8_t spare[2];
};
static_assert(sizeof(DisplayEnv) == 20, "a display environment is 20 bytes");

// Count handed to the back-end with every primitive: 6000 at each display environment, one less
// for every packet the walker meets.
extern int32_t primitiveOrder;
// Set by every walk outside the front end; the present step reads and clears it.
extern int32_t drawPending;
extern DrawEnv currentDrawEnv;
extern DisplayEnv currentDisplayEnv;
extern int16_t displayArea[4];     // x, y, width, height of the last display environment
extern int16_t lastUploadRect[4];  // x, y, width, height of the last upload
extern int32_t imageBlitPending;   // the last answer of the back-end's image upload

// ---- Packets ----
// The packet's tag word takes the entry's old content; the entry links to the packet.
void LinkPrimitive(uint32_t* entry, void* packet);
void SetPrimitiveTranslucent(void* packet, int32_t on);
void* InitTilePrimitive(void* packet);
// A video-memory move of rect (x, y, width, height) to (x, y).
void InitMovePacket(void* packet, const int16_t* rect, int32_t x, int32_t y);
void InitDrawModePacket(void* packet, int32_t drawOnDisplay, int32_t dither, int32_t pageWord, const void* window);
uint16_t MakeClutWord(int32_t x, int32_t y);
uint16_t MakeTexturePageWord(int32_t colourMode, int32_t blendMode, int32_t x, int32_t y);

// ---- Tables and drawing ----
void ClearDepthSortTableReverse(uint32_t* table, int32_t n);
void ClearDepthSortTableForward(uint32_t* table, int32_t n);
// Walks the chain that starts at the link word `entry` and hands every packet to the back-end.
// A chain that loops or leaves the arena ends the program with a fatal error.
void DrawDepthSortTable(uint32_t* entry);
// 16-bit pixels into the emulated video memory (in the front end: a 640 x 480 picture into the
// work surface and onto the back buffer). Returns 0.
int32_t UploadImage(const int16_t* rect, const void* pixels);

// ---- Environments and frames ----
DrawEnv* DefaultDrawEnv(DrawEnv* env, int32_t x, int32_t y, int32_t width, int32_t height);
DisplayEnv* DefaultDisplayEnv(DisplayEnv* env, int32_t x, int32_t y, int32_t width, int32_t height);
void CopyCurrentDrawEnv(DrawEnv* env);
void CopyCurrentDisplayEnv(DisplayEnv* env);
int32_t ApplyDrawEnv(DrawEnv* env);
DisplayEnv* ApplyDisplayEnv(DisplayEnv* env);
int32_t FrameSync(int32_t n);
int32_t WaitDrawingDone(int32_t x);
void SetDisplayEnabled(int32_t on);

// ---- Library calls with nothing to do here ----
int32_t StartupNoOpA(int32_t x);
int32_t StartupNoOpB();
int32_t StartupNoOpC(int32_t x);
int32_t StartupNoOpD(int32_t x);
int32_t StartupNoOpE(int32_t x);
int32_t StartupNoOpF(int32_t x);
int32_t StartupNoOpG(int32_t x);
void StartupNoOpH();
int32_t StartupNoOpI(int32_t x);
int32_t FileReadPrologue(int32_t x);
int32_t EnterAtomicSection();
void LeaveAtomicSection();
void ReadDoneNoOp();
// The vertical-blank wait runs the tick work itself, so nothing is installed.
int32_t SetVerticalBlankCallback(void (*callback)());

// Back to the values at load (tests start clean).
void ResetConsoleGraphicsState();
