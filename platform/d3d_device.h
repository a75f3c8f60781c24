// Direct3D device choice, render mode and the page-texture cache.
#pragma once

void ExResetTextureCache();
void D3DRenderModeClose();
