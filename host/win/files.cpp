/*
 * Maps Windows-style names to Linux paths and runs the file calls on the result. HostMapPath does
 * the work: it turns the slashes, swaps a drive prefix for its folder, and walks the components
 * through FindEntry to find their real spelling on disk. The drive table is shared and guarded by
 * its lock. HostHoldFolder stands apart and takes a Linux path as it is.
 */
#include "host/win/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "host/win/faults.h"

namespace {
std::mutex drivesLock;
std::map<char, std::string>& Drives() {
  static std::map<char, std::string> drives;
  return drives;
}

// Uses lstat, so a symbolic link counts as present even when its target is missing.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` whose name equals `name` without regard to case; exact matches first.
bool FindEntry(const std::string& folder, const std::string& name, std::string& found) {
  // An empty folder means the current directory, and the root is joined without a second slash.
  std::string exact = folder.empty() ? name : (folder == "/" ? "/" + name : folder + "/" + name);
  if (Exists(exact)) {
    found = name;
    return true;
  }
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return false;
  bool ok = false;
  while (struct dirent* entry = ::readdir(dir)) {
    // When several names differ only in case, the first one the directory lists is taken.
    if (::strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      ok = true;
      break;
    }
  }
  ::closedir(dir);
  return ok;
}
}  // namespace

void HostMapDrive(char letter, const std::string& folder) {
  std::lock_guard<std::mutex> guard(drivesLock);
  Drives()[static_cast<char>(std::toupper(static_cast<unsigned char>(letter)))] = folder;
}

void HostClearDrives() {
  std::lock_guard<std::mutex> guard(drivesLock);
  Drives().clear();
}

// With D mapped to /game, "D:\Data\a.txt" becomes "/Data/a.txt", loses its leading slash and is
// looked up from /game, giving "/game/DATA/A.TXT" if that is the spelling on disk. With D
// unmapped, the same name is looked up from the root.
std::string HostMapPath(const char* windowsName) {
  if (!windowsName) return {};
  std::string name(windowsName);
  for (char& c : name)
    if (c == '\\') c = '/';

  std::string base;  // "" = current directory
  if (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':') {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    name.erase(0, 2);
    // Held only for the table lookup and released before the folders are searched.
    std::lock_guard<std::mutex> guard(drivesLock);
    auto it = Drives().find(letter);
    if (it != Drives().end()) {
      base = it->second;
      while (!name.empty() && name[0] == '/') name.erase(0, 1);
    }
  }
  if (base.empty() && !name.empty() && name[0] == '/') base.assign(1, '/');

  // Split into components, folding "." and empty parts.
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    if (slash == std::string::npos) slash = name.size();
    std::string part = name.substr(start, slash - start);
    if (!part.empty() && part != ".") parts.push_back(part);
    start = slash + 1;
  }

  std::string path = base;
  bool lookUp = true;
  for (const std::string& part : parts) {
    std::string found = part;
    // After the first component that is not found, the rest are kept as given, since nothing can
    // exist below it. ".." is passed through for the system to resolve.
    if (lookUp && part != ".." && !FindEntry(path, part, found)) lookUp = false;
    if (path.empty())
      path = found;
    else if (path == "/")
      path.append(found);
    else
      path += "/" + found;
  }
  // An empty name ends up as the current directory, whereas a null one has already returned an
  // empty string.
  if (path.empty()) path = ".";
  return path;
}

FILE* HostFopen(const char* windowsName, const char* mode) {
  if (!windowsName || !mode || HostCallFails("fopen")) return nullptr;
  return std::fopen(HostMapPath(windowsName).c_str(), mode);
}

int HostOpenRead(const char* windowsName) {
  if (!windowsName) return -1;
  if (HostCallFails("open")) {
    errno = EACCES;  // as a file this process may not read
    return -1;
  }
  return ::open(HostMapPath(windowsName).c_str(), O_RDONLY | O_CLOEXEC);
}

int HostRemove(const char* windowsName) { return std::remove(HostMapPath(windowsName).c_str()); }

int HostRename(const char* fromName, const char* toName) {
  if (HostCallFails("rename")) return -1;
  return std::rename(HostMapPath(fromName).c_str(), HostMapPath(toName).c_str());
}

int HostMakeDirectory(const char* windowsName) {
  if (HostCallFails("mkdir")) {
    errno = EROFS;  // as a read-only folder refuses
    return -1;
  }
  return ::mkdir(HostMapPath(windowsName).c_str(), 0755);
}

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
  char cwd[4096];
  if (!::getcwd(cwd, sizeof cwd)) return 0;
  DWORD length = static_cast<DWORD>(std::strlen(cwd));
  // A buffer that is too small gets the size needed with the terminator, a good one the length
  // without it: for "/game", size 5 returns 6 and size 6 copies the text and returns 5.
  if (!buffer || size <= length) return length + 1;
  std::memcpy(buffer, cwd, length + 1);
  return length;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
  if (!path) return FALSE;
  return ::chdir(HostMapPath(path).c_str()) == 0 ? TRUE : FALSE;
}

bool HostHoldFolder(const std::string& folder, const std::string& lockName, std::string* why) {
  const std::string path = folder + "/" + lockName;
  // The descriptor stays open for the life of the process (the lock goes with it); programs it
  // starts do not inherit it.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (why) *why = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // Does not wait for the lock. It belongs to this one opening of the file, so a second call for
  // the same folder is refused even within the same process.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept now, because close may change errno before the message is made.
    const int error = errno;
    ::close(fd);
    if (why) *why = error == EWOULDBLOCK ? "another copy holds " + path : "cannot lock " + path + ": " + std::strerror(error);
    return false;
  }
  return true;
}
