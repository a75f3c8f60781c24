// Windows-style file names on the Linux tree. A name may use backslashes, a drive prefix ("D:\")
// and any letter case; it is mapped to an existing Linux path by looking each component up
// without regard to case. Relative names are taken from the current directory.
#pragma once
#include <cstdio>
#include <string>

#include "host/win/types.h"

// The Linux path for a Windows-style name. Components that exist are matched case-insensitively;
// the rest are kept as given, so a file can still be created.
std::string HostMapPath(const char* windowsName);

// Drive letters: "X:" is mapped to a folder (by default the drive prefix is just dropped and the
// rest is taken from the root for "\..." or from the current directory otherwise).
void HostMapDrive(char letter, const std::string& folder);
void HostClearDrives();

// The run-time library's file calls over mapped names.
FILE* HostFopen(const char* windowsName, const char* mode);
int HostOpenRead(const char* windowsName);  // binary read-only descriptor, or -1
int HostRemove(const char* windowsName);
int HostRename(const char* fromName, const char* toName);
// 0, or -1 with errno (the fault "mkdir" fails it as a read-only folder does, EROFS).
int HostMakeDirectory(const char* windowsName);

// Current directory as the game sees it.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);

// Holds the folder for this process alone until it ends: an exclusive lock on the file
// `lockName` in it (made when missing). False when another process holds it, or the lock cannot
// be taken (why in *why). Two copies of a program on one folder would overwrite each other's files.
bool HostHoldFolder(const std::string& folder, const std::string& lockName, std::string* why);
