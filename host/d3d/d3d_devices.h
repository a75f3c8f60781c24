// How the host's display objects reach the Direct3D layer, and what tests ask of it.
//
// The devices of a driver are the "device3d" lines of the machine profile. A device with no
// feature words has everything a game asks: a hardware colour model, every device, triangle and
// texture capability the game scores, and the texture formats 8-bit palettised, 5-6-5, 1-5-5-5 and
// 4-4-4-4. Each feature word changes that:
//   emulation     a software-emulated device (no colour-model flag in its hardware description)
//   mono          its colour model is mono
//   nodevcaps     no device capabilities in the description
//   notricaps     no triangle capabilities in the description
//   nofilter, noperspective, nosubpixel, nofog, noalphablend, nocolourkey, noculling,
//   nozbuffer, nogouraud, noshading      the triangle capability of that name is missing
//   nodrawprimitive, nofloatvertex, novideotextures   the device capability is missing
//   noalphatextures   only 8-bit palettised and 5-6-5 formats
//   only565       the one format 5-6-5
//   narrowtextures    textures at most 128 texels wide
//   nodevice      the device cannot be created (so it lists no texture formats)
#pragma once
#include <cstddef>

#include <vector>

#include "host/d3d/d3d.h"
#include "host/ddraw/machine_profile.h"

// The 3D object of the display object of driver `driverIndex` (new reference), or none.
IDirect3D2* HostCreateDirect3D(size_t driverIndex);
// The texture interface of a texture surface (new reference), or none.
IDirect3DTexture2* HostD3DTextureOf(IDirectDrawSurface* surface);
// A surface is being destroyed: its device texture goes with it.
void HostD3DSurfaceGone(IDirectDrawSurface* surface);

// Objects of the layer still alive (devices, viewports, materials, texture interfaces).
int HostD3DLiveObjects();
// The device description and texture formats a profile device with these feature words has.
void HostD3DDescribeDevice(const HostDevice3D& device, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation);
// Every render state a device was given, in order (cleared when a device is made).
struct HostRenderStateChange {
  DWORD state;
  DWORD value;
};
const std::vector<HostRenderStateChange>& HostD3DRenderStateLog();
// Primitives drawn by devices since the last device was made.
int HostD3DPrimitivesDrawn();
