// A back-end library that draws nothing and records every call of the game, for the tests of the
// binding, the table walk and the renderer control. Built whole and in variants that lack one
// export (the build hides it).
#include "tests/port/recording_backend/recording_backend.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

namespace {
// Built on first use inside the function, so an export may record at whatever moment the library
// is first called. The text lives in the library itself, which is why each installed copy keeps a
// separate log.
std::string& Log() {
  static std::string log;
  return log;
}
// Keyed by export name. A name with no entry means the caller's own fallback applies, so an answer
// of 0 that was set is distinct from no answer.
std::map<std::string, int32_t>& Answers() {
  static std::map<std::string, int32_t> answers;
  return answers;
}
std::string& PacketLog() {
  static std::string log;
  return log;
}
// Filled in two steps: InitSurfaces stores only the video memory surface, InitVariables everything
// else.
RecordingInitArgs initArgs;

// Bytes of the packet kinds, by the family of the code.
int PacketBytes(uint8_t code) {
  // The low two bits of the code are masked off, so four neighbouring codes share one size: 0x2E &
  // 0xFC is 0x2C, the size of LAYOUT_FLAT_TEXTURE4.
  switch (code & 0xFC) {
    case 0x20: return LAYOUT_FLAT.size;
    case 0x24: return LAYOUT_FLAT_TEXTURE.size;
    case 0x28: return LAYOUT_FLAT4.size;
    case 0x2C: return LAYOUT_FLAT_TEXTURE4.size;
    case 0x30: return LAYOUT_GOURAUD.size;
    case 0x34: return LAYOUT_GOURAUD_TEXTURE.size;
    case 0x38: return LAYOUT_GOURAUD4.size;
    case 0x3C: return LAYOUT_GOURAUD_TEXTURE4.size;
    case 0x40: return LAYOUT_LINE_FLAT2.size;
    case 0x4C: return LAYOUT_LINE_FLAT4.size;
    case 0x50: return LAYOUT_LINE_GOURAUD.size;
    case 0x60: return TILE_SIZE;
    // A family not listed, such as 0x44 or 0x64, is dumped as its first 8 bytes only.
    default: return 8;
  }
}

// The separator goes before each entry but the first, so the log has no space at either end.
// Entries must hold no spaces themselves, or the words could no longer be told apart.
void Record(const std::string& entry) {
  if (!Log().empty()) Log() += ' ';
  Log() += entry;
}
// Writes to both logs: a packet with red byte 7 given to DrawFlat with order 12 adds
// "DrawFlat#7@12" to the call log and its bytes to the packet log.
void RecordDraw(const char* name, const uint8_t* packet, int32_t order) {
  Record(std::string(name) + "#" + std::to_string(packet[PACKET_R]) + "@" + std::to_string(order));
  std::string line = name;
  // Two digits and the terminator; a byte never needs more.
  char hex[3];
  // The length follows the packet's own code byte, not the export that received it.
  for (int i = 0; i < PacketBytes(packet[PACKET_CODE]); ++i) {
    std::snprintf(hex, sizeof hex, "%02x", packet[i]);
    line += (i == 0 ? " " : "") + std::string(hex);
  }
  PacketLog() += line + "\n";
}
// Looks up with find, since operator[] would insert a 0 and hide the fallback from then on.
int32_t Answer(const char* name, int32_t fallback) {
  auto it = Answers().find(name);
  return it == Answers().end() ? fallback : it->second;
}
}  // namespace

