/*
 * Reads whole files through plain descriptors, either into the caller's buffer or into a block
 * from ExAlloc. LoadFile cuts the file to the buffer's capacity, while LoadFileAlloc refuses one
 * that does not fit; both close the descriptor on every path after a successful open.
 */
#include "port/file_access.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "host/win/files.h"
#include "platform/memory_blocks.h"

int32_t FileOpen(const char* name) {
  if (!name) return -1;
  return HostOpenRead(name);
}

int32_t FileSize(int32_t descriptor) {
  struct stat st;
  if (descriptor < 0 || ::fstat(descriptor, &st) != 0) return -1;
  // Sizes and offsets here are int32, so a larger file is reported as a failure rather than
  // wrapped.
  if (st.st_size > INT32_MAX) return -1;
  return static_cast<int32_t>(st.st_size);
}

int32_t FileRead(int32_t descriptor, void* buffer, int32_t count) {
  if (descriptor < 0 || count < 0 || (!buffer && count > 0)) return -1;
  int32_t done = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // One read may return fewer bytes than asked, so the loop goes on until the count is met or the
  // file ends. An error after some bytes returns the partial count.
  while (done < count) {
    ssize_t n = ::read(descriptor, out + done, static_cast<size_t>(count - done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? done : -1;
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t FileClose(int32_t descriptor) {
  if (descriptor >= 0) ::close(descriptor);
  return 0;
}

int32_t LoadFile(const char* name, void* buffer, int32_t capacity) {
  int32_t fd = FileOpen(name);
  if (fd < 0) return -1;
  int32_t size = FileSize(fd);
  int32_t count = std::min(std::max(size, 0), std::max(capacity, 0));
  int32_t got = FileRead(fd, buffer, count);
  FileClose(fd);
  return got;
}

void* LoadFileAlloc(const char* name, void* buffer, uint32_t* length, uint32_t capacity) {
  if (!length) return nullptr;
  int32_t fd = FileOpen(name);
  if (fd < 0) return nullptr;
  int32_t size = FileSize(fd);
  if (size < 0 || (buffer && static_cast<uint32_t>(size) > capacity)) {
    FileClose(fd);
    return nullptr;
  }
  *length = static_cast<uint32_t>(size);
  // The length is already stored here, so a later failure shows only in the null result.
  bool allocated = false;
  if (!buffer) {
    buffer = ExAlloc(static_cast<uint32_t>(size));
    if (!buffer) {
      FileClose(fd);
      return nullptr;
    }
    allocated = true;
  }
  constexpr int32_t kPiece = 32766;
  int32_t offset = 0;
  while (offset != size) {
    // A 70000-byte file is read as 32766, 32766 and 4468 bytes.
    int32_t want = std::min(kPiece, size - offset);
    int32_t got = FileRead(fd, static_cast<uint8_t*>(buffer) + offset, want);
    if (got != want) {
      // Only a block allocated here is freed; the caller's own buffer stays theirs, possibly
      // partly filled.
      if (allocated) ExFree(buffer);
      FileClose(fd);
      return nullptr;
    }
    offset += got;
  }
  FileClose(fd);
  return buffer;
}
