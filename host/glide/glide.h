// The Glide 2 run-time library as this host gives it: glide2x.so, loaded by name ("glide2x.dll")
// and bound by its decorated names, drawing through the OpenGL layer (host/gl) into a window of
// its own whose frames go to the screen through the layer's screen hook.
//
// The records are this host's own: a vertex of 60 bytes (screen coordinates carry the 786432.0
// bias that puts them on a 1/16-pixel grid), a texture description with a data pointer, a state
// block of 512 bytes, a hardware description with one board. Texture memory is 4 MB per unit
// from address 0; textures are sampled from it at their start address.
#pragma once
#include <cstdint>

struct GrTmuVertex {
  float sow, tow, oow;
};
struct GrVertex {
  float x, y, z;
  float r, g, b;
  float ooz;
  float a;
  float oow;
  GrTmuVertex tmuvtx[2];
};
static_assert(sizeof(GrVertex) == 60, "the vertex the back-end fills");

struct GrTexInfo {
  int32_t smallLod, largeLod, aspectRatio, format;
  const void* data;
};

struct GrState {
  uint8_t opaque[512];
};

struct GrVoodooConfig {
  int32_t fbRam, fbiRev, nTexelfx, sliDetect;
  int32_t tmuRev[2], tmuRam[2];
};
struct GrSst96Config {
  int32_t fbRam, nTexelfx;
};
struct GrAt3dConfig {
  int32_t rev;
};
struct GrSstConfig {
  int32_t type;  // 0 Voodoo Graphics, 1 SST-96, 2 AT3D, 3 Voodoo2
  GrVoodooConfig voodoo;
  GrSst96Config sst96;
  GrAt3dConfig at3d;
};
struct GrHwConfiguration {
  int32_t num_sst;
  GrSstConfig SSTs[4];
};

// Values the back-end passes.
constexpr int32_t GR_RESOLUTION_320x200 = 0, GR_RESOLUTION_512x384 = 3, GR_RESOLUTION_640x400 = 6,
                  GR_RESOLUTION_640x480 = 7, GR_RESOLUTION_800x600 = 8, GR_RESOLUTION_1024x768 = 12;
constexpr int32_t GR_TEXFMT_ARGB_1555 = 11;
constexpr uint32_t GR_MIPMAPLEVELMASK_BOTH = 3;
constexpr int32_t GR_LFB_SRC_FMT_555 = 1;
constexpr int32_t GR_BUFFER_BACKBUFFER = 1;

