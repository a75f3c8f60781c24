#include "port/pending_issue9.h"

#include <cstring>
#include <vector>

ConsoleRect displayArea;
ConsoleRect lastUploadRect;
int32_t imageBlitPending = 0;
int32_t drawPending = 0;

namespace {
alignas(64) uint8_t packetArena[kPacketArenaSize];
std::vector<uint8_t> vramMemory;
std::vector<uint8_t> workSpaceMemory;
}  // namespace

uint8_t* const packetArenaBase = packetArena;

// Subtracts the arena base without a range check, so the caller must pass an address inside the
// arena. PacketAddress is the inverse.
uint32_t PacketLinkWord(const void* address) {
  return static_cast<uint32_t>(static_cast<const uint8_t*>(address) - packetArenaBase);
}

// Bit 0 only marks the kind of link and is dropped: both 0x24 and 0x25 give base + 0x24.
uint8_t* PacketAddress(uint32_t linkWord) { return packetArenaBase + (linkWord & 0x0FFFFFFEu); }

// Coordinates are narrowed to 16 bits. Every field is set except carried, which keeps what the
// caller had in it.
DrawEnv* DefaultDrawEnv(DrawEnv* env, int32_t x, int32_t y, int32_t width, int32_t height) {
  // PLACEHOLDER(DefaultDrawEnv)
  env->clip = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
               static_cast<int16_t>(height)};
  env->offsetX = env->offsetY = 0;
  env->textureWindow = {0, 0, 0, 0};
  env->texturePage = 0x800;
  env->dither = 1;
  env->drawOnDisplay = 1;
  env->clearFlag = 0;
  env->clearRed = env->clearGreen = env->clearBlue = 0;
  return env;
}

DisplayEnv* DefaultDisplayEnv(DisplayEnv* env, int32_t x, int32_t y, int32_t width, int32_t height) {
  // PLACEHOLDER(DefaultDisplayEnv)
  env->displayArea = {static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(width),
                      static_cast<int16_t>(height)};
  env->screenArea = {0, 0, 640, 480};
  env->flags[0] = env->flags[1] = 0;
  return env;
}

// Only the rectangle is recorded, so rect must not be null; the pixels are ignored.
int32_t UploadImage(const ConsoleRect* rect, const void*) {
  // PLACEHOLDER(UploadImage)
  lastUploadRect = *rect;
  return 0;
}

int32_t WaitDrawingDone(int32_t) {
  // PLACEHOLDER(WaitDrawingDone)
  return 0;
}

int32_t EnterAtomicSection() {
  // PLACEHOLDER(EnterAtomicSection)
  return 0;
}

void LeaveAtomicSection() {
  // PLACEHOLDER(LeaveAtomicSection)
}

void ReadDoneNoOp() {
  // PLACEHOLDER(ReadDoneNoOp)
}

int32_t SetVerticalBlankCallback(void (*)()) {
  // PLACEHOLDER(SetVerticalBlankCallback)
  return 0;
}

void DetectRenderers() {
  // PLACEHOLDER(DetectRenderers)
}

int32_t PresentFrame() {
  // PLACEHOLDER(PresentFrame)
  return 1;
}

void CallBackendLoadTextures() {
  // PLACEHOLDER(CallBackendLoadTextures)
}

uint32_t tickBase = 0;

void ResetTickBase() {
  // PLACEHOLDER(ResetTickBase)
}

void DetectJoysticks() {
  // PLACEHOLDER(DetectJoysticks)
}

int32_t soundEnabled = 0;
ConsoleVoice consoleVoices[kConsoleVoiceCount];
uint8_t padBuffers[2][kPadBufferSize];

void StartSoundOutput() {
  // PLACEHOLDER(StartSoundOutput)
}

void LoadGameSounds(int32_t) {
  // PLACEHOLDER(LoadGameSounds)
}

void SetMasterLevels(const MasterLevels*) {
  // PLACEHOLDER(SetMasterLevels)
}

uint8_t* vramPixels = nullptr;
uint8_t* workSpacePixels = nullptr;
uint8_t* workSpacePage2 = nullptr;
int32_t debugTextX = 0, debugTextY = 0;

