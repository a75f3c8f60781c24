/*
 * Turns console-style packets, sort tables and environment records into calls on the back-end in
 * rendererEntryPoints. A frame clears a table, links packets into its entries, and hands one entry
 * to DrawDepthSortTable, which follows the links and dispatches each packet by its code byte.
 * ApplyDisplayEnv flips the page and restarts primitiveOrder, the number that falls with every
 * packet drawn. While frontEndMode is set, table drawing and PutDrawEnv are skipped and picture
 * uploads go through the work space instead.
 */
#include "port/console_graphics.h"

#include <cstring>

#include "backends/common/backend_interface.h"
#include "platform/app_shell.h"
#include "platform/fatal_errors.h"
#include "port/frame_timing.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/upcalls.h"
#include "port/video_memory.h"

// Counts down across all tables drawn between two ApplyDisplayEnv calls, so a packet drawn later
// carries a lower number.
int32_t primitiveOrder = 0;
int32_t drawPending = 0;
DrawEnv currentDrawEnv;
DisplayEnv currentDisplayEnv;
// x, y, width and height of the display record last applied; written only after the page flip and
// the quit check.
int16_t displayArea[4];
int16_t lastUploadRect[4];
int32_t imageBlitPending = 0;

namespace {
// More link words than the arena can hold distinct ones means the chain runs in a circle; a real
// frame meets a few thousand.
constexpr uint32_t kWalkStepLimit = 1u << 20;

// Goes byte by byte, so a packet needs no four-byte alignment.
uint32_t ReadWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void WriteWord(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

void DrawPacket(uint8_t* packet) {
  // Counted before the dispatch, so moves, mode changes and skipped codes use up a number too.
  // After the restart at 6000 the first packet gets 5999.
  --primitiveOrder;
  const RendererEntryPoints& r = rendererEntryPoints;
  DrawPacketFn draw = nullptr;
  switch (packet[PACKET_CODE] & CODE_KIND_MASK) {
    case CODE_DRAW_MOVE: r.DoDrMove(packet); return;
    case CODE_DRAW_MODE: r.DoDrMode(packet); return;
    case CODE_FLAT: draw = r.DrawFlat; break;
    case CODE_FLAT_TEXTURE: draw = r.DrawFlatTexture; break;
    case CODE_FLAT4: draw = r.DrawFlat4; break;
    case CODE_FLAT_TEXTURE4: draw = r.DrawFlatTexture4; break;
    case CODE_GOURAUD: draw = r.DrawGouraud; break;
    case CODE_GOURAUD_TEXTURE: draw = r.DrawGouraudTexture; break;
    case CODE_GOURAUD4: draw = r.DrawGouraud4; break;
    case CODE_GOURAUD_TEXTURE4: draw = r.DrawGouraudTexture4; break;
    case CODE_LINE_FLAT2: draw = r.DrawLineFlat2; break;
    case CODE_LINE_FLAT4: draw = r.DrawLineFlat4; break;
    case CODE_LINE_GOURAUD: draw = r.DrawLineGouraud; break;
    case CODE_TILE: draw = r.DrawTile; break;
    default: return;  // codes without a back-end export are skipped
  }
  draw(packet, primitiveOrder);
}
}  // namespace

// ---- Packets ----

void LinkPrimitive(uint32_t* entry, void* packet) {
  // The packet takes over the entry's old link and becomes its new head, so within one entry the
  // packet linked last is drawn first. Linking A and then B gives entry, B, A, then whatever the
  // entry pointed to before.
  auto* p = static_cast<uint8_t*>(packet);
  WriteWord(p + PACKET_TAG, *entry);
  *entry = PrimitiveLinkTo(p);
}

void SetPrimitiveTranslucent(void* packet, int32_t on) {
  auto* p = static_cast<uint8_t*>(packet);
  if (on)
    p[PACKET_CODE] |= CODE_SEMI_TRANSPARENT;
  else
    p[PACKET_CODE] &= static_cast<uint8_t>(~CODE_SEMI_TRANSPARENT);
}

void* InitTilePrimitive(void* packet) {
  // Replaces the whole code byte, so translucency has to be set after this call. The tag is left
  // as it was until LinkPrimitive writes it.
  static_cast<uint8_t*>(packet)[PACKET_CODE] = CODE_TILE;
  return packet;
}

void InitMovePacket(void* packet, const int16_t* rect, int32_t x, int32_t y) {
  auto* p = static_cast<uint8_t*>(packet);
  WriteWord(p + PACKET_TAG, 0);
  p[PACKET_CODE] = CODE_DRAW_MOVE;
  // Packs two coordinates into one word. The 16-bit casts keep the sign of a negative low half out
  // of the high half: (-1, 2) gives 0x0002FFFF.
  auto halves = [](int32_t low, int32_t high) {
    return static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16 | static_cast<uint16_t>(low);
  };
  WriteWord(p + MOVE_DEST_X, halves(x, y));
  WriteWord(p + MOVE_SRC_X, halves(rect[0], rect[1]));
  WriteWord(p + MOVE_WIDTH, halves(rect[2], rect[3]));
}

// Only the page word reaches the packet; the other arguments are ignored.
void InitDrawModePacket(void* packet, int32_t, int32_t, int32_t pageWord, const void*) {
  auto* p = static_cast<uint8_t*>(packet);
  WriteWord(p + PACKET_TAG, 0);
  p[PACKET_CODE] = CODE_DRAW_MODE;
  WriteWord(p + DRAW_MODE_TPAGE, static_cast<uint32_t>(pageWord));
}

// x counts in steps of 16 and its low four bits are lost. For (320, 480), 480 << 6 is 0x7800 and
// 320 >> 4 is 0x14, giving 0x7814.
uint16_t MakeClutWord(int32_t x, int32_t y) { return static_cast<uint16_t>((y << 6) | ((x >> 4) & 0x3F)); }

// x counts in steps of 64 and y in steps of 256, with the 512 bit of y moved up to bit 11. Colour
// mode 1, blend mode 2 at (640, 256) gives 0x80 + 0x40 + 0x10 + 0xA = 0xDA.
uint16_t MakeTexturePageWord(int32_t colourMode, int32_t blendMode, int32_t x, int32_t y) {
  return static_cast<uint16_t>(((colourMode & 3) << 7) | ((blendMode & 3) << 5) | ((y & 0x200) << 2) |
                               ((y >> 4) & 0x10) | ((x >> 6) & 0xF));
}

// ---- Tables and drawing ----

void ClearDepthSortTableReverse(uint32_t* table, int32_t n) {
  if (n <= 0) return;  // no entry to write
  // Entry 0 ends the chain and each other entry points one down, so a full draw starts at entry n
  // - 1. Clearing also drops all packets linked before.
  table[0] = 0;
  for (int32_t i = 1; i < n; ++i) table[i] = PlainLinkTo(&table[i - 1]);
}

void ClearDepthSortTableForward(uint32_t* table, int32_t n) {
  if (n <= 0) return;
  // The opposite direction: a full draw starts at entry 0, and the last entry ends the chain.
  for (int32_t i = 0; i + 1 < n; ++i) table[i] = PlainLinkTo(&table[i + 1]);
  table[n - 1] = 0;
}

void DrawDepthSortTable(uint32_t* entry) {
  if (frontEndMode) return;
  rendererEntryPoints.LoadTextures();
  uint32_t word = *entry;
  for (uint32_t steps = 0; word != 0; ++steps) {
    uint8_t* target = LinkTarget(word);
    if (!target) ExFatalError("DrawDepthSortTable", "Depth-sort link outside the packet arena");
    // A circular chain would otherwise never reach the zero link and the loop would hang.
    if (steps >= kWalkStepLimit) ExFatalError("DrawDepthSortTable", "Depth-sort table links into itself");
    // Links without this bit lead to another table entry, which draws nothing and only passes the
    // walk on.
    if (word & kPrimitiveLinkBit) DrawPacket(target);
    word = ReadWord(target);
  }
  // Set even when the chain was empty, but not when the front end made the call return early.
  drawPending = 1;
}

int32_t UploadImage(const int16_t* rect, const void* pixels) {
  if (frontEndMode) {
    ConvertPicture15ToWorkSpace(static_cast<const uint16_t*>(pixels));
    BlitWorkSpaceImageBackbuffer();
  } else {
    // A rectangle outside the console's video memory is refused: nothing stored, nothing blitted.
    int32_t x = rect[0], y = rect[1], w = rect[2], h = rect[3];
    // A rectangle that ends exactly on the edge passes. The sums are made in 32 bits from 16-bit
    // values, so they cannot overflow. The result is 0 here as on success, so the caller cannot
    // tell a refusal.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > VRAM_WIDTH || y + h > VRAM_HEIGHT) return 0;
    imageBlitPending = rendererEntryPoints.LoadImagePC(rect, static_cast<const uint8_t*>(pixels));
  }
  // The front-end path ignores the rectangle when converting, but it is still recorded here.
  std::memcpy(lastUploadRect, rect, sizeof lastUploadRect);
  BlitUploadedImage();
  return 0;
}

// ---- Environments and frames ----

DrawEnv* DefaultDrawEnv(DrawEnv* env, int32_t x, int32_t y, int32_t width, int32_t height) {
  env->clipX = static_cast<int16_t>(x);
  env->clipY = static_cast<int16_t>(y);
  env->clipWidth = static_cast<int16_t>(width);
  env->clipHeight = static_cast<int16_t>(height);
  env->offsetX = env->offsetY = 0;
  env->textureWindowX = env->textureWindowY = env->textureWindowWidth = env->textureWindowHeight = 0;
  env->texturePage = 0x800;
  env->dither = 1;
  env->drawOnDisplay = 1;
  env->clear = 0;
  env->clearRed = env->clearGreen = env->clearBlue = 0;
  return env;
}

DisplayEnv* DefaultDisplayEnv(DisplayEnv* env, int32_t x, int32_t y, int32_t width, int32_t height) {
  env->displayX = static_cast<int16_t>(x);
  env->displayY = static_cast<int16_t>(y);
  env->displayWidth = static_cast<int16_t>(width);
  env->displayHeight = static_cast<int16_t>(height);
  env->screenX = env->screenY = 0;
  // The screen size is fixed, whatever display width and height are passed.
  env->screenWidth = 640;
  env->screenHeight = 480;
  env->flagA = env->flagB = 0;
  return env;
}

void CopyCurrentDrawEnv(DrawEnv* env) { *env = currentDrawEnv; }
void CopyCurrentDisplayEnv(DisplayEnv* env) { *env = currentDisplayEnv; }

int32_t ApplyDrawEnv(DrawEnv* env) {
  currentDrawEnv = *env;
  // The back-end sees the record with its clear flag still set. In the front end the flag is
  // dropped without reaching it.
  if (!frontEndMode) rendererEntryPoints.PutDrawEnv(env);
  // The clear request is taken once: the caller's record forgets it, the current copy keeps it.
  if (env->clear) env->clear = 0;
  return 0;
}

DisplayEnv* ApplyDisplayEnv(DisplayEnv* env) {
  // Copied before the flip, so code run by FlipPage or HandleQuitRequest already finds the new
  // record current.
  currentDisplayEnv = *env;
  FlipPage(0);
  HandleQuitRequest(0);
  displayArea[0] = env->displayX;
  displayArea[1] = env->displayY;
  displayArea[2] = env->displayWidth;
  displayArea[3] = env->displayHeight;
  primitiveOrder = 6000;
  return env;
}

int32_t FrameSync(int32_t n) {
  WaitVerticalBlanks(n);
  return 0;
}

int32_t WaitDrawingDone(int32_t) { return 0; }
void SetDisplayEnabled(int32_t) {}

// ---- Library calls with nothing to do here ----

int32_t StartupNoOpA(int32_t) { return 0; }
int32_t StartupNoOpB() { return 0; }
int32_t StartupNoOpC(int32_t x) { return x; }
int32_t StartupNoOpD(int32_t) { return 0; }
int32_t StartupNoOpE(int32_t) { return 0; }
int32_t StartupNoOpF(int32_t) { return 0; }
int32_t StartupNoOpG(int32_t) { return 0; }
void StartupNoOpH() {}
int32_t StartupNoOpI(int32_t) { return 0; }
int32_t FileReadPrologue(int32_t) { return 0; }
// Takes no lock, so the section gives no exclusion between threads.
int32_t EnterAtomicSection() { return 0; }
void LeaveAtomicSection() {}
void ReadDoneNoOp() {}
// The callback is dropped and never called.
int32_t SetVerticalBlankCallback(void (*)()) { return 0; }

void ResetConsoleGraphicsState() {
  // Until ApplyDisplayEnv sets 6000, packets drawn after this are numbered from -1 down.
  primitiveOrder = 0;
  drawPending = 0;
  std::memset(&currentDrawEnv, 0, sizeof currentDrawEnv);
  std::memset(&currentDisplayEnv, 0, sizeof currentDisplayEnv);
  std::memset(displayArea, 0, sizeof displayArea);
  std::memset(lastUploadRect, 0, sizeof lastUploadRect);
  imageBlitPending = 0;
}
