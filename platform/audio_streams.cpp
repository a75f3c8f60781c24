/*
 * Plays wave files through looping DirectSound ring buffers that a worker thread keeps topped up.
 * Opening a stream reads its format, creates a ring and fills it; starting it appends the record
 * to streamList, plays the ring and wakes the worker. About every 250 ms the worker replaces the
 * stretch the play cursor has passed with new file data, or with silence once the file has run
 * out, and drops the stream when its last sound has played. The list is shared between threads
 * under streamLock, so ExStreamsInit must run before any stream starts and ExStreamsShutdown after
 * the last use.
 */
#include "platform/audio_streams.h"

#include <atomic>

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/fatal_errors.h"
#include "platform/memory_blocks.h"
#include "platform/sound.h"

ExStream* streamList = nullptr;
CRITICAL_SECTION streamLock{};
HANDLE streamThread = nullptr;
DWORD streamThreadId = 0;
// streamThreadSuspended allows at most one outstanding SuspendThread, so a single ResumeThread is
// enough to wake the worker.
int32_t streamThreadStarted = 0, streamThreadSuspended = 0, streamThreadStop = 0, streamsPaused = 0;

namespace {

// Wakes the worker's 250 ms wait early when it must stop.
HANDLE streamWake = nullptr;

// Windows critical sections are recursive, so a function holding this may call another that takes
// it, as ExSetStreamVolume does with ExIsStreamActive.
struct Lock {
  Lock() { EnterCriticalSection(&streamLock); }
  ~Lock() { LeaveCriticalSection(&streamLock); }
};

// 8-bit PCM is unsigned with its midpoint at 0x80, while wider samples are signed and rest at 0.
uint8_t SilenceOf(const ExStream& s) { return s.format && s.format->wBitsPerSample == 8 ? 0x80 : 0x00; }

// Rounds down to whole sample frames: 1003 bytes with a block of 4 become 1000. Without a usable
// block size the count is unchanged.
uint32_t Align(const ExStream& s, uint32_t bytes) {
  uint32_t block = s.format && s.format->nBlockAlign ? s.format->nBlockAlign : 1;
  return bytes - bytes % block;
}

// Reads the file into `part`; with loop set the data is read again from its start until the part
// is full. Returns the bytes of sound written; when the file ran out (no loop, or a rewind that
// gives nothing, which would otherwise spin for ever with the lock held) the rest is silence and
// `ended` is set.
uint32_t ReadInto(ExStream& s, uint8_t* part, uint32_t size, bool& ended) {
  ended = false;
  uint32_t done = 0;
  bool rewoundEmpty = false;
  while (done < size) {
    uint32_t got = 0;
    // A failed read counts as zero bytes and so takes the same road as the end of the data.
    if (WaveReadData(s.file, size - done, part + done, &s.dataChunk, &got) != 0) got = 0;
    done += got;
    if (done >= size) break;
    if (got > 0) rewoundEmpty = false;
    if (!s.loop || rewoundEmpty || WaveFindData(s.file, &s.dataChunk, &s.riffChunk) != 0) {
      ended = true;
      break;
    }
    // One empty read is normal when the last read ended exactly at the end of the data, so it
    // earns a rewind. A second empty read straight after that rewind ends the stream.
    rewoundEmpty = got == 0;
    if (s.dataChunk.cksize == 0) {
      ended = true;
      break;
    }
  }
  if (done < size) std::memset(part + done, SilenceOf(s), size - done);
  return done;
}

// Fills the whole ring from offset 0, so the lock cannot wrap and the second part goes unused.
// Afterwards writePos 0 equals the play position, which the worker pass reads as nothing to
// refill.
void Prefill(ExStream& s) {
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0, n2 = 0;
  if (SUCCEEDED(s.buffer->Lock(0, s.bufferSize, &p1, &n1, &p2, &n2, 0))) {
    bool ended = false;
    uint32_t got = ReadInto(s, static_cast<uint8_t*>(p1), n1, ended);
    // A file shorter than the ring is already used up here; tail holds the bytes of real sound
    // still to be played before the stream may go.
    if (ended) {
      s.tail = got;
      s.exhausted = 1;
    }
    s.buffer->Unlock(p1, n1, p2, n2);
  }
  s.played = 0;
  s.writePos = 0;
}

bool CreateBuffer(ExStream& s) {
  DSBUFFERDESC desc{};
  desc.dwSize = 20;
  desc.dwFlags = DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = s.bufferSize;
  desc.lpwfxFormat = s.format;
  return directSound && SUCCEEDED(directSound->CreateSoundBuffer(&desc, &s.buffer, nullptr));
}

int32_t PrepareStream(ExStream& s, uint32_t offset) {
  HRESULT r = s.kind == 0 ? WaveOpenFile(s.name, &s.file, &s.format, &s.riffChunk, offset)
                          : WaveSeekFile(s.file, &s.format, &s.riffChunk, offset);
  if (r != 0) return 0;
  auto fail = [&] {
    if (s.kind == 0) WaveCloseFile(&s.file, &s.format);
    return 0;
  };
  if (s.format->wFormatTag != WAVE_FORMAT_PCM) return fail();
  if (WaveFindData(s.file, &s.dataChunk, &s.riffChunk) != 0) return fail();
  // The format was checked when read, so the product stays far below 2^32; the ring holds whole
  // sample frames.
  s.bufferSize = Align(s, s.format->nAvgBytesPerSec * 120 / 100);
  // A size of 0 must be refused because the worker pass takes positions modulo bufferSize.
  if (s.bufferSize == 0 || !CreateBuffer(s)) return fail();
  // These are reset because a kind 1 stream is prepared afresh for each play and may carry marks
  // from the last one.
  s.exhausted = 0;
  s.tail = 0;
  s.restart = 0;
  Prefill(s);
  s.stopped = 0;
  return 1;
}

// The values go to DirectSound as they are: volume and pan in hundredths of a decibel, with volume
// 0 the loudest, and frequency in hertz.
void SetControls(ExStream& s, int32_t volume, int32_t frequency, int32_t pan) {
  s.buffer->SetVolume(volume);
  s.buffer->SetFrequency(static_cast<DWORD>(frequency));
  s.buffer->SetPan(pan);
}

// Call with the lock held. Walking the links rather than the nodes lets the head be removed like
// any other entry; false means the stream was not in the list.
bool Unlink(ExStream* stream) {
  for (ExStream** link = &streamList; *link; link = &(*link)->next) {
    if (*link == stream) {
      *link = stream->next;
      stream->next = nullptr;
      return true;
    }
  }
  return false;
}

// Call with the lock held and with a stream that is not yet listed: clearing next on a listed one
// would cut off those behind it.
void Append(ExStream* stream) {
  ExStream** link = &streamList;
  while (*link) link = &(*link)->next;
  stream->next = nullptr;
  *link = stream;
}

void ReleaseBuffer(ExStream& s) {
  if (!s.buffer) return;
  while (s.buffer->Release() > 0) {
  }
  s.buffer = nullptr;
}

void StartThread();
void SuspendWorker() {
  if (streamThreadStarted && !streamThreadSuspended) {
    SuspendThread(streamThread);
    streamThreadSuspended = 1;
  }
}
void ResumeWorker() {
  if (streamThreadStarted && streamThreadSuspended) {
    ResumeThread(streamThread);
    streamThreadSuspended = 0;
  }
}

int32_t StopThread() {
  if (!streamThreadStarted) return 0;
  {
    Lock lock;
    streamThreadStop = 1;
  }
  // A suspended worker could see neither the flag nor the event, so it has to run again before the
  // wait.
  ResumeWorker();
  if (streamWake) SetEvent(streamWake);
  if (WaitForSingleObject(streamThread, 2000) == WAIT_TIMEOUT) {
    // Taking the lock first waits out a pass in progress, so the thread is not ended while it owns
    // the critical section.
    Lock lock;
    TerminateThread(streamThread, 0);
  }
  CloseHandle(streamThread);
  streamThread = nullptr;
  streamThreadId = 0;
  streamThreadStarted = 0;
  streamThreadSuspended = 0;
  streamThreadStop = 0;
  return 1;
}

// A kind 1 stream loses only its format here; its record, name and open file stay for another play
// until ExCloseStream. A kind 0 stream is deleted whole.
void FreeStream(ExStream** handle) {
  ExStream* s = *handle;
  if (!s) return;
  if (s->kind == 1) {
    ExFree(s->format);
    s->format = nullptr;
    return;
  }
  if (debugFile) {
    std::fprintf(debugFile, "Streams: Clearing Pointer at: (%p)->(%p)\n", static_cast<void*>(s->owner),
                 s->owner ? static_cast<void*>(*s->owner) : nullptr);
    if (s->owner && *s->owner != s) {
      std::fputs("PPP   AAA  N   N III  CCC \n", debugFile);
      std::fputs("P  P A   A NN  N  I  C    \n", debugFile);
      std::fputs("PPP  AAAAA N N N  I  C    \n", debugFile);
      std::fputs("P    A   A N  NN  I  C    \n", debugFile);
      std::fputs("P    A   A N   N III  CCC \n\n", debugFile);
      std::fputs("Stream Clear Pointer: Pointers don't match!\n", debugFile);
      std::fprintf(debugFile, " *TempPtr = %p, *SPtr = %p\n\n", static_cast<void*>(*s->owner),
                   static_cast<void*>(s));
    }
    std::fflush(debugFile);
  }
  // Copied out because the record is gone by the time the owner's handle is compared.
  ExStream** owner = s->owner;
  WaveCloseFile(&s->file, &s->format);
  delete[] s->name;
  delete s;
  // The owner's handle is cleared only while it still names this stream.
  if (owner && *owner == s) *owner = nullptr;
  // Covers callers that pass a local copy of the pointer, as the worker pass and ExStopAllStreams
  // do.
  if (handle != owner && *handle == s) *handle = nullptr;
}

// Set by tests that run the passes themselves at moments they choose: the worker then only
// watches for its stop.
std::atomic<bool> workerPassesByCaller{false};

DWORD StreamWorker(LPVOID) {
  for (;;) {
    if (workerPassesByCaller) {
      Lock lock;
      if (streamThreadStop) break;
    } else if (ExStreamWorkerPass()) {
      break;
    }
    WaitForSingleObject(streamWake, 250);
  }
  return 0;
}

void StartThread() {
  if (streamThreadStarted) return;
  streamThreadStop = 0;
  streamThread = CreateThread(nullptr, 0, StreamWorker, nullptr, 0, &streamThreadId);
  // If no thread could be made the flag stays 0, and suspending, resuming and stopping then do
  // nothing.
  if (streamThread) streamThreadStarted = 1;
}

// The handle's address is kept as owner and written through when the stream is freed, possibly on
// the worker thread, so that variable must outlive a kind 0 stream. A null name is stored as an
// empty string.
ExStream* NewStream(ExStream** handle, const char* name, int32_t kind) {
  auto* s = new (std::nothrow) ExStream{};
  if (!s) return nullptr;
  size_t n = std::strlen(name ? name : "") + 1;
  s->name = new (std::nothrow) char[n];
  if (!s->name) {
    delete s;
    return nullptr;
  }
  std::memcpy(s->name, name ? name : "", n);
  s->kind = kind;
  s->owner = handle;
  return s;
}

// Position 0 matches the writePos that Prefill left. The lock keeps the worker from looking at the
// stream between its listing and its start.
void StartPlaying(ExStream* s) {
  Lock lock;
  Append(s);
  s->buffer->SetCurrentPosition(0);
  s->buffer->Play(0, 0, DSBPLAY_LOOPING);
  ResumeWorker();
}

}  // namespace