// The 121 names in the order the back-end looks them up, with the bytes of their arguments
// (the decoration of the name) and whether the back-end calls them.
#define GLIDE_NAMES(X)                                                                                          \
  X(ConvertAndDownloadRle, 64, 0) X(grAADrawLine, 8, 0) X(grAADrawPoint, 4, 0) X(grAADrawPolygon, 12, 0)        \
  X(grAADrawPolygonVertexList, 8, 0) X(grAADrawTriangle, 24, 0) X(grAlphaBlendFunction, 16, 1)                  \
  X(grAlphaCombine, 20, 1) X(grAlphaControlsITRGBLighting, 4, 0) X(grAlphaTestFunction, 4, 0)                   \
  X(grAlphaTestReferenceValue, 4, 0) X(grBufferClear, 12, 1) X(grBufferNumPending, 0, 1) X(grBufferSwap, 4, 1)  \
  X(grCheckForRoom, 4, 0) X(grChromakeyMode, 4, 1) X(grChromakeyValue, 4, 1) X(grClipWindow, 16, 0)             \
  X(grColorCombine, 20, 1) X(grColorMask, 8, 0) X(grConstantColorValue, 4, 1) X(grConstantColorValue4, 16, 0)   \
  X(grCullMode, 4, 1) X(grDepthBiasLevel, 4, 0) X(grDepthBufferFunction, 4, 0) X(grDepthBufferMode, 4, 0)       \
  X(grDepthMask, 4, 1) X(grDisableAllEffects, 0, 0) X(grDitherMode, 4, 0) X(grDrawLine, 8, 1)                   \
  X(grDrawPlanarPolygon, 12, 0) X(grDrawPlanarPolygonVertexList, 8, 0) X(grDrawPoint, 4, 0)                     \
  X(grDrawPolygon, 12, 1) X(grDrawPolygonVertexList, 8, 1) X(grDrawTriangle, 12, 1) X(grErrorSetCallback, 4, 0) \
  X(grFogColorValue, 4, 0) X(grFogMode, 4, 0) X(grFogTable, 4, 0) X(grGammaCorrectionValue, 4, 1)               \
  X(grGlideGetState, 4, 1) X(grGlideGetVersion, 4, 0) X(grGlideInit, 0, 1) X(grGlideSetState, 4, 1)             \
  X(grGlideShamelessPlug, 4, 0) X(grGlideShutdown, 0, 1) X(grHints, 8, 0) X(grLfbConstantAlpha, 4, 0)           \
  X(grLfbConstantDepth, 4, 0) X(grLfbLock, 24, 0) X(grLfbReadRegion, 28, 0) X(grLfbUnlock, 8, 0)                \
  X(grLfbWriteColorFormat, 4, 0) X(grLfbWriteColorSwizzle, 8, 0) X(grLfbWriteRegion, 32, 1)                     \
  X(grRenderBuffer, 4, 1) X(grResetTriStats, 0, 0) X(grSplash, 20, 0) X(grSstControl, 4, 1) X(grSstIdle, 0, 0)  \
  X(grSstIsBusy, 0, 0) X(grSstOrigin, 4, 0) X(grSstPerfStats, 4, 0) X(grSstQueryBoards, 4, 1)                   \
  X(grSstQueryHardware, 4, 1) X(grSstResetPerfStats, 0, 0) X(grSstScreenHeight, 0, 1)                           \
  X(grSstScreenWidth, 0, 1) X(grSstSelect, 4, 1) X(grSstStatus, 0, 0) X(grSstVRetraceOn, 0, 0)                  \
  X(grSstVideoLine, 0, 0) X(grSstWinClose, 0, 1) X(grSstWinOpen, 28, 1) X(grTexCalcMemRequired, 16, 0)          \
  X(grTexClampMode, 12, 1) X(grTexCombine, 28, 1) X(grTexCombineFunction, 8, 0) X(grTexDetailControl, 16, 0)    \
  X(grTexDownloadMipMap, 16, 0) X(grTexDownloadMipMapLevel, 32, 1) X(grTexDownloadMipMapLevelPartial, 40, 0)    \
  X(grTexDownloadTable, 12, 0) X(grTexDownloadTablePartial, 20, 0) X(grTexFilterMode, 12, 1)                    \
  X(grTexLodBiasValue, 8, 0) X(grTexMaxAddress, 4, 1) X(grTexMinAddress, 4, 1) X(grTexMipMapMode, 12, 0)        \
  X(grTexMultibase, 8, 0) X(grTexMultibaseAddress, 20, 0) X(grTexNCCTable, 8, 0) X(grTexSource, 16, 1)          \
  X(grTexTextureMemRequired, 8, 1) X(grTriStats, 8, 0) X(gu3dfGetInfo, 8, 0) X(gu3dfLoad, 8, 0)                 \
  X(guAADrawTriangleWithClip, 12, 0) X(guAlphaSource, 4, 0) X(guColorCombineFunction, 4, 0)                     \
  X(guDrawPolygonVertexListWithClip, 8, 0) X(guDrawTriangleWithClip, 12, 0) X(guEncodeRLE16, 16, 0)             \
  X(guEndianSwapBytes, 4, 0) X(guEndianSwapWords, 4, 0) X(guFogGenerateExp, 8, 0) X(guFogGenerateExp2, 8, 0)    \
  X(guFogGenerateLinear, 12, 0) X(guFogTableIndexToW, 4, 0) X(guTexAllocateMemory, 60, 0)                       \
  X(guTexChangeAttributes, 48, 0) X(guTexCombineFunction, 8, 0) X(guTexCreateColorMipMap, 0, 0)                 \
  X(guTexDownloadMipMap, 12, 0) X(guTexDownloadMipMapLevel, 12, 0) X(guTexGetCurrentMipMap, 4, 0)               \
  X(guTexGetMipMapInfo, 4, 0) X(guTexMemQueryAvail, 4, 0) X(guTexMemReset, 0, 0) X(guTexSource, 4, 0)

