/*
 * Carries the Windows module calls over to dlopen, dlsym and dlclose. A file name is reduced to a
 * lower-case base name, the key of a table of loaded modules; loading the same key again only
 * raises its count, and the last FreeLibrary closes it. An HMODULE is a pointer to the table's
 * record, so it is dead after that last free. The program itself has a separate record outside the
 * table.
 */
#include "host/win/modules.h"

#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>

#include "host/win/faults.h"
#include "host/win/files.h"
#include "host/win/settings.h"

struct HostModule {
  void* handle;     // dlopen handle; the program's own for the main module
  std::string key;  // lower-case base name, e.g. "swraster.dll"
  int references;
};

namespace {
std::mutex modulesLock;
// Callers hold modulesLock for as long as they use the map or an iterator into it.
std::map<std::string, HostModule*>& Loaded() {
  static std::map<std::string, HostModule*> loaded;
  return loaded;
}

std::string ProgramFolder() {
  char path[4096];
  // readlink writes no final zero, so one byte is kept back for it.
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  path[n] = 0;
  char* slash = std::strrchr(path, '/');
  if (!slash) return ".";
  *slash = 0;
  return path;
}

// "bin\SwRaster.DLL" gives "swraster.dll", so folder and letter case do not matter to a lookup.
std::string BaseName(const std::string& name) {
  std::string n = name;
  for (char& c : n)
    if (c == '\\') c = '/';
  size_t slash = n.rfind('/');
  if (slash != std::string::npos) n = n.substr(slash + 1);
  for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return n;
}
}  // namespace

std::string HostModuleFolder() { return HostSetting("DUNEX_MODULES", ProgramFolder()); }

HMODULE LoadLibraryA(LPCSTR fileName) {
  if (!fileName || !*fileName || HostCallFails("LoadLibraryA")) return nullptr;
  std::string key = BaseName(fileName);
  std::string stem = key;
  if (stem.size() > 4 && stem.compare(stem.size() - 4, 4, ".dll") == 0) stem.resize(stem.size() - 4);
  if (stem.empty() || stem.find("..") != std::string::npos) return nullptr;

  std::lock_guard<std::mutex> guard(modulesLock);
  auto it = Loaded().find(key);
  if (it != Loaded().end()) {
    ++it->second->references;
    return it->second;
  }
  // Only the module folder is searched: a module's name never reaches outside it.
  std::string path = HostModuleFolder() + "/" + stem + ".so";
  // RTLD_NOW makes a module with unresolved functions fail here and not at a later call;
  // RTLD_LOCAL keeps its symbols from resolving those of modules loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  auto* module = new HostModule{handle, key, 1};
  Loaded()[key] = module;
  return module;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!module || !procName || HostCallFails("GetProcAddress")) return nullptr;
  // Ordinals (values below 65536) have no meaning for our modules.
  if (reinterpret_cast<uintptr_t>(procName) < 0x10000) return nullptr;
  void* symbol = ::dlsym(module->handle, procName);
  return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module) return FALSE;
  std::lock_guard<std::mutex> guard(modulesLock);
  auto it = Loaded().find(module->key);
  // The program's own record is not in the table, so freeing it returns FALSE and leaves it alone.
  if (it == Loaded().end() || it->second != module) return FALSE;
  if (--module->references > 0) return TRUE;
  Loaded().erase(it);
  ::dlclose(module->handle);
  delete module;
  return TRUE;
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
  static HostModule self{nullptr, "", 1};
  if (!moduleName) {
    if (!self.handle) self.handle = ::dlopen(nullptr, RTLD_NOW);
    return &self;
  }
  // Adds no reference: the handle lasts only while a LoadLibraryA caller still holds the module.
  std::lock_guard<std::mutex> guard(modulesLock);
  auto it = Loaded().find(BaseName(moduleName));
  return it == Loaded().end() ? nullptr : it->second;
}

DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string path;
  if (!module || module == GetModuleHandleA(nullptr)) {
    char exe[4096];
    ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return 0;
    path.assign(exe, static_cast<size_t>(n));
  } else {
    // Reports the name under which the module was loaded, such as "swraster.dll", not the .so that
    // was opened.
    path = HostModuleFolder() + "/" + module->key;
  }
  // A long path is cut to leave room for the zero: "/a/bc" with size 4 gives "/a/" and returns 3.
  DWORD length = static_cast<DWORD>(std::min<size_t>(path.size(), size - 1));
  std::memcpy(buffer, path.data(), length);
  buffer[length] = 0;
  return length;
}

int HostModuleLoadCount(const char* fileName) {
  std::lock_guard<std::mutex> guard(modulesLock);
  auto it = Loaded().find(BaseName(fileName ? fileName : ""));
  return it == Loaded().end() ? 0 : it->second->references;
}
