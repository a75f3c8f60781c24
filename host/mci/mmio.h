// Buffered multimedia file I/O with RIFF chunk navigation: the calls the wave-file readers make.
// Names are Windows-style and mapped like every other file name (host/win/files.h).
#pragma once
#include "host/win/types.h"

using FOURCC = DWORD;
constexpr FOURCC mmioFOURCC(char a, char b, char c, char d) {
  return static_cast<FOURCC>(static_cast<BYTE>(a)) | (static_cast<FOURCC>(static_cast<BYTE>(b)) << 8) |
         (static_cast<FOURCC>(static_cast<BYTE>(c)) << 16) | (static_cast<FOURCC>(static_cast<BYTE>(d)) << 24);
}
constexpr FOURCC FOURCC_RIFF = mmioFOURCC('R', 'I', 'F', 'F');
constexpr FOURCC FOURCC_LIST = mmioFOURCC('L', 'I', 'S', 'T');

struct HostMmioFile;
using HMMIO = HostMmioFile*;
using MMRESULT = UINT;
using HPSTR = char*;

// A chunk: its id, the size of its data, the form or list type (RIFF and LIST chunks), the file
// offset of its data (for RIFF and LIST the offset of the type field) and flags.
struct MMCKINFO {
  FOURCC ckid;
  DWORD cksize;
  FOURCC fccType;
  DWORD dwDataOffset;
  DWORD dwFlags;
};
static_assert(sizeof(MMCKINFO) == 20);

// The file's I/O buffer, for direct reading: bytes from pchNext up to pchEndRead are the file's next
// bytes; mmioAdvance refills the buffer from there.
struct MMIOINFO {
  DWORD dwFlags;
  FOURCC fccIOProc;
  LONG cchBuffer;
  HPSTR pchBuffer;
  HPSTR pchNext;
  HPSTR pchEndRead;
  HPSTR pchEndWrite;
  LONG lBufOffset;
  LONG lDiskOffset;
  MMRESULT wErrorRet;
};

constexpr DWORD MMIO_READ = 0x00000000;
constexpr DWORD MMIO_ALLOCBUF = 0x00010000;
constexpr UINT MMIO_FINDCHUNK = 0x0010;
constexpr UINT MMIO_FINDRIFF = 0x0020;
constexpr UINT MMIO_FINDLIST = 0x0040;

constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMIOERR_FILENOTFOUND = 257;
constexpr MMRESULT MMIOERR_CANNOTREAD = 261;
constexpr MMRESULT MMIOERR_CANNOTSEEK = 263;
constexpr MMRESULT MMIOERR_CHUNKNOTFOUND = 265;
constexpr MMRESULT MMIOERR_INVALIDPARAM = 267;

// Opens the file for reading (flags MMIO_READ, optionally MMIO_ALLOCBUF); nullptr when it cannot.
HMMIO mmioOpenA(LPSTR fileName, MMIOINFO* info, DWORD flags);
MMRESULT mmioClose(HMMIO file, UINT flags);
// Moves the file position (origin SEEK_SET, SEEK_CUR or SEEK_END); the new position, or -1.
LONG mmioSeek(HMMIO file, LONG offset, int origin);
// Reads up to `count` bytes; the bytes read (0 at the end of the file), or -1.
LONG mmioRead(HMMIO file, HPSTR destination, LONG count);
// Goes into the next chunk (flags 0), or searches for the chunk `chunk->ckid` (MMIO_FINDCHUNK) or
// the RIFF/LIST chunk of type `chunk->fccType`, within `parent` when given. Chunks are word-aligned:
// an odd-sized chunk is followed by one pad byte.
MMRESULT mmioDescend(HMMIO file, MMCKINFO* chunk, const MMCKINFO* parent, UINT flags);
// Goes past the end of `chunk` (and its pad byte).
MMRESULT mmioAscend(HMMIO file, MMCKINFO* chunk, UINT flags);
MMRESULT mmioGetInfo(HMMIO file, MMIOINFO* info, UINT flags);
MMRESULT mmioSetInfo(HMMIO file, const MMIOINFO* info, UINT flags);
MMRESULT mmioAdvance(HMMIO file, MMIOINFO* info, UINT flags);