void ExStreamWorkerPassesByCaller(bool byCaller) { workerPassesByCaller = byCaller; }

int32_t ExStreamWorkerPass() {
  Lock lock;
  for (ExStream* s = streamList; s;) {
    // Saved first because the stream may be deleted below.
    ExStream* next = s->next;
    int32_t force = 0;
    if (s->restart) {
      s->writePos = 0;
      force = 1;
      s->restart = 0;
    }
    DWORD status = 0;
    if (!s->buffer) {
      s = next;
      continue;
    }
    s->buffer->GetStatus(&status);
    // Restore brings back the memory but not the sound, so the ring is refilled from its start. If
    // it fails, the next pass tries again.
    if (status & DSBSTATUS_BUFFERLOST) {
      if (FAILED(s->buffer->Restore())) {
        s = next;
        continue;
      }
      force = 1;
      s->writePos = 0;
    }
    DWORD play = 0;
    s->buffer->GetCurrentPosition(&play, nullptr);
    // Equal positions mean no progress. A full lap would look the same, which is why passes must
    // come more often than the ring's length.
    if (play == s->writePos && !force) {
      s = next;
      continue;
    }
    // The last sound has played. The stream leaves the list before it is freed, so no link points
    // at a deleted record.
    if (s->exhausted && s->tail == 0) {
      s->stopped = 1;
      Unlink(s);
      s->buffer->Stop();
      ReleaseBuffer(*s);
      ExStream* doomed = s;
      FreeStream(&doomed);
      s = next;
      continue;
    }
    // The bytes played since the last refill, across the wrap: with a ring of 1000, writePos 900
    // and play 100, delta is 200, locked as 100 bytes at the end and 100 at the start.
    uint32_t delta = (play + s->bufferSize - s->writePos) % s->bufferSize;
    uint32_t toFill = force ? Align(*s, s->bufferSize * 2 / 6) : delta;
    s->played += delta;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (s->exhausted) {
      // Passed sound is overwritten with silence so the looping ring does not repeat it. A tail of
      // 300 with steps of 200 goes to 100, then 0, and a later pass frees the stream.
      s->tail = s->tail > delta ? s->tail - delta : 0;
      if (toFill > 0 && SUCCEEDED(s->buffer->Lock(s->writePos, toFill, &p1, &n1, &p2, &n2, 0))) {
        std::memset(p1, SilenceOf(*s), n1);
        if (p2) std::memset(p2, SilenceOf(*s), n2);
        s->buffer->Unlock(p1, n1, p2, n2);
      }
      s->writePos = (s->writePos + toFill) % s->bufferSize;
      s = next;
      continue;
    }
    if (toFill == 0 || FAILED(s->buffer->Lock(s->writePos, toFill, &p1, &n1, &p2, &n2, 0))) {
      s = next;
      continue;
    }
    uint8_t* parts[2] = {static_cast<uint8_t*>(p1), static_cast<uint8_t*>(p2)};
    DWORD sizes[2] = {n1, n2};
    uint32_t sound = 0;
    for (int i = 0; i < 2; ++i) {
      if (!parts[i] || sizes[i] == 0) continue;
      // When the first part met the end of the file, the second gets only silence.
      if (s->stopped || s->exhausted) {
        std::memset(parts[i], SilenceOf(*s), sizes[i]);
        continue;
      }
      bool ended = false;
      sound += ReadInto(*s, parts[i], sizes[i], ended);
      // With a ring of 1000, writePos 900, play 100 and 50 bytes read, tail becomes 800 + 50 =
      // 850.
      if (ended) {
        s->exhausted = 1;
        // What is still to play: the ring from the play position up to this refill, and the
        // sound this refill wrote (so the file's last bytes play before the stream goes).
        s->tail = (s->writePos + s->bufferSize - play) % s->bufferSize + sound;
      }
    }
    s->buffer->Unlock(p1, n1, p2, n2);
    s->writePos = (s->writePos + toFill) % s->bufferSize;
    // A restored or newly created buffer is not playing yet.
    if (force) s->buffer->Play(0, 0, DSBPLAY_LOOPING);
    s = next;
  }
  return streamThreadStop;
}

