#include "host/win/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/win/faults.h"

namespace {
// The folder part and the name part of a path ("." for a bare name).
void SplitPath(const std::string& path, std::string* folder, std::string* name) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) {
    *folder = ".";
    *name = path;
  } else {
    *folder = slash == 0 ? "/" : path.substr(0, slash);
    *name = path.substr(slash + 1);
  }
}

bool Fail(std::string* error, const std::string& what, const std::string& path, int code) {
  if (error) *error = "cannot " + what + " " + path + ": " + std::strerror(code);
  errno = code;
  return false;
}

bool WriteAll(int fd, const unsigned char* p, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
}  // namespace

std::string HostTemporaryPath(const std::string& path) { return path + ".tmp." + std::to_string(::getpid()); }

bool HostReplaceFile(const std::string& path, const void* data, size_t size, std::string* error) {
  if (path.empty()) return Fail(error, "write", "(no name)", ENOENT);
  if (size > 0 && !data) return Fail(error, "write", path, EINVAL);
  std::string temp = HostTemporaryPath(path);
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Fail(error, "write", path, errno);
  // The new file keeps the permissions of the one it replaces.
  struct stat old;
  if (::stat(path.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);
  bool written = true;
  int code = 0;
  if (HostCallFails("ReplaceFileWrite")) {
    written = false;
    code = ENOSPC;
  } else if (!WriteAll(fd, static_cast<const unsigned char*>(data), size)) {
    written = false;
    code = errno;
  }
  if (written && ::fsync(fd) != 0) {
    written = false;
    code = errno;
  }
  if (::close(fd) != 0 && written) {
    written = false;
    code = errno;
  }
  if (!written) {
    ::unlink(temp.c_str());
    return Fail(error, "write", path, code);
  }
  bool renamed = false;
  if (HostCallFails("ReplaceFileRename"))
    code = EROFS;
  else if (::rename(temp.c_str(), path.c_str()) == 0)
    renamed = true;
  else
    code = errno;
  if (!renamed) {
    ::unlink(temp.c_str());
    return Fail(error, "replace", path, code);
  }
  // The rename is in the folder: flush the folder so that it is on the disk too. Some file
  // systems refuse to flush a folder; the file is in place either way.
  std::string folder, name;
  SplitPath(path, &folder, &name);
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    (void)::fsync(dir);
    ::close(dir);
  }
  return true;
}

void HostRemoveStaleTemporaries(const std::string& path) {
  std::string folder, name;
  SplitPath(path, &folder, &name);
  const std::string prefix = name + ".tmp.";
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (struct dirent* entry = ::readdir(dir)) {
    const char* e = entry->d_name;
    if (std::strncmp(e, prefix.c_str(), prefix.size()) != 0) continue;
    const char* digits = e + prefix.size();
    if (*digits == 0 || std::strlen(digits) > 9 || std::strspn(digits, "0123456789") != std::strlen(digits)) continue;
    pid_t pid = static_cast<pid_t>(std::atol(digits));
    if (pid == ::getpid()) continue;
    // Gone: kill with signal 0 finds no such process. EPERM means it runs under another user.
    if (pid > 0 && ::kill(pid, 0) == 0) continue;
    if (pid > 0 && errno != ESRCH) continue;
    ::unlink((folder + "/" + e).c_str());
  }
  ::closedir(dir);
}
