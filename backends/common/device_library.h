// The run-time library of a hardware back-end's card ("glide2x.dll", "SGL.DLL"), loaded by name as
// the host's module rule says: "x.dll" is the shared object x.so (lower case), looked for in the
// folder of the back-end library itself, which lies beside the program or in the module folder.
// A stdcall-decorated name ("_name@8") finds the plain export of that name.
#pragma once

struct DeviceLibrary {
  void* handle;
};

// The library, or a null handle when it cannot be opened.
DeviceLibrary OpenDeviceLibrary(const char* fileName);
void* DeviceLibrarySymbol(DeviceLibrary library, const char* name);
// 1 when the library was open and is closed now.
int CloseDeviceLibrary(DeviceLibrary* library);