int32_t ExStreamsInit() {
  InitializeCriticalSection(&streamLock);
  if (!streamWake) streamWake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  StartThread();
  // Nothing is listed yet, so the worker sleeps until StartPlaying resumes it.
  SuspendWorker();
  return 1;
}

void ExStreamsShutdown() {
  // The worker uses both the lock and the event, so it must be gone before either is destroyed.
  StopThread();
  DeleteCriticalSection(&streamLock);
  if (streamWake) CloseHandle(streamWake);
  streamWake = nullptr;
}

// Leaves the stream filled but unlisted, so the worker does not touch it until ExStartStream. On
// failure *handle is unchanged; on success it is overwritten, so close what it held beforehand.
int32_t ExOpenStreamFile(ExStream** handle, const char* name, int32_t volume, int32_t frequency, int32_t pan,
                         int32_t loop, uint32_t offset) {
  if (!handle) return 0;
  ExStream* s = NewStream(handle, name, 0);
  if (!s) return 0;
  s->loop = loop;
  if (!PrepareStream(*s, offset)) {
    delete[] s->name;
    delete s;
    return 0;
  }
  SetControls(*s, volume, frequency, pan);
  s->ready = 1;
  *handle = s;
  return 1;
}

int32_t ExPlayStreamFile(ExStream** handle, const char* name, int32_t volume, int32_t frequency, int32_t pan,
                         int32_t loop, uint32_t offset) {
  if (!ExOpenStreamFile(handle, name, volume, frequency, pan, loop, offset)) return 0;
  StartPlaying(*handle);
  return 1;
}

