// Functions of other services that the display, input and movie code call before those services
// are built. Each stands as a marked placeholder in pending_issue3.cpp.
#pragma once
#include <cstdint>

#include "host/ddraw/ddraw.h"

struct ExDriver;

// Direct3D device choice: the device callback of the driver enumeration; context is the ExDriver.
HRESULT ExEnumD3DDevice(GUID* guid, LPSTR description, LPSTR name, D3DDEVICEDESC* hardware, D3DDEVICEDESC* emulation,
                        LPVOID context);
// Direct3D device choice: frees the Direct3D device records of one driver.
void ExFreeDriverDevices(ExDriver* driver);
// Direct3D render mode: clears the viewport (flags D3DCLEAR_TARGET 1, D3DCLEAR_ZBUFFER 2).
void ExClearViewport(uint32_t flags);
