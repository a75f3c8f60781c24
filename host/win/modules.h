// Modules: "x.dll" is the shared object x.so beside the program (or in the folder the setting
// DUNEX_MODULES names); exports are found by name with dlsym.
#pragma once
#include <string>

#include "host/win/types.h"

HMODULE LoadLibraryA(LPCSTR fileName);
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
BOOL FreeLibrary(HMODULE module);
// NULL: the program itself. Named modules are found only when loaded.
HMODULE GetModuleHandleA(LPCSTR moduleName);
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

// The folder that LoadLibraryA looks in first.
std::string HostModuleFolder();
// How many times a module of this file name is loaded now (tests check that libraries are freed).
int HostModuleLoadCount(const char* fileName);
