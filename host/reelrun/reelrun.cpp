// The ReelRun movie player: decodes a movie file with FFmpeg's libraries and draws its frames,
// scaled, into a rectangle of the game's back buffer. It knows the game only through the
// interfaces it is handed in Init.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "host/reelrun/reelrun.h"

namespace {

// These point at the game's own variables, which are read again at each draw, so the game may
// replace its surfaces. The variables must outlive the player and its movies.
struct Display {
  IDirectDrawSurface** primary = nullptr;
  IDirectDrawSurface** back = nullptr;
  int32_t* width = nullptr;
  int32_t* height = nullptr;
};

// The 32-bit count wraps after about 49.7 days. Unsigned subtraction still gives the right
// interval: from 0xFFFFFFF0 to 0x10 is 32 ms.
uint32_t NowMs() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// One display pixel from 8-bit red, green and blue, by the surface's masks.
uint32_t Pack(const DDPIXELFORMAT& f, uint8_t r, uint8_t g, uint8_t b) {
  // Scales 0..255 to the field's range with rounding: for mask 0xF800 the maximum is 31, so 128
  // becomes (128 * 31 + 127) / 255 = 16, shifted up by 11.
  auto field = [](DWORD mask, uint8_t v) -> uint32_t {
    if (!mask) return 0;
    int shift = MaskShift(mask);
    uint32_t max = mask >> shift;
    return ((static_cast<uint32_t>(v) * max + 127) / 255) << shift;
  };
  return field(f.dwRBitMask, r) | field(f.dwGBitMask, g) | field(f.dwBBitMask, b);
}

// One movie on a millisecond clock. No thread runs here: frames are decoded and drawn only inside
// DrawNow and Finished, so the game must keep calling one of them. The reference count starts at 1
// for the caller, and the private destructor leaves Release as the way to destroy it.
class Movie final : public ReelMovie {
 public:
  Movie(const Display& display, const char* path, int32_t x, int32_t y, int32_t w, int32_t h)
      : display_(display), rect_{x, y, x + w, y + h} {
    Open(path);
  }

