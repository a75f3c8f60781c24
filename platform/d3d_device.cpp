#include "platform/d3d_device.h"

void ExResetTextureCache() {
  // PLACEHOLDER(ExResetTextureCache)
}

void D3DRenderModeClose() {
  // PLACEHOLDER(D3DRenderModeClose)
}
