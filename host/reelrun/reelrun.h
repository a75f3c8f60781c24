// The movie player's interface, shared by the game and the ReelRun library. The library is loaded
// as "ReelRun.dll" and bound by its one export, CreateAviInterface. The order of the functions in
// each interface is fixed (the slots the game calls by): the player's release, Init and Play; the
// movie's release (slot 0), start (slot 2) and finished (slot 16).
//
// The player draws into the back buffer it was handed and presents it itself: by a flip when the
// screen has a flip chain, else by a blit into the window's client area. It keeps its own time
// and draws whatever frames are due each time it is asked whether the movie has finished. A file
// that is missing or cannot be decoded gives a movie that has finished at once.
#pragma once
#include <cstdint>

#include "host/ddraw/ddraw.h"

struct ReelMovie {
  virtual ULONG Release() = 0;              // 0
  virtual ULONG AddRef() = 0;               // 1
  virtual HRESULT Start() = 0;              // 2: plays from the first frame
  virtual HRESULT Stop() = 0;               // 3: ends the movie (it then reports finished)
  virtual HRESULT Pause() = 0;              // 4
  virtual HRESULT Resume() = 0;             // 5
  virtual HRESULT Rewind() = 0;             // 6: back to the first frame, not playing
  virtual int32_t Width() = 0;              // 7: of the picture in the file (0 when not decodable)
  virtual int32_t Height() = 0;             // 8
  virtual int32_t FramesShown() = 0;        // 9
  virtual uint32_t PositionMs() = 0;        // 10
  virtual int32_t Playing() = 0;            // 11
  virtual int32_t Decodable() = 0;          // 12
  virtual HRESULT SetRect(int32_t x, int32_t y, int32_t w, int32_t h) = 0;  // 13
  virtual HRESULT GetRect(RECT* rect) = 0;  // 14
  virtual HRESULT DrawNow() = 0;            // 15: draws and presents the frame due now
  virtual int32_t Finished() = 0;           // 16: non-zero once the movie has ended

 protected:
  ~ReelMovie() = default;
};

using ReelMessageBoxFn = int (*)(const char* caption, const char* text);
using ReelFatalErrorFn = void (*)(const char* type, const char* code);

struct ReelPlayer {
  virtual ULONG Release() = 0;  // 0
  // The addresses of the game's display globals, read each time they are needed, and the game's
  // message box and fatal error. DDERR_INVALIDPARAMS when an address is missing.
  virtual HRESULT Init(IDirectDrawSurface** primarySurface, IDirectDrawSurface** backSurface,
                       IDirectDrawPalette** displayPalette, IDirectDraw2** directDraw2, HWND* mainWindow,
                       int32_t* screenWidth, int32_t* screenHeight, ReelMessageBoxFn messageBox,
                       ReelFatalErrorFn fatalError) = 0;  // 1
  // A movie of the file (a Linux path) shown in the rectangle of the back buffer; none only when
  // the player was not initialised.
  virtual ReelMovie* Play(const char* path, int32_t flags, int32_t x, int32_t y, int32_t width, int32_t height) = 0;  // 2

 protected:
  ~ReelPlayer() = default;
};

using CreateAviInterfaceFn = ReelPlayer* (*)();