  ULONG Release() override {
    ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  ULONG AddRef() override { return ++refs_; }
  HRESULT Start() override {
    if (!decodable_) return DD_OK;
    // Rewind clears the playing and started flags, so it has to come before they are set.
    if (shown_ || eof_) Rewind();
    playing_ = true;
    started_ = true;
    startMs_ = NowMs();
    return DD_OK;
  }
  HRESULT Stop() override {
    playing_ = false;
    stopped_ = true;
    return DD_OK;
  }
  HRESULT Pause() override {
    if (playing_) {
      // The time must be taken while playing_ is still true, because Elapsed switches to pausedAt_
      // afterwards. A second Pause keeps the first value.
      pausedAt_ = Elapsed();
      playing_ = false;
    }
    return DD_OK;
  }
  HRESULT Resume() override {
    if (started_ && !playing_ && !stopped_) {
      // Moves the start so the pause doesn't count: paused at 3000 and resumed at clock 10000, the
      // start becomes 7000.
      startMs_ = NowMs() - pausedAt_;
      playing_ = true;
    }
    return DD_OK;
  }
  HRESULT Rewind() override {
    if (!decodable_) return DD_OK;
    av_seek_frame(format_, stream_, 0, AVSEEK_FLAG_BACKWARD);
    // Drops frames the decoder still holds from the old position and lets it accept packets again
    // after it was drained at the end.
    avcodec_flush_buffers(codec_);
    eof_ = false;
    havePending_ = false;
    shown_ = 0;
    lastEndMs_ = 0;
    lastPtsMs_ = 0;
    playing_ = started_ = stopped_ = false;
    return DD_OK;
  }
  int32_t Width() override { return decodable_ ? codec_->width : 0; }
  int32_t Height() override { return decodable_ ? codec_->height : 0; }
  int32_t FramesShown() override { return shown_; }
  uint32_t PositionMs() override { return started_ ? Elapsed() : 0; }
  int32_t Playing() override { return playing_ ? 1 : 0; }
  int32_t Decodable() override { return decodable_ ? 1 : 0; }
  HRESULT SetRect(int32_t x, int32_t y, int32_t w, int32_t h) override {
    // The new rectangle shows with the next frame that falls due; the current one isn't redrawn.
    rect_ = RECT{x, y, x + w, y + h};
    return DD_OK;
  }
  HRESULT GetRect(RECT* r) override {
    if (!r) return DDERR_INVALIDPARAMS;
    *r = rect_;
    return DD_OK;
  }
  HRESULT DrawNow() override {
    Advance();
    return DD_OK;
  }
  int32_t Finished() override {
    // A movie that can't be decoded counts as finished, so a game waiting for the end doesn't
    // hang.
    if (!decodable_ || stopped_) return 1;
    if (!playing_) return 0;
    Advance();
    // The last frame stays up for its own duration: due at 2000 with 40 ms frames, the movie ends
    // at 2040.
    return eof_ && Elapsed() >= lastEndMs_ ? 1 : 0;
  }

 private:
  // Open may have stopped at any step, so some of these can still be null, which the FFmpeg free
  // functions accept.
  ~Movie() {
    if (scaler_) sws_freeContext(scaler_);
    av_frame_free(&pending_);
    av_packet_free(&packet_);
    avcodec_free_context(&codec_);
    avformat_close_input(&format_);
  }

  // Any failure simply returns with decodable_ false. The object stays usable for queries, and
  // whatever was allocated is freed by the destructor.
  void Open(const char* path) {
    if (!path || avformat_open_input(&format_, path, nullptr, nullptr) != 0) return;
    if (avformat_find_stream_info(format_, nullptr) < 0) return;
    const AVCodec* decoder = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    if (stream_ < 0 || !decoder) return;
    codec_ = avcodec_alloc_context3(decoder);
    if (!codec_ || avcodec_parameters_to_context(codec_, format_->streams[stream_]->codecpar) < 0) return;
    if (avcodec_open2(codec_, decoder, nullptr) < 0) return;
    if (codec_->width < 1 || codec_->height < 1 || codec_->width > 4096 || codec_->height > 4096) return;
    AVRational rate = av_guess_frame_rate(format_, format_->streams[stream_], nullptr);
    // Milliseconds per frame, rounded down: 30000/1001 frames a second gives 33. The clamp keeps
    // very high rates from giving 0, and 40 stands in when no rate is known.
    frameMs_ = rate.num > 0 && rate.den > 0 ? std::clamp<uint32_t>(static_cast<uint32_t>(1000LL * rate.den / rate.num), 1, 1000) : 40;
    timeBase_ = format_->streams[stream_]->time_base;
    pending_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    // Set last, once all that decoding needs exists.
    decodable_ = pending_ && packet_;
  }

  // While playing, the clock runs from startMs_; otherwise it stands at the time saved by Pause.
  uint32_t Elapsed() const { return playing_ ? NowMs() - startMs_ : pausedAt_; }

  // The next decoded frame into pending_; false at the end of the stream or on a decoding error
  // (either ends the movie).
  bool DecodeNext() {
    for (;;) {
      // Asks the decoder first and feeds it a packet only when it wants more input, since one
      // packet may yield no frame or several.
      int got = avcodec_receive_frame(codec_, pending_);
      if (got == 0) return true;
      if (got != AVERROR(EAGAIN)) return false;
      int read = av_read_frame(format_, packet_);
      if (read < 0) {
        // After this null packet, later calls collect the remaining frames at the top of the loop
        // until the decoder reports its end.
        avcodec_send_packet(codec_, nullptr);  // drain what the decoder holds
        if (avcodec_receive_frame(codec_, pending_) == 0) return true;
        return false;
      }
      // Packets of other streams, such as sound, are dropped. Each packet read must be
      // unreferenced, whether it was sent or not.
      int sent = packet_->stream_index == stream_ ? avcodec_send_packet(codec_, packet_) : 0;
      av_packet_unref(packet_);
      if (sent < 0 && sent != AVERROR(EAGAIN)) return false;
    }
  }

  // When a frame is due: its time stamp, held to at most one second after the one before, so a
  // file with wild time stamps still ends.
  uint32_t DueMs(const AVFrame* f) {
    int64_t pts = f->best_effort_timestamp;
    // Used when the frame has no time stamp: one frame length after the previous one, or 0 for the
    // first.
    uint32_t ms = lastPtsMs_ + (shown_ ? frameMs_ : 0);
    // For example, stamp 3003 in units of 1/90000 s becomes 33 ms. The cap at 1 << 30 keeps the
    // value within 32 bits.
    if (pts != AV_NOPTS_VALUE && pts >= 0) ms = static_cast<uint32_t>(std::min<int64_t>(av_rescale_q(pts, timeBase_, AVRational{1, 1000}), 1u << 30));
    // With the last frame at 2000, a stamp of 9000 is held to 3000 and one of 1500 is raised to
    // 2000, so time never runs backwards.
    uint32_t latest = lastPtsMs_ + 1000;
    if (ms > latest) ms = latest;
    if (shown_ && ms < lastPtsMs_) ms = lastPtsMs_;
    return ms;
  }

  void Advance() {
    // The clock is read once, so slow decoding can't keep the loop chasing a moving time.
    uint32_t now = Elapsed();
    bool draw = false;
    while (!eof_) {
      // A frame that isn't due yet stays in pending_ for a later call instead of being decoded
      // again.
      if (!havePending_) {
        if (!DecodeNext()) {
          eof_ = true;
          break;
        }
        havePending_ = true;
        pendingDue_ = DueMs(pending_);
      }
      if (pendingDue_ > now) break;
      // The frame is due: convert it now (a later decode reuses the frame).
      Convert(pending_);
      lastPtsMs_ = pendingDue_;
      lastEndMs_ = pendingDue_ + frameMs_;
      // Counts each frame that fell due, even if it was never visible: at time 100 with frames at
      // 0, 40, 80 and 120, three are counted, only the one at 80 is drawn, and 120 waits.
      ++shown_;
      havePending_ = false;
      draw = true;
    }
    if (draw) Show();
  }

  // The frame scaled to the rectangle as RGB.
  void Convert(const AVFrame* f) {
    const int w = rect_.right - rect_.left, h = rect_.bottom - rect_.top;
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096) return;
    // The scaler is reused while sizes and format stay the same and otherwise replaced, so the
    // returned pointer must be stored back.
    scaler_ = sws_getCachedContext(scaler_, f->width, f->height, static_cast<AVPixelFormat>(f->format), w, h,
                                   AV_PIX_FMT_RGB24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!scaler_) return;
    // Rows are packed at 3 bytes a pixel without padding; Show computes its source offsets from
    // that.
    rgb_.assign(static_cast<size_t>(w) * h * 3, 0);
    uint8_t* planes[1] = {rgb_.data()};
    int pitches[1] = {w * 3};
    // An empty buffer tells Show that there is nothing to draw.
    if (sws_scale(scaler_, f->data, f->linesize, 0, f->height, planes, pitches) != h) rgb_.clear();
  }

