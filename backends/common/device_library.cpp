/*
 * Opens a card's run-time library from the folder this code was itself loaded from, finds
 * functions in it by plain or decorated name, and closes it again. The handle travels in a small
 * record that the caller keeps; a null handle marks a library that is not open, and the lookup and
 * the close both accept it.
 */
#include "backends/common/device_library.h"

#include <dlfcn.h>

#include <cctype>
#include <string>

namespace {
// The folder of this library (the back-end that holds this code).
std::string OwnFolder() {
  Dl_info info{};
  // The address of a function in this module makes dladdr report the module's own file, not the
  // program's.
  if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname) return ".";
  std::string path = info.dli_fname;
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}
}  // namespace

DeviceLibrary OpenDeviceLibrary(const char* fileName) {
  if (!fileName) return DeviceLibrary{nullptr};
  std::string name;
  for (const char* c = fileName; *c; ++c) {
    // Each separator discards what was gathered so far, so only the last path part survives:
    // "C:\X\SGL.DLL" ends as "sgl.so".
    if (*c == '/' || *c == '\\') name.clear();
    else name += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0) name.replace(name.size() - 4, 4, ".so");
  if (name.empty()) return DeviceLibrary{nullptr};
  return DeviceLibrary{dlopen((OwnFolder() + "/" + name).c_str(), RTLD_NOW | RTLD_LOCAL)};
}

void* DeviceLibrarySymbol(DeviceLibrary library, const char* name) {
  if (!library.handle || !name) return nullptr;
  if (void* s = dlsym(library.handle, name)) return s;
  const std::string n = name;
  const size_t at = n.rfind('@');
  if (n.size() < 4 || n[0] != '_' || at == std::string::npos || at < 2 || at + 1 >= n.size()) return nullptr;
  for (size_t i = at + 1; i < n.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(n[i]))) return nullptr;
  // For "_name@8" the '@' is at 5, so four characters from position 1 give "name".
  return dlsym(library.handle, n.substr(1, at - 1).c_str());
}

int CloseDeviceLibrary(DeviceLibrary* library) {
  if (!library || !library->handle) return 0;
  const int ok = dlclose(library->handle) == 0 ? 1 : 0;
  library->handle = nullptr;
  return ok;
}