int32_t ExStartStream(ExStream** handle) {
  if (!handle || !*handle) return 0;
  ExStream* s = *handle;
  if (!s->ready || s->kind != 0 || !s->buffer || ExIsStreamActive(s)) return 0;
  StartPlaying(s);
  return 1;
}

// Only opens the file. Format and buffer come with ExPlayStreamHandle, which can be called again
// after each play has ended.
int32_t ExOpenStreamHandle(ExStream** handle, const char* name) {
  if (!handle) return 0;
  ExStream* s = NewStream(handle, name, 1);
  if (!s) return 0;
  s->file = mmioOpenA(s->name, nullptr, MMIO_ALLOCBUF | MMIO_READ);
  if (!s->file) {
    delete[] s->name;
    delete s;
    return 0;
  }
  *handle = s;
  return 1;
}

int32_t ExPlayStreamHandle(ExStream** handle, int32_t volume, int32_t frequency, int32_t pan, int32_t loop,
                           uint32_t offset) {
  if (!handle || !*handle || (*handle)->kind != 1 || ExIsStreamActive(*handle)) return 0;
  ExStream* s = *handle;
  s->loop = loop;
  ExFree(s->format);
  s->format = nullptr;
  // CreateBuffer overwrites the pointer, so a buffer still held must go first.
  ReleaseBuffer(*s);
  if (!PrepareStream(*s, offset)) return 0;
  SetControls(*s, volume, frequency, pan);
  s->ready = 1;
  StartPlaying(s);
  return 1;
}