  void Show() {
    IDirectDrawSurface* back = display_.back ? *display_.back : nullptr;
    IDirectDrawSurface* primary = display_.primary ? *display_.primary : nullptr;
    if (!back || !primary || rgb_.empty()) return;
    DDSURFACEDESC d{};
    // DirectDraw requires the size to be filled in before the call.
    d.dwSize = sizeof d;
    if (back->Lock(nullptr, &d, 0, nullptr) != DD_OK) return;
    const DDPIXELFORMAT& f = d.ddpfPixelFormat;
    const int bytes = static_cast<int>(f.dwRGBBitCount / 8);
    const int w = rect_.right - rect_.left;
    // Only the part of the rectangle inside the back buffer is drawn; palette screens are not.
    if (bytes >= 2) {
      LONG top = std::max<LONG>(rect_.top, 0), bottom = std::min<LONG>(rect_.bottom, static_cast<LONG>(d.dwHeight));
      LONG left = std::max<LONG>(rect_.left, 0), right = std::min<LONG>(rect_.right, static_cast<LONG>(d.dwWidth));
      for (LONG y = top; y < bottom; ++y) {
        uint8_t* row = static_cast<uint8_t*>(d.lpSurface) + static_cast<ptrdiff_t>(y) * d.lPitch;
        // Starts at the first visible pixel: with the rectangle's left edge at -10, drawing begins
        // at column 0 and the source at pixel 10.
        const uint8_t* src = &rgb_[(static_cast<size_t>(y - rect_.top) * w + (left - rect_.left)) * 3];
        for (LONG x = left; x < right; ++x, src += 3) {
          uint32_t v = Pack(f, src[0], src[1], src[2]);
          // Copies only the low bytes of the value, so 16, 24 and 32-bit surfaces share this loop.
          std::memcpy(row + static_cast<ptrdiff_t>(x) * bytes, &v, static_cast<size_t>(bytes));
        }
      }
    }
    // The lock must be released before the surface can be flipped or copied.
    back->Unlock(nullptr);
    Present(primary, back);
  }

