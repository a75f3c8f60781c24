// The 16-byte identifier the DirectX-style interfaces use for devices.
#pragma once
#include <cstring>

#include "host/win/types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);
using LPGUID = GUID*;
using LPCGUID = const GUID*;

inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
