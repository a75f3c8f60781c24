// What the recording back-end library keeps of the calls it gets, read by the tests through its
// extra exports "RecordingLog", "RecordingClear", "RecordingSetAnswer" and "RecordingInitArgsOf".
#pragma once
#include <cstdint>

#include "backends/common/backend_interface.h"

struct RecordingInitArgs {
  void* vram;
  void* workSpace;
  void* workSpacePage2;
  SurfaceDesc backBuffer;
  void* d3dDevice;
  BackendCallback callbackA;
  HalveTextureCallback callbackB;
  int32_t lastWord;
  SurfaceDesc vramSurface;  // from InitSurfaces
};

// The calls so far, one word each, separated by spaces: "Name" or "Name(args)"; drawing calls are
// "Name#id@order" with the packet's red byte as its id.
typedef const char* (*RecordingLogFn)();
typedef void (*RecordingClearFn)();
// The answer an export with a result gives from now on (pvrInit, pvrShutdown, fxDetect, fxInit,
// fxShutdown, LoadImagePC, RenderScene); 1 for the device calls and 0 for the rest at first.
typedef void (*RecordingSetAnswerFn)(const char* name, int32_t value);
typedef const RecordingInitArgs* (*RecordingInitArgsFn)();

// Every packet a drawing call got, in call order: one line each, "Name" then the packet's bytes
// (as many as its layout has) in hexadecimal, from export "RecordingPackets".
typedef const char* (*RecordingPacketsFn)();