// Allocates once, two bytes per pixel. Later calls keep both the contents and the address, so a
// pointer from LockVram stays valid.
void CreateVramSurface() {
  // PLACEHOLDER(CreateVramSurface)
  // The memory stands in for the surface; it lives as long as the process, as the surface does.
  if (vramMemory.empty()) vramMemory.assign(size_t{kVramWidth} * kVramHeight * 2, 0);
}

void CreateWorkSpaceSurface() {
  // PLACEHOLDER(CreateWorkSpaceSurface)
  if (workSpaceMemory.empty()) workSpaceMemory.assign(size_t{kWorkSpaceWidth} * kWorkSpaceHeight * 2, 0);
}

namespace {
// Fills a description for 16-bit pixels: width 4096 gives a pitch of 8192 bytes, width 640 gives
// 1280. Returns 0 and leaves out untouched when the memory has not been created yet. The pixel
// format stays zero.
int32_t Describe(DDSURFACEDESC* out, std::vector<uint8_t>& memory, int width, int height) {
  if (!out || memory.empty()) return 0;
  std::memset(out, 0, sizeof *out);
  out->dwSize = sizeof *out;
  out->dwWidth = static_cast<DWORD>(width);
  out->dwHeight = static_cast<DWORD>(height);
  out->lPitch = width * 2;
  out->lpSurface = memory.data();
  return 1;
}
}  // namespace

int32_t LockVram(DDSURFACEDESC* out) {
  // PLACEHOLDER(LockVram)
  return Describe(out, vramMemory, kVramWidth, kVramHeight);
}

int32_t UnlockVram() {
  // PLACEHOLDER(UnlockVram)
  return 1;
}

int32_t LockWorkSpace(DDSURFACEDESC* out) {
  // PLACEHOLDER(LockWorkSpace)
  return Describe(out, workSpaceMemory, kWorkSpaceWidth, kWorkSpaceHeight);
}

int32_t UnlockWorkSpace() {
  // PLACEHOLDER(UnlockWorkSpace)
  return 1;
}

void CalcDisplayShifts() {
  // PLACEHOLDER(CalcDisplayShifts)
}

void ConvertPicture15ToWorkSpace(const uint16_t*) {
  // PLACEHOLDER(ConvertPicture15ToWorkSpace)
}

void BlitWorkSpaceScaled(int32_t, int32_t) {
  // PLACEHOLDER(BlitWorkSpaceScaled)
}

void BlitFrontEndSurface3dfx(int32_t, int32_t, int32_t, int32_t) {
  // PLACEHOLDER(BlitFrontEndSurface3dfx)
}

void BlitFrontEndSurfacePvr(int32_t, int32_t, int32_t, int32_t) {
  // PLACEHOLDER(BlitFrontEndSurfacePvr)
}

void BlitFrontEndSurfaceD3D(int32_t, int32_t, int32_t, int32_t) {
  // PLACEHOLDER(BlitFrontEndSurfaceD3D)
}

void BlitFrontEndSurfaceSoft(int32_t, int32_t, int32_t, int32_t) {
  // PLACEHOLDER(BlitFrontEndSurfaceSoft)
}

// The arena and the two surface memories are not cleared here, so their contents carry over from
// one test to the next.
void ResetPendingIssue9PortState() {
  displayArea = lastUploadRect = {0, 0, 0, 0};
  imageBlitPending = drawPending = 0;
  tickBase = 0;
  soundEnabled = 0;
  std::memset(consoleVoices, 0, sizeof consoleVoices);
  std::memset(padBuffers, 0, sizeof padBuffers);
  debugTextX = debugTextY = 0;
  vramPixels = workSpacePixels = workSpacePage2 = nullptr;
}

// Each entry links to the one before it, so a walk starts at entry n - 1 and ends at entry 0. With
// n = 3 and the table at offset 0x100 the entries become 0, 0x100 and 0x104. The table must lie in
// the arena but not at its base, where entry 1 would hold 0 and end the chain early.
void ClearDepthSortTableReverse(uint32_t* table, int32_t n) {
  // PLACEHOLDER(ClearDepthSortTableReverse)
  if (n <= 0) return;
  table[0] = 0;
  for (int32_t i = 1; i < n; ++i) table[i] = PacketLinkWord(&table[i - 1]);
}