// The signatures of the functions the back-end calls.
using grAlphaBlendFunction_t = void (*)(int32_t, int32_t, int32_t, int32_t);
using grAlphaCombine_t = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using grBufferClear_t = void (*)(uint32_t, uint32_t, uint32_t);
using grBufferNumPending_t = int32_t (*)();
using grBufferSwap_t = void (*)(int32_t);
using grChromakeyMode_t = void (*)(int32_t);
using grChromakeyValue_t = void (*)(uint32_t);
using grColorCombine_t = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using grConstantColorValue_t = void (*)(uint32_t);
using grCullMode_t = void (*)(int32_t);
using grDepthMask_t = void (*)(int32_t);
using grDrawLine_t = void (*)(const GrVertex*, const GrVertex*);
using grDrawPolygon_t = void (*)(int32_t, const int32_t*, const GrVertex*);
using grDrawPolygonVertexList_t = void (*)(int32_t, const GrVertex*);
using grDrawTriangle_t = void (*)(const GrVertex*, const GrVertex*, const GrVertex*);
using grGammaCorrectionValue_t = void (*)(float);
using grGlideGetState_t = void (*)(GrState*);
using grGlideInit_t = void (*)();
using grGlideSetState_t = void (*)(const GrState*);
using grGlideShutdown_t = void (*)();
using grLfbWriteRegion_t = int32_t (*)(int32_t, uint32_t, uint32_t, int32_t, uint32_t, uint32_t, int32_t, const void*);
using grRenderBuffer_t = void (*)(int32_t);
using grSstControl_t = int32_t (*)(uint32_t);
using grSstQueryBoards_t = int32_t (*)(GrHwConfiguration*);
using grSstQueryHardware_t = int32_t (*)(GrHwConfiguration*);
using grSstScreenHeight_t = float (*)();
using grSstScreenWidth_t = float (*)();
using grSstSelect_t = void (*)(int32_t);
using grSstWinClose_t = void (*)();
using grSstWinOpen_t = int32_t (*)(uint32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using grTexClampMode_t = void (*)(int32_t, int32_t, int32_t);
using grTexCombine_t = void (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
using grTexDownloadMipMapLevel_t = void (*)(int32_t, uint32_t, int32_t, int32_t, int32_t, int32_t, uint32_t, const void*);
using grTexFilterMode_t = void (*)(int32_t, int32_t, int32_t);
using grTexMaxAddress_t = uint32_t (*)(int32_t);
using grTexMinAddress_t = uint32_t (*)(int32_t);
using grTexSource_t = void (*)(int32_t, uint32_t, uint32_t, const GrTexInfo*);
using grTexTextureMemRequired_t = uint32_t (*)(uint32_t, const GrTexInfo*);

// Controls of this substitute for tests (plain names, looked up with dlsym): the board it reports
// (type, texture units, texture memory per unit; 0 boards when `boards` is 0), and what it has
// counted since the last call of HostGlideReset.
extern "C" {
typedef void (*HostGlideSetBoardFn)(int32_t boards, int32_t type, int32_t tmus, uint32_t textureMemory);
typedef int32_t (*HostGlideCountFn)(const char* what);  // "init", "swap", "polygons", "lines", "open"
typedef void (*HostGlideResetFn)(void);
}
