/*
 * Gives the fuzz targets a scratch folder per process as their working directory, files written to
 * and removed from it, a sweep over a memory range, and a bound software renderer. FuzzFolder is
 * the base: its first call makes the folder, sets the host settings and starts the driver, and the
 * file functions and the renderer's binding go through it, so they may be called in any order.
 * Both set-ups are function-local statics and run once per process.
 */
#include "fuzz/target_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <vector>

#include "host/drivers/driver_choice.h"
#include "host/win/settings.h"
#include "port/renderer.h"
#include "tests/support/software_backend.h"

namespace {
char removeAtExit[512];  // a plain copy: the atexit handler runs after the string is gone
}

const std::string& FuzzFolder() {
  static const std::string folder = [] {
    struct stat st;
    std::string base = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) ? "/dev/shm" : "/tmp";
    std::string f = base + "/dunex_fuzz_" + std::to_string(::getpid());
    // Process numbers come round again, so a folder left under the same name is emptied before
    // use.
    std::string command = "rm -rf '" + f + "' && mkdir -p '" + f + "'";
    if (std::system(command.c_str()) != 0 || ::chdir(f.c_str()) != 0) {
      std::fprintf(stderr, "fuzz: cannot make the folder %s\n", f.c_str());
      std::abort();
    }
    HostSetSetting("DUNEX_DRIVER", "headless");
    HostSetSetting("DUNEX_REGISTRY", f + "/registry.reg");
    HostSetSetting("DUNEX_RUNTIME", f + "/windows");
    HostStartDriver();
    // The folder goes when the run ends; a crash leaves it for the post-mortem.
    std::snprintf(removeAtExit, sizeof removeAtExit, "rm -rf '%s'", f.c_str());
    std::atexit([] { (void)std::system(removeAtExit); });
    return f;
  }();
  return folder;
}

namespace {
std::string InFolder(std::string name) {
  std::replace(name.begin(), name.end(), '\\', '/');
  return name;
}
}  // namespace

void FuzzWriteFile(const std::string& game_name, const uint8_t* data, size_t size) {
  const std::string name = InFolder(game_name);
  std::string path = FuzzFolder() + "/" + name;
  // Makes the parents from the outside in: for a/b/c.dat first a, then a/b. The result is ignored
  // because they exist after the first input; a real failure shows at the open.
  for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
    ::mkdir((FuzzFolder() + "/" + name.substr(0, slash)).c_str(), 0755);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::abort();
  }
  while (size > 0) {
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
    ssize_t n = ::write(fd, data, size);
    if (n <= 0) std::abort();
    data += n;
    size -= static_cast<size_t>(n);
  }
  ::close(fd);
}

void FuzzRemoveFile(const std::string& name) { ::unlink((FuzzFolder() + "/" + InFolder(name)).c_str()); }

void FuzzTouch(const void* p, size_t n) {
  static uint8_t scratch[65536];
  const auto* bytes = static_cast<const uint8_t*>(p);
  for (size_t at = 0; at < n; at += sizeof scratch) std::memcpy(scratch, bytes + at, std::min(sizeof scratch, n - at));
}

bool FuzzUseSoftwareBackEnd() {
  static const bool bound = [] {
    FuzzFolder();
    char self[4096];
    // readlink adds no terminator, so the string is built from the returned count.
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return false;
    std::string folder(self, static_cast<size_t>(n));
    folder.erase(folder.rfind('/') + 1);
    // One drawing thread (the module reads its environment): a fuzz process runs on one core, its
    // workers are processes of their own.
    ::setenv("DUNEX_RASTER_THREADS", "1", 1);
    void* module = ::dlopen((folder + "swraster.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      std::fprintf(stderr, "fuzz: %s\n", ::dlerror());
      return false;
    }
    // Static, because the back-end keeps drawing into these buffers after the binding returns.
    static std::vector<uint16_t> back(640 * 480), vram(size_t{4096} * 768);
    return BindSoftwareBackEnd(module, back.data(), vram.data());
  }();
  return bound;
}