extern "C" {
// The pointer holds only until the log next changes, so a reader should copy the text at once.
BACKEND_EXPORT const char* RecordingLog() { return Log().c_str(); }
BACKEND_EXPORT const char* RecordingPackets() { return PacketLog().c_str(); }
// Drops the set answers too, so RecordingSetAnswer has to come after the clear.
BACKEND_EXPORT void RecordingClear() {
  Log().clear();
  PacketLog().clear();
  Answers().clear();
  std::memset(&initArgs, 0, sizeof initArgs);
}
BACKEND_EXPORT void RecordingSetAnswer(const char* name, int32_t value) { Answers()[name] = value; }
// Points at the live record: later init calls show through a pointer already taken.
BACKEND_EXPORT const RecordingInitArgs* RecordingInitArgsOf() { return &initArgs; }

void InitSurfaces(SurfaceDesc vram) {
  initArgs.vramSurface = vram;
  Record("InitSurfaces");
}
void InitVariables(void* vram, void* workSpace, void* workSpacePage2, SurfaceDesc backBuffer, void* d3dDevice,
                   BackendCallback callbackA, HalveTextureCallback callbackB, int32_t lastWord) {
  // The assignment below replaces the whole struct, so the surface from InitSurfaces is carried
  // over; left out of the list, it would be zeroed.
  SurfaceDesc vramSurface = initArgs.vramSurface;
  initArgs = RecordingInitArgs{vram, workSpace, workSpacePage2, backBuffer, d3dDevice, callbackA, callbackB,
                               lastWord, vramSurface};
  // Only the number is logged; the pointers and surfaces are read through RecordingInitArgsOf.
  Record("InitVariables(" + std::to_string(lastWord) + ")");
}
void ShowPage(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t page) {
  Record("ShowPage(" + std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," +
         std::to_string(y1) + "," + std::to_string(page) + ")");
}
void LoadTextures(void) { Record("LoadTextures"); }
void InitGouraud(int32_t blend, int32_t gouraud) {
  Record("InitGouraud(" + std::to_string(blend) + "," + std::to_string(gouraud) + ")");
}
void DrawGouraudTexture(uint8_t* p, int32_t o) { RecordDraw("DrawGouraudTexture", p, o); }
void DrawGouraudTexture4(uint8_t* p, int32_t o) { RecordDraw("DrawGouraudTexture4", p, o); }
void DrawGouraud(uint8_t* p, int32_t o) { RecordDraw("DrawGouraud", p, o); }
void DrawGouraud4(uint8_t* p, int32_t o) { RecordDraw("DrawGouraud4", p, o); }
void DrawLineGouraud(uint8_t* p, int32_t o) { RecordDraw("DrawLineGouraud", p, o); }
void DrawLineFlat4(uint8_t* p, int32_t o) { RecordDraw("DrawLineFlat4", p, o); }
void DrawLineFlat2(uint8_t* p, int32_t o) { RecordDraw("DrawLineFlat2", p, o); }
void DrawFlatTexture(uint8_t* p, int32_t o) { RecordDraw("DrawFlatTexture", p, o); }
void DrawFlatTexture4(uint8_t* p, int32_t o) { RecordDraw("DrawFlatTexture4", p, o); }
void DrawFlat(uint8_t* p, int32_t o) { RecordDraw("DrawFlat", p, o); }
void DrawFlat4(uint8_t* p, int32_t o) { RecordDraw("DrawFlat4", p, o); }
// The pixel pointer is not read; only the four words of the rectangle are logged.
int32_t LoadImagePC(const int16_t* rect, const uint8_t*) {
  Record("LoadImagePC(" + std::to_string(rect[0]) + "," + std::to_string(rect[1]) + "," + std::to_string(rect[2]) +
         "," + std::to_string(rect[3]) + ")");
  return Answer("LoadImagePC", 0);
}
int32_t RenderScene(void) {
  Record("RenderScene");
  return Answer("RenderScene", 0);
}
// Logged by the red byte alone, with no order and no entry in the packet log.
void DoDrMove(const uint8_t* p) { Record("DoDrMove#" + std::to_string(p[PACKET_R])); }
void DoDrMode(const uint8_t* p) { Record("DoDrMode#" + std::to_string(p[PACKET_R])); }
void DrawTile(uint8_t* p, int32_t o) { RecordDraw("DrawTile", p, o); }
void PutDrawEnv(const void* env) {
  int16_t clip[4];
  // Copies 8 bytes, so the environment must be at least that long, though only the first two words
  // are logged.
  std::memcpy(clip, env, sizeof clip);
  Record("PutDrawEnv(" + std::to_string(clip[0]) + "," + std::to_string(clip[1]) + ")");
}
void unpause_render(void) { Record("unpause_render"); }
void pause_render(void) { Record("pause_render"); }
void CalcShifts(SurfaceDesc) { Record("CalcShifts"); }

// The extras of the hardware kinds.
BACKEND_EXPORT void D3DBlitScreen(void*, int32_t) { Record("D3DBlitScreen"); }
// Falls back to 1, unlike LoadImagePC and RenderScene with 0; a test sets another answer to steer
// the caller.
BACKEND_EXPORT int32_t pvrInit(int32_t w, int32_t h, int32_t filter) {
  Record("pvrInit(" + std::to_string(w) + "," + std::to_string(h) + "," + std::to_string(filter) + ")");
  return Answer("pvrInit", 1);
}
BACKEND_EXPORT void pvrStartFrame(void) { Record("pvrStartFrame"); }
BACKEND_EXPORT void pvrEndFrame(void) { Record("pvrEndFrame"); }
BACKEND_EXPORT int32_t pvrShutdown(void) {
  Record("pvrShutdown");
  return Answer("pvrShutdown", 1);
}
BACKEND_EXPORT void InitDD(void*, void*) { Record("InitDD"); }
BACKEND_EXPORT void pvrBlitScreen(void*, int32_t) { Record("pvrBlitScreen"); }
BACKEND_EXPORT int32_t fxDetect(void) {
  Record("fxDetect");
  return Answer("fxDetect", 1);
}
// The argument named unused is logged as well, so a test can see what was passed.
BACKEND_EXPORT int32_t fxInit(int32_t unused, int32_t index, int32_t filter) {
  Record("fxInit(" + std::to_string(unused) + "," + std::to_string(index) + "," + std::to_string(filter) + ")");
  return Answer("fxInit", 1);
}
BACKEND_EXPORT void fxStartFrame(void) { Record("fxStartFrame"); }
BACKEND_EXPORT void fxEndFrame(void) { Record("fxEndFrame"); }
BACKEND_EXPORT int32_t fxShutdown(void) {
  Record("fxShutdown");
  return Answer("fxShutdown", 1);
}
BACKEND_EXPORT void BlitScreen(void*, int32_t, int32_t) { Record("BlitScreen"); }
BACKEND_EXPORT void ClearScreen(void) { Record("ClearScreen"); }
BACKEND_EXPORT void Flip(void) { Record("Flip"); }
BACKEND_EXPORT void fxGlideShutdown(void) { Record("fxGlideShutdown"); }
}  // extern "C"