  void Present(IDirectDrawSurface* primary, IDirectDrawSurface* back) {
    DDSCAPS caps{DDSCAPS_BACKBUFFER};
    IDirectDrawSurface* chain = nullptr;
    if (primary->GetAttachedSurface(&caps, &chain) == DD_OK) {
      // Only the existence of an attached back buffer matters, as the sign of a flip chain; the
      // reference that came with it is returned at once.
      chain->Release();
      // Tries again while the previous flip is still under way; any other result ends the loop.
      while (primary->Flip(nullptr, 0) == DDERR_WASSTILLDRAWING) {
      }
      return;
    }
    // In a window the clip list names the client area on the screen.
    IDirectDrawClipper* clipper = nullptr;
    if (primary->GetClipper(&clipper) != DD_OK || !clipper) return;
    DWORD size = 0;
    std::vector<uint8_t> list;
    RECT origin{0, 0, 0, 0};
    // The first call asks only for the size, the second fetches the list. If either fails or the
    // list is empty, origin stays empty and nothing is copied.
    if (clipper->GetClipList(nullptr, nullptr, &size) == DD_OK && size >= sizeof(RGNDATAHEADER)) {
      list.assign(size + sizeof(RECT), 0);
      auto* data = reinterpret_cast<RGNDATA*>(list.data());
      if (clipper->GetClipList(nullptr, data, &size) == DD_OK && data->rdh.nCount) origin = data->rdh.rcBound;
    }
    clipper->Release();
    int32_t w = display_.width ? *display_.width : 0, h = display_.height ? *display_.height : 0;
    if (w <= 0 || h <= 0 || origin.right <= origin.left) return;
    RECT src{0, 0, w, h};
    // The bounds supply only the corner; the size is the game's, so nothing is stretched. From
    // corner (100, 50), a 640x480 picture ends at (740, 530).
    RECT dst{origin.left, origin.top, origin.left + w, origin.top + h};
    primary->Blt(&dst, back, &src, 0, nullptr);
  }

  Display display_;
  RECT rect_;
  ULONG refs_ = 1;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  // Its content counts only while havePending_ is set.
  AVFrame* pending_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  AVRational timeBase_{1, 1000};
  int stream_ = -1;
  bool decodable_ = false;
  bool playing_ = false, started_ = false, stopped_ = false, eof_ = false, havePending_ = false;
  uint32_t startMs_ = 0, pausedAt_ = 0, frameMs_ = 40, pendingDue_ = 0, lastPtsMs_ = 0, lastEndMs_ = 0;
  int32_t shown_ = 0;
  std::vector<uint8_t> rgb_;
};

// Hands out movies that carry their own copy of the display pointers, so they may outlive it. It
// isn't reference counted: one Release deletes it.
class Player final : public ReelPlayer {
 public:
  ULONG Release() override {
    delete this;
    return 0;
  }
  HRESULT Init(IDirectDrawSurface** primary, IDirectDrawSurface** back, IDirectDrawPalette**, IDirectDraw2**, HWND*,
               int32_t* width, int32_t* height, ReelMessageBoxFn, ReelFatalErrorFn) override {
    // Only these four pointers are needed; the other arguments are ignored.
    if (!primary || !back || !width || !height) return DDERR_INVALIDPARAMS;
    display_ = Display{primary, back, width, height};
    ready_ = true;
    return DD_OK;
  }
  ReelMovie* Play(const char* path, int32_t, int32_t x, int32_t y, int32_t w, int32_t h) override {
    if (!ready_) return nullptr;
    // A file that can't be opened still yields a movie, so the caller has to ask Decodable. The
    // caller owns the reference and must call Start before playback runs.
    return new Movie(display_, path, x, y, w, h);
  }

 private:
  ~Player() = default;
  Display display_;
  bool ready_ = false;
};
}  // namespace

// C linkage and default visibility keep the name plain and exported, so it can be looked up in a
// shared library. The caller ends the player with Release.
extern "C" __attribute__((visibility("default"))) ReelPlayer* CreateAviInterface() {
  // This setting applies to the whole process, not just to this player.
  av_log_set_level(AV_LOG_QUIET);
  return new Player;
}
