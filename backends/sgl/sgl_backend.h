// The PowerVR back-end's state: the bound SGL library and device, the context record handed to
// every drawing call, the batch whose per-vertex depth comes from the order of submission, and
// the SGL textures of the 17 pages.
#pragma once
#include <cstdint>

#include "backends/common/backend_interface.h"
#include "backends/common/device_library.h"
#include "host/sgl/sgl.h"

inline constexpr int SGL_BATCH_CAPACITY = 6000;
inline constexpr int SGL_RECORD_VERTICES = 8;
inline constexpr uint32_t SGL_TEXTURED_OPAQUE = 3, SGL_TEXTURED_SEMI = 0x203, SGL_UNTEXTURED_OPAQUE = 1,
                          SGL_UNTEXTURED_SEMI = 0x201;

struct SglCalls {
#define SGL_CALL_FIELD(name) name##_t name;
  SGL_NAMES(SGL_CALL_FIELD)
#undef SGL_CALL_FIELD
};

struct SglRecord {
  int16_t count;
  SglVertex vertices[SGL_RECORD_VERTICES];
};

struct ChipRow {
  int32_t kind;
  const char* identifier;
  const char* name;
};
extern const ChipRow ChipTable[6];

struct SglBackendState {
  SglCalls sgl;
  DeviceLibrary module;
  int32_t bound;
  int32_t device;
  int32_t deviceCreated;
  int32_t texturesCreated;
  int32_t chipKind;
  int32_t addressWord;
  uint8_t SglContext[SGL_CONTEXT_BYTES];
  SglRecord PolygonBatch[SGL_BATCH_CAPACITY];
  int32_t PolygonBatchPage[SGL_BATCH_CAPACITY];
  uint32_t PolygonBatchFlags[SGL_BATCH_CAPACITY];
  uint32_t batchCount;
  uint32_t dropped;
  int32_t PageTextureName[TEXTURE_PAGE_COUNT];
  float scaleX, scaleY;
  int32_t pitch;
  uint8_t pixelFormat;
  BackBufferPointerCallback backBuffer;
  void* ddSurfaceA;
  void* ddSurfaceB;
  int32_t renderFinished;
};
extern SglBackendState gSgl;

void ResetSglBackend();
// 0 bound (or already), -1 no library, -2 a name is missing (the library stays open).
int32_t LoadSglLibrary();
// The chip kind of an identifier text (the kind-0 row when none matches or there is none).
int32_t ChipKindOf(const char* identifier);
// The packing of the flat-line colour.
uint32_t PackVertexColour(int32_t red, int32_t green, int32_t blue, int32_t alpha);

extern "C" {
BACKEND_EXPORT int32_t pvrInit(int32_t width, int32_t height, int32_t filter);
BACKEND_EXPORT void pvrStartFrame(void);
BACKEND_EXPORT void pvrEndFrame(void);
BACKEND_EXPORT int32_t pvrShutdown(void);
BACKEND_EXPORT void InitDD(void* surfaceA, void* surfaceB);
BACKEND_EXPORT void pvrBlitScreen(void* picture, int32_t changed);
}
