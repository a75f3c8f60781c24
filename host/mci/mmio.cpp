/*
 * Reads files through a private buffer that is filled on demand. Plain reads copy out of it, chunk
 * navigation is built on those reads and on seeks, and the info calls let a caller consume the
 * buffer directly. All of them share one logical position, bufferOffset plus next. A caller that
 * reads directly must hand its pointer back through mmioSetInfo or mmioAdvance before the other
 * calls can see how far it got.
 */
#include "host/mci/mmio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/win/faults.h"
#include "host/win/files.h"

// The rule is next <= end <= buffer.size(). The vector is never resized, so pointers given out by
// mmioGetInfo hold until the file is closed.
struct HostMmioFile {
  std::FILE* file = nullptr;
  std::vector<char> buffer = std::vector<char>(8192);
  long bufferOffset = 0;  // file offset of buffer[0]
  size_t next = 0;        // next unread byte of the buffer
  size_t end = 0;         // end of the valid bytes
  long Position() const { return bufferOffset + static_cast<long>(next); }
};

namespace {

// Reloads from the logical position, so unread bytes move to the front: with offset 0 and next
// 8000, the new buffer starts at file offset 8000. End of file is a success with end 0.
bool Refill(HostMmioFile& f) {
  long position = f.Position();
  // The stream's own position can't be relied on, because mmioSeek changes only the logical one.
  if (std::fseek(f.file, position, SEEK_SET) != 0) return false;
  f.bufferOffset = position;
  f.next = 0;
  f.end = std::fread(f.buffer.data(), 1, f.buffer.size(), f.file);
  return !std::ferror(f.file);
}

bool ReadExact(HostMmioFile& f, void* destination, LONG count) {
  return mmioRead(&f, static_cast<HPSTR>(destination), count) == count;
}

// Builds the value low byte first whatever the host's byte order, matching mmioFOURCC: 10 00 00 00
// in hex gives 16.
DWORD U32(const unsigned char* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}

}  // namespace

HMMIO mmioOpenA(LPSTR fileName, MMIOINFO* info, DWORD) {
  if (info) info->wErrorRet = MMSYSERR_NOERROR;
  if (!fileName || HostCallFails("mmioOpenA")) {
    if (info) info->wErrorRet = MMIOERR_FILENOTFOUND;
    return nullptr;
  }
  std::FILE* file = HostFopen(fileName, "rb");
  if (!file) {
    if (info) info->wErrorRet = MMIOERR_FILENOTFOUND;
    return nullptr;
  }
  auto* handle = new HostMmioFile;
  handle->file = file;
  return handle;
}

MMRESULT mmioClose(HMMIO file, UINT) {
  if (!file) return MMIOERR_INVALIDPARAM;
  std::fclose(file->file);
  delete file;
  return MMSYSERR_NOERROR;
}

LONG mmioSeek(HMMIO file, LONG offset, int origin) {
  if (!file || HostCallFails("mmioSeek")) return -1;
  long base = 0;
  if (origin == SEEK_CUR) {
    // ftell would be wrong here, since the stream has usually run ahead to the end of the buffer.
    base = file->Position();
  } else if (origin == SEEK_END) {
    if (std::fseek(file->file, 0, SEEK_END) != 0) return -1;
    base = std::ftell(file->file);
  } else if (origin != SEEK_SET) {
    return -1;
  }
  long target = base + offset;
  if (target < 0 || target > 0x7FFFFFFF) return -1;
  file->bufferOffset = target;
  // Emptying the buffer makes the next read refill at the target. Nothing is read now, so seeking
  // past the end succeeds and the next read returns 0.
  file->next = file->end = 0;
  return static_cast<LONG>(target);
}

LONG mmioRead(HMMIO file, HPSTR destination, LONG count) {
  if (!file || count < 0 || (!destination && count > 0)) return -1;
  LONG done = 0;
  // A read may span refills: for 100 bytes with next 8150 and end 8192, it copies 42, refills and
  // copies 58. A failed refill gives -1 even after some bytes were copied.
  while (done < count) {
    if (file->next >= file->end) {
      if (!Refill(*file)) return -1;
      if (file->end == 0) break;
    }
    size_t n = std::min(static_cast<size_t>(count - done), file->end - file->next);
    std::memcpy(destination + done, file->buffer.data() + file->next, n);
    file->next += n;
    done += static_cast<LONG>(n);
  }
  return done;
}

MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags) {
  if (!file || !chunk) return MMIOERR_INVALIDPARAM;
  // The wanted values are saved because a match overwrites the record; a failed search leaves it
  // unchanged.
  const FOURCC wantId = chunk->ckid;
  const FOURCC wantType = chunk->fccType;
  // The search ends at the parent's end (its data offset counts from the type field).
  long limit = parent ? static_cast<long>(parent->dwDataOffset) + static_cast<long>(parent->cksize) : 0x7FFFFFFF;
  for (;;) {
    long start = file->Position();
    if (start + 8 > limit) return MMIOERR_CHUNKNOTFOUND;
    unsigned char header[8];
    if (!ReadExact(*file, header, 8)) return MMIOERR_CHUNKNOTFOUND;
    MMCKINFO found{};
    found.ckid = U32(header);
    found.cksize = U32(header + 4);
    found.dwDataOffset = static_cast<DWORD>(start + 8);
    bool hasType = found.ckid == FOURCC_RIFF || found.ckid == FOURCC_LIST;
    // Reading the type leaves the position at the first child: after entering a RIFF chunk at
    // offset 0, it is 12.
    if (hasType) {
      unsigned char type[4];
      if (!ReadExact(*file, type, 4)) return MMIOERR_CHUNKNOTFOUND;
      found.fccType = U32(type);
    }
    bool match = true;
    // Without a find flag the first chunk matches.
    if (flags & MMIO_FINDCHUNK) match = found.ckid == wantId;
    if (flags & MMIO_FINDRIFF) match = found.ckid == FOURCC_RIFF && found.fccType == wantType;
    if (flags & MMIO_FINDLIST) match = found.ckid == FOURCC_LIST && found.fccType == wantType;
    if (match) {
      *chunk = found;
      return MMSYSERR_NOERROR;
    }
    // Data at 20 with size 5 leads to 26, pad byte included. A list that doesn't match is skipped
    // whole, so its children are not searched.
    long skip = static_cast<long>(found.dwDataOffset) + static_cast<long>(found.cksize) + (found.cksize & 1);
    if (skip > limit || skip > 0x7FFFFFFF || mmioSeek(file, static_cast<LONG>(skip), SEEK_SET) < 0)
      return MMIOERR_CHUNKNOTFOUND;
  }
}

MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT) {
  if (!file || !chunk) return MMIOERR_INVALIDPARAM;
  // Computed from the chunk record alone, so it works wherever the position is now.
  long end = static_cast<long>(chunk->dwDataOffset) + static_cast<long>(chunk->cksize) + (chunk->cksize & 1);
  if (end > 0x7FFFFFFF || mmioSeek(file, static_cast<LONG>(end), SEEK_SET) < 0) return MMIOERR_CANNOTSEEK;
  return MMSYSERR_NOERROR;
}

MMRESULT mmioGetInfo(HMMIO file, MMIOINFO* info, UINT) {
  if (!file || !info) return MMIOERR_INVALIDPARAM;
  std::memset(info, 0, sizeof *info);
  info->dwFlags = MMIO_ALLOCBUF;
  info->cchBuffer = static_cast<LONG>(file->buffer.size());
  info->pchBuffer = file->buffer.data();
  info->pchNext = file->buffer.data() + file->next;
  info->pchEndRead = file->buffer.data() + file->end;
  info->pchEndWrite = file->buffer.data() + file->buffer.size();
  info->lBufOffset = static_cast<LONG>(file->bufferOffset);
  info->lDiskOffset = static_cast<LONG>(file->bufferOffset + static_cast<long>(file->end));
  return MMSYSERR_NOERROR;
}

MMRESULT mmioSetInfo(HMMIO file, const MMIOINFO* info, UINT) {
  if (!file || !info) return MMIOERR_INVALIDPARAM;
  // Only a pointer into this file's valid bytes is accepted, and only pchNext is taken over.
  if (info->pchBuffer != file->buffer.data() || info->pchNext < info->pchBuffer ||
      info->pchNext > file->buffer.data() + file->end)
    return MMIOERR_INVALIDPARAM;
  file->next = static_cast<size_t>(info->pchNext - info->pchBuffer);
  return MMSYSERR_NOERROR;
}

MMRESULT mmioAdvance(HMMIO file, MMIOINFO* info, UINT) {
  if (!file) return MMIOERR_INVALIDPARAM;
  // The caller's pointer must be taken first, because the refill starts from it. At the end of the
  // file the call still succeeds, with pchNext equal to pchEndRead.
  if (info && mmioSetInfo(file, info, 0) != MMSYSERR_NOERROR) return MMIOERR_INVALIDPARAM;
  if (HostCallFails("mmioAdvance")) return MMIOERR_CANNOTREAD;
  if (!Refill(*file)) return MMIOERR_CANNOTREAD;
  if (info) mmioGetInfo(file, info, 0);
  return MMSYSERR_NOERROR;
}
