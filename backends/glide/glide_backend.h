// The 3Dfx back-end's state: the bound Glide library, the window, the batch of Glide vertices and
// the texture memory manager that keeps the 17 pages resident on the card.
#pragma once
#include <cstdint>

#include "backends/common/backend_interface.h"
#include "backends/common/device_library.h"
#include "host/glide/glide.h"

inline constexpr int GLIDE_NAME_COUNT = 121;
inline constexpr int GLIDE_BATCH_CAPACITY = 6000;
inline constexpr int GLIDE_RECORD_VERTICES = 16;
inline constexpr int GLIDE_MAX_TMUS = 2;
inline constexpr uint32_t TWO_MEGABYTES = 2097152;
inline constexpr float GLIDE_BIAS = 786432.0f;

// The functions of the table that are called, by name.
struct GlideCalls {
#define GLIDE_CALL_FIELD(name, bytes, used) GLIDE_CALL_FIELD_##used(name)
#define GLIDE_CALL_FIELD_1(name) name##_t name;
#define GLIDE_CALL_FIELD_0(name)
  GLIDE_NAMES(GLIDE_CALL_FIELD)
#undef GLIDE_CALL_FIELD_0
#undef GLIDE_CALL_FIELD_1
#undef GLIDE_CALL_FIELD
};

struct GlideRecord {
  int16_t count;
  GrVertex vertices[GLIDE_RECORD_VERTICES];
};

struct TexPageRecord {
  int16_t loaded;
  uint32_t start;
  int32_t tmu;
  GrTexInfo info;
};

struct GlideBackendState {
  void* GlidePointerTable[GLIDE_NAME_COUNT];
  GlideCalls gr;
  DeviceLibrary module;
  int32_t bound;
  int32_t firstOpen;
  GrHwConfiguration board;
  int32_t tmuCount;
  int32_t resolutionCode;
  GrState startupState, pauseState;
  double scaleX, scaleY;
  int32_t blendFlag, gouraudFlag;
  GlideRecord PolygonBatch[GLIDE_BATCH_CAPACITY];
  int32_t PolygonBatchPage[GLIDE_BATCH_CAPACITY];
  int32_t PolygonBatchMode[GLIDE_BATCH_CAPACITY];
  uint32_t batchCount;
  uint32_t dropped;
  uint32_t TmuNextFree[GLIDE_MAX_TMUS];
  TexPageRecord TexPages[128];
  uint32_t totalTextureMemory;
};
extern GlideBackendState gGlide;
extern const float PageVScale[18];

// Back to the state at load.
void ResetGlideBackend();
// 1 when every name was found; 0 when the library or a name is missing (the library stays open).
int32_t LoadGlideLibrary();
// Glide's combine and blend functions per semi-transparency mode.
void SetBlendState(int32_t mode, bool textured);

// The texture memory manager.
int32_t TexSizeToLod(int32_t width, int32_t height);
int32_t TexAspectCode(int32_t width, int32_t height);
int32_t AllocTextureMemory(int32_t tmu, uint32_t size, uint32_t* start);
int32_t DownloadTexture(uint16_t* texels, int32_t width, int32_t height, int32_t tmu, int32_t mipmap, bool halve,
                        int32_t page);
void ResetTextureMemory();
void MakeMipLevel(const uint16_t* source, uint16_t* destination, int32_t level);

extern "C" {
BACKEND_EXPORT int32_t fxDetect(void);
BACKEND_EXPORT int32_t fxInit(int32_t unused, int32_t resolutionIndex, int32_t filter);
BACKEND_EXPORT void fxStartFrame(void);
BACKEND_EXPORT void fxEndFrame(void);
BACKEND_EXPORT int32_t fxShutdown(void);
BACKEND_EXPORT void fxGlideShutdown(void);
BACKEND_EXPORT void BlitScreen(void* picture, int32_t width, int32_t height);
BACKEND_EXPORT void ClearScreen(void);
BACKEND_EXPORT void Flip(void);
}