int32_t ExStopStream(ExStream** handle) {
  if (!handle || !*handle) return 0;
  Lock lock;
  ExStream* s = *handle;
  // Only a stream of the play list is touched: one the worker already freed is not there.
  if (!Unlink(s)) return 0;
  s->stopped = 1;
  if (s->buffer) s->buffer->Stop();
  ReleaseBuffer(*s);
  // With nothing left to feed the worker is put to sleep; the next StartPlaying wakes it.
  if (!streamList) SuspendWorker();
  FreeStream(handle);
  return 1;
}

int32_t ExStopAllStreams() {
  // Clears the pause mark, which would otherwise make the next ExPauseStreams return at once.
  if (streamsPaused) ExResumeStreams();
  for (;;) {
    ExStream* head;
    {
      Lock lock;
      head = streamList;
    }
    if (!head) break;
    ExStream* handle = head;
    // The worker may free the head after the lock is let go. ExStopStream then finds it unlisted
    // and returns 0, and the loop reads the new head.
    ExStopStream(&handle);
  }
  return 1;
}

int32_t ExPauseStreams() {
  if (streamsPaused) return 0;
  Lock lock;
  // Holding the lock here means the worker is not frozen while it owns it, which would block later
  // callers.
  SuspendWorker();
  for (ExStream* s = streamList; s; s = s->next)
    if (s->buffer) s->buffer->Stop();
  streamsPaused = 1;
  return 1;
}

int32_t ExResumeStreams() {
  if (!streamsPaused) return 0;
  Lock lock;
  for (ExStream* s = streamList; s; s = s->next)
    if (s->buffer) s->buffer->Play(0, 0, DSBPLAY_LOOPING);
  ResumeWorker();
  streamsPaused = 0;
  return 1;
}

int32_t ExReleaseStreamBuffers() {
  // Must come before the lock is taken: StopThread waits for the worker, which needs that lock to
  // finish. The streams stay listed without buffers, their files still open.
  StopThread();
  Lock lock;
  for (ExStream* s = streamList; s; s = s->next) {
    if (s->buffer) s->buffer->Stop();
    ReleaseBuffer(*s);
  }
  return 1;
}

int32_t ExRecreateStreamBuffers() {
  {
    Lock lock;
    for (ExStream* s = streamList; s; s = s->next) {
      if (!CreateBuffer(*s)) return 0;
      // The new ring holds no sound from the file; this mark makes the next pass fill it from
      // offset 0 and start it.
      s->restart = 1;
    }
  }
  StartThread();
  return 1;
}

// Compares addresses without reading through the pointer, so it can be asked about a stream the
// worker has already freed.
int32_t ExIsStreamActive(ExStream* stream) {
  Lock lock;
  for (ExStream* s = streamList; s; s = s->next)
    if (s == stream) return 1;
  return 0;
}

int32_t ExSetStreamVolume(ExStream* stream, int32_t volume) {
  // Held from the check through SetVolume, so the worker cannot free the stream in between.
  Lock lock;
  if (!stream || !ExIsStreamActive(stream) || !stream->buffer) return 0;
  return SUCCEEDED(stream->buffer->SetVolume(volume)) ? 1 : 0;
}

// Neither unlinks the stream nor takes the lock, so it must be out of the play list first, for
// instance through ExStopStream. An empty handle counts as closed.
int32_t ExCloseStream(ExStream** handle) {
  if (!handle || !*handle) return 1;
  ExStream* s = *handle;
  ReleaseBuffer(*s);
  WaveCloseFile(&s->file, &s->format);
  delete[] s->name;
  delete s;
  *handle = nullptr;
  return 1;
}

// Hold streamLock while walking the list, since the worker unlinks and frees entries.
ExStream** ExStreamList() { return &streamList; }
