#include "platform/d3d_device.h"

uint32_t d3dRequiredCaps = 0;
uint32_t d3dPreferredCaps = 0;
ExD3DDevice* d3dDeviceList = nullptr;
ExD3DDevice* d3dChosenDevice = nullptr;
ExTextureFormat* d3dTextureFormat = nullptr;
IDirect3DDevice2* d3dDevice = nullptr;

void ExScoreDevices() {
  // PLACEHOLDER(ExScoreDevices)
}

ExTextureFormat* ExChooseTextureFormat(ExD3DDevice* device, uint32_t mask) {
  // PLACEHOLDER(ExChooseTextureFormat)
  (void)mask;
  return device ? device->formats : nullptr;
}

int32_t D3DRenderModeOpen(ExMode* mode, int32_t flags) {
  // PLACEHOLDER(D3DRenderModeOpen)
  // No device is opened here: d3dDevice keeps what it holds (none unless a test put one there).
  (void)mode;
  (void)flags;
  return d3dDevice ? 0 : -1;
}

int32_t D3DRenderModeClose() {
  // PLACEHOLDER(D3DRenderModeClose)
  d3dDevice = nullptr;
  return 0;
}

int32_t ExSetBackgroundColour(int32_t red, int32_t green, int32_t blue) {
  // PLACEHOLDER(ExSetBackgroundColour)
  (void)red;
  (void)green;
  (void)blue;
  return 0;
}

void ExResetTextureCache() {
  // PLACEHOLDER(ExResetTextureCache)
}

uint32_t ExLoadPageTexture(int32_t page, int32_t flags, int32_t width, int32_t height, void* pixels) {
  // PLACEHOLDER(ExLoadPageTexture)
  (void)page;
  (void)flags;
  (void)width;
  (void)height;
  (void)pixels;
  return 0;
}

void ExHalveTexture(void* source, void* destination, int32_t sizeCode) {
  // PLACEHOLDER(ExHalveTexture)
  (void)source;
  (void)destination;
  (void)sizeCode;
}

HRESULT ExEnumD3DDevice(GUID*, LPSTR, LPSTR, D3DDEVICEDESC*, D3DDEVICEDESC*, LPVOID) {
  // PLACEHOLDER(ExEnumD3DDevice)
  return 1;
}

void ExFreeDriverDevices(ExDriver*) {
  // PLACEHOLDER(ExFreeDriverDevices)
}

void ExClearViewport(uint32_t) {
  // PLACEHOLDER(ExClearViewport)
}
