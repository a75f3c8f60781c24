// Streamed playback of long wave files: each stream owns a 1.2-second ring buffer that plays
// looping, and a worker thread refills the part already played every 250 ms.
//
// Handles are ExStream* variables of the caller; the functions take their address. The worker
// sets a handle to none when its stream has played out, at any time (under `streamLock`).
#pragma once
#include <cstdint>

#include "host/dsound/dsound.h"
#include "host/mci/mmio.h"
#include "host/win/threads.h"

struct ExStream {
  WAVEFORMATEX* format;
  HMMIO file;
  MMCKINFO dataChunk;  // its size counts the bytes still unread
  MMCKINFO riffChunk;
  LPDIRECTSOUNDBUFFER buffer;
  uint32_t bufferSize;
  uint32_t writePos;
  uint32_t played;
  uint32_t tail;  // after the file ran out: bytes of real sound still to play
  int32_t stopped;
  int32_t loop;
  int32_t exhausted;
  int32_t restart;
  int32_t ready;
  char* name;
  ExStream* next;
  int32_t kind;  // 0 opened by file name, 1 from an already open file
  ExStream** owner;
};

extern ExStream* streamList;
extern CRITICAL_SECTION streamLock;
extern HANDLE streamThread;
extern DWORD streamThreadId;
extern int32_t streamThreadStarted, streamThreadSuspended, streamThreadStop, streamsPaused;

int32_t ExStreamsInit();
void ExStreamsShutdown();
int32_t ExPlayStreamFile(ExStream** handle, const char* name, int32_t volume, int32_t frequency, int32_t pan,
                         int32_t loop, uint32_t offset);
int32_t ExOpenStreamFile(ExStream** handle, const char* name, int32_t volume, int32_t frequency, int32_t pan,
                         int32_t loop, uint32_t offset);
int32_t ExStartStream(ExStream** handle);
int32_t ExOpenStreamHandle(ExStream** handle, const char* name);
int32_t ExPlayStreamHandle(ExStream** handle, int32_t volume, int32_t frequency, int32_t pan, int32_t loop,
                           uint32_t offset);
int32_t ExStopStream(ExStream** handle);
int32_t ExStopAllStreams();
int32_t ExPauseStreams();
int32_t ExResumeStreams();
int32_t ExReleaseStreamBuffers();
int32_t ExRecreateStreamBuffers();
int32_t ExIsStreamActive(ExStream* stream);
int32_t ExSetStreamVolume(ExStream* stream, int32_t volume);
int32_t ExCloseStream(ExStream** handle);
ExStream** ExStreamList();

// One pass of the worker over the play list (the thread runs it every 250 ms; tests call it to
// refill at a moment of their choosing). Returns the stop flag as it found it.
// Tests: the worker thread leaves the refill passes to the caller (it still ends on its stop).
void ExStreamWorkerPassesByCaller(bool byCaller);
int32_t ExStreamWorkerPass();
