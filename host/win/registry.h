// The registry: keys and typed values kept in one text file shared by `game` and `Settings`
// (the setting DUNEX_REGISTRY names it). The file is read on every open key and replaced whole
// (host/win/atomic_file.h) on every change, so two programs see each other's values and a kill
// never leaves half a file. Lines the registry does not understand (comments, malformed values,
// whatever another program put there) are kept as they were; only changed values are rewritten.
//
// File layout, one value a line, under the key's full path in brackets:
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Quillfort\Dunex\Controls]
//   "Control 0"=dword:0000001e
//   "Name"="text"
//   "Blob"=hex:01,02,03
#pragma once
#include <string>

#include "host/win/types.h"

using REGSAM = DWORD;
using LSTATUS = LONG;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000000u)))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x80000003u)))

constexpr LSTATUS ERROR_SUCCESS = 0;
constexpr LSTATUS ERROR_FILE_NOT_FOUND = 2;
constexpr LSTATUS ERROR_ACCESS_DENIED = 5;
constexpr LSTATUS ERROR_INVALID_HANDLE = 6;
constexpr LSTATUS ERROR_INVALID_PARAMETER = 87;
constexpr LSTATUS ERROR_MORE_DATA = 234;
constexpr LSTATUS ERROR_CANTWRITE = 1013;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                        void* security, HKEY* result, DWORD* disposition);
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
LSTATUS RegCloseKey(HKEY key);

// The registry file in use.
std::string HostRegistryPath();

// Several changes as one transaction: between HostRegistryBeginChanges and
// HostRegistryCommitChanges the calls above read and change a copy of the file, and the commit
// replaces the file once, with every change or none. A failed call in between leaves the copy as
// it was; HostRegistryDropChanges throws the copy away. Other threads wait for the end.
void HostRegistryBeginChanges();
// ERROR_SUCCESS, or ERROR_CANTWRITE when the file could not be replaced (nothing was written).
LSTATUS HostRegistryCommitChanges();
void HostRegistryDropChanges();
// Why the registry file, which exists, cannot be read (its values then read as missing and it is
// never written); empty when it can be read or is not there.
std::string HostRegistryReadError();
// Why the last write of the registry file failed, for the user.
std::string HostRegistryWriteError();
