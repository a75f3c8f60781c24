// The CD-audio drive behind mciSendCommandA, and the sequencer that this machine does not have.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "host/dsound/mixer.h"
#include "host/mci/mci.h"
#include "host/mci/mixer_lines.h"
#include "host/mci/mmio.h"
#include "host/win/faults.h"
#include "host/win/reset_hooks.h"
#include "host/win/settings.h"

namespace {

constexpr int kMaxTrack = 99;
// The one id Open hands out; mciSendCommandA refuses every message but MCI_OPEN that carries
// another.
constexpr MCIDEVICEID kCdDeviceId = 1;
constexpr DWORD kDataTrackFrames = 2 * 75;  // the data track's length: two seconds

// A default Track is a data track. Its rate is 0, so code that divides by the rate must test
// `audio` first.
struct Track {
  bool audio = false;
  std::string path;
  uint32_t rate = 0;
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t dataOffset = 0;
  uint64_t frames = 0;  // sample frames of the wave data
  // Converts sample frames to CD frames of 1/75 second, rounding down: 441000 frames at 44100 Hz
  // give 750, ten seconds. The product is taken in 64 bits before the division.
  DWORD LengthCdFrames() const {
    return audio ? static_cast<DWORD>(frames * 75 / rate) : kDataTrackFrames;
  }
};

DWORD U32(const unsigned char* p) {
  return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
         (static_cast<DWORD>(p[3]) << 24);
}
WORD U16(const unsigned char* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

// Reads the format and data position of a PCM wave file; false for anything else.
bool ReadTrackFile(const std::string& path, Track& t) {
  // mmioOpenA takes a writable name, so it gets a copy.
  std::string name = path;
  HMMIO file = mmioOpenA(name.data(), nullptr, MMIO_READ);
  if (!file) return false;
  bool ok = false;
  // The size is needed below to bound the data chunk; the search for chunks must then start from
  // the beginning again.
  LONG fileSize = mmioSeek(file, 0, SEEK_END);
  mmioSeek(file, 0, SEEK_SET);
  MMCKINFO riff{};
  riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
  MMCKINFO fmt{};
  fmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
  MMCKINFO data{};
  data.ckid = mmioFOURCC('d', 'a', 't', 'a');
  unsigned char f[16];
  // The order matters: each search continues from where the last step left the file. Ascending out
  // of the format chunk skips whatever it holds beyond the 16 bytes read, and the data chunk is
  // looked for after it.
  if (fileSize > 0 && mmioDescend(file, &riff, nullptr, MMIO_FINDRIFF) == 0 &&
      mmioDescend(file, &fmt, &riff, MMIO_FINDCHUNK) == 0 && fmt.cksize >= 16 &&
      mmioRead(file, reinterpret_cast<HPSTR>(f), 16) == 16 && mmioAscend(file, &fmt, 0) == 0 &&
      mmioDescend(file, &data, &riff, MMIO_FINDCHUNK) == 0) {
    WORD tag = U16(f), channels = U16(f + 2), align = U16(f + 12), bits = U16(f + 14);
    DWORD rate = U32(f + 4);
    uint64_t available = static_cast<uint64_t>(fileSize) - data.dwDataOffset;
    // A truncated file may declare more data than it holds: with 1000000 bytes declared and 400000
    // left in the file, 400000 count.
    uint64_t bytes = std::min<uint64_t>(data.cksize, available);
    // FrameAt works out its stride from channels and bits, so the file's own block size must agree
    // (stereo 16-bit: 2 * 16 / 8 = 4). The lower bound on the rate also keeps later divisions from
    // meeting zero.
    if (tag == 1 && (channels == 1 || channels == 2) && (bits == 8 || bits == 16) &&
        align == channels * bits / 8 && rate >= 1000 && rate <= 192000) {
      t.rate = rate;
      t.channels = channels;
      t.bits = bits;
      t.dataOffset = data.dwDataOffset;
      // A trailing partial frame is dropped, and a file without one whole frame is refused. `t` is
      // written only once the format has passed.
      t.frames = bytes / align;
      t.path = path;
      t.audio = t.frames > 0;
      ok = t.audio;
    }
  }
  mmioClose(file, 0);
  return ok;
}

// The first run of digits in a file name, or -1.
int TrackNumberOf(const std::string& name) {
  size_t i = 0;
  while (i < name.size() && !std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
  if (i == name.size()) return -1;
  int n = 0;
  for (; i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])); ++i) {
    n = n * 10 + (name[i] - '0');
    // Stops a long run of digits before it can overflow the int; numbers this large are beyond
    // kMaxTrack anyway.
    if (n > 1000) return -1;
  }
  return n;
}

bool HasWaveExtension(const std::string& name) {
  if (name.size() < 4) return false;
  std::string ext = name.substr(name.size() - 4);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".wav";
}

// The drive's state and its sound source. Commands arrive through mciSendCommandA, while the mixer
// pulls samples through MixInto, which moves the position on and ends the play by itself. `track_`
// 0 means no current track, and `position_` counts only while `track_` is set. A pause keeps the
// track, position, end and open file; a stop drops them.
class CdDrive : public HostMixerSource {
 public:
  // --- disc ---
  void ReadDisc() {
    // The table is indexed by track number, so TrackCount is its size less one, and 0 without a
    // disc.
    tracks_.assign(1, Track{});  // entry 0 unused
    media_ = false;
    std::string folder = HostSetting("DUNEX_CD_FOLDER");
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return;
    media_ = true;
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
      if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the choice between two files of one number
    // repeatable: "02.wav" comes before "track02.wav".
    std::sort(names.begin(), names.end());
    tracks_.resize(2);  // track 1: data
    for (const std::string& name : names) {
      if (!HasWaveExtension(name)) continue;
      int n = TrackNumberOf(name);
      if (n < 2 || n > kMaxTrack) continue;
      // Only an audio entry blocks a later file. If the first file of a number cannot be read as
      // PCM, the next one with that number still gets its turn.
      if (static_cast<size_t>(n) < tracks_.size() && tracks_[n].audio) continue;  // first file wins
      Track t;
      if (!ReadTrackFile(folder + "/" + name, t)) continue;
      // Growing fills the gaps with data tracks: files 2 and 5 alone give five tracks, with 3 and
      // 4 as data.
      if (tracks_.size() <= static_cast<size_t>(n)) tracks_.resize(n + 1);
      tracks_[n] = t;
    }
  }
  int TrackCount() const { return static_cast<int>(tracks_.size()) - 1; }

  // --- commands ---
  MCIERROR Open(DWORD flags, MCI_OPEN_PARMSA* p) {
    if (open_) return MCIERR_DEVICE_OPEN;
    // Tested before any state changes, so a failed open leaves the drive closed.
    if (HostCallFails("mciSendCommandA(MCI_OPEN)")) return MCIERR_HARDWARE;
    open_ = true;
    // Each open starts in milliseconds; a program must set TMSF before it can play with MCI_FROM
    // or MCI_TO.
    timeFormat_ = MCI_FORMAT_MILLISECONDS;
    ReadDisc();
    p->wDeviceID = kCdDeviceId;
    (void)flags;
    return 0;
  }

  MCIERROR Close() {
    Stop();
    open_ = false;
    return 0;
  }

  // The format is handled before the door, so a refused format returns with the door untouched.
  // The record is needed only for the format. With both door flags set, the door opens and then
  // closes, and the disc is read again.
  MCIERROR Set(DWORD flags, MCI_SET_PARMS* p) {
    if (flags & MCI_SET_TIME_FORMAT) {
      if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
      if (p->dwTimeFormat != MCI_FORMAT_TMSF && p->dwTimeFormat != MCI_FORMAT_MSF &&
          p->dwTimeFormat != MCI_FORMAT_MILLISECONDS)
        return MCIERR_BAD_TIME_FORMAT;
      if (HostCallFails("mciSendCommandA(MCI_SET)")) return MCIERR_HARDWARE;
      timeFormat_ = p->dwTimeFormat;
    }
    if (flags & MCI_SET_DOOR_OPEN) {
      // Stop comes before the table shrinks, because MixInto and Stop's pump still index `tracks_`
      // by the current track.
      Stop();
      tracks_.assign(1, Track{});
      media_ = false;
      doorOpen_ = true;
    }
    if (flags & MCI_SET_DOOR_CLOSED) {
      doorOpen_ = false;
      ReadDisc();
    }
    return 0;
  }

  // Answers in two stages: the first switch holds the items that make sense without a disc, the
  // second those that need the track table.
  MCIERROR Status(DWORD flags, MCI_STATUS_PARMS* p) {
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (!(flags & MCI_STATUS_ITEM)) return MCIERR_MISSING_PARAMETER;
    // Playing advances the position only in MixInto, so the sound is pumped before position or
    // mode is read.
    HostSoundPump();
    switch (p->dwItem) {
      case MCI_STATUS_MEDIA_PRESENT:
        p->dwReturn = media_ ? TRUE : FALSE;
        return 0;
      case MCI_STATUS_MODE:
        // The first condition that holds wins: an open door hides a missing disc, and that hides
        // play and pause.
        p->dwReturn = doorOpen_ ? MCI_MODE_OPEN : !media_ ? MCI_MODE_NOT_READY
                      : playing_   ? MCI_MODE_PLAY
                      : paused_    ? MCI_MODE_PAUSE
                                   : MCI_MODE_STOP;
        return 0;
      case MCI_STATUS_TIME_FORMAT:
        p->dwReturn = timeFormat_;
        return 0;
      case MCI_STATUS_READY:
        p->dwReturn = TRUE;
        return 0;
      default:
        break;
    }
    if (!media_) return MCIERR_DEVICE_NOT_READY;
    switch (p->dwItem) {
      case MCI_STATUS_NUMBER_OF_TRACKS:
        p->dwReturn = static_cast<DWORD>(TrackCount());
        return 0;
      case MCI_STATUS_CURRENT_TRACK:
        // 0 while stopped, since Stop and the end of a play clear it.
        p->dwReturn = static_cast<DWORD>(track_);
        return 0;
      case MCI_CDA_STATUS_TYPE_TRACK:
        if (!(flags & MCI_TRACK)) return MCIERR_MISSING_PARAMETER;
        if (p->dwTrack < 1 || p->dwTrack > static_cast<DWORD>(TrackCount())) return MCIERR_OUTOFRANGE;
        p->dwReturn = tracks_[p->dwTrack].audio ? MCI_CDA_TRACK_AUDIO : MCI_CDA_TRACK_OTHER;
        return 0;
      case MCI_STATUS_LENGTH: {
        DWORD frames = 0;
        if (flags & MCI_TRACK) {
          if (p->dwTrack < 1 || p->dwTrack > static_cast<DWORD>(TrackCount())) return MCIERR_OUTOFRANGE;
          frames = tracks_[p->dwTrack].LengthCdFrames();
        } else {
          for (int k = 1; k <= TrackCount(); ++k) frames += tracks_[k].LengthCdFrames();
        }
        // Lengths carry no track number, so TMSF gets the same minute/second/frame form as MSF. In
        // milliseconds, 750 frames give 10000.
        p->dwReturn = timeFormat_ == MCI_FORMAT_MILLISECONDS ? frames * 1000 / 75 : Msf(frames);
        return 0;
      }
      case MCI_STATUS_POSITION: {
        // With no current track the drive reports the start of track 1.
        int track = track_ > 0 ? track_ : 1;
        DWORD frames = track_ > 0 && tracks_[track].audio
                           ? static_cast<DWORD>((position_ >> 32) * 75 / tracks_[track].rate)
                           : 0;
        if (timeFormat_ == MCI_FORMAT_TMSF) {
          DWORD msf = Msf(frames);
          p->dwReturn = MCI_MAKE_TMSF(static_cast<BYTE>(track), MCI_MSF_MINUTE(msf), MCI_MSF_SECOND(msf),
                                      MCI_MSF_FRAME(msf));
        } else {
          DWORD before = 0;
          // Outside TMSF the position counts from the start of the disc: one second into track 2,
          // after the two-second data track, is 150 + 75 = 225 frames, or 3000 ms.
          for (int k = 1; k < track; ++k) before += tracks_[k].LengthCdFrames();
          p->dwReturn = timeFormat_ == MCI_FORMAT_MSF ? Msf(before + frames) : (before + frames) * 1000 / 75;
        }
        return 0;
      }
      default:
        return MCIERR_UNSUPPORTED_FUNCTION;
    }
  }

  // Works out start and end in locals, checks them, and only then replaces the current play, so a
  // request refused by these checks leaves the old one running.
  MCIERROR Play(DWORD flags, MCI_PLAY_PARMS* p) {
    if (!media_) return MCIERR_DEVICE_NOT_READY;
    if ((flags & (MCI_FROM | MCI_TO)) && !p) return MCIERR_NULL_PARAMETER_BLOCK;
    if ((flags & (MCI_FROM | MCI_TO)) && timeFormat_ != MCI_FORMAT_TMSF) return MCIERR_UNSUPPORTED_FUNCTION;
    if (HostCallFails("mciSendCommandA(MCI_PLAY)")) return MCIERR_HARDWARE;
    HostSoundPump();
    // Without MCI_FROM the play goes on from the current position, which is how a pause is
    // resumed; after a stop it begins at the first audio track.
    int fromTrack = track_ > 0 ? track_ : FirstAudio();
    uint64_t fromFrame = track_ > 0 ? position_ >> 32 : 0;
    if (flags & MCI_FROM) {
      fromTrack = MCI_TMSF_TRACK(p->dwFrom);
      // FrameOf indexes the table without a check, so the track must be in range first.
      if (fromTrack < 1 || fromTrack > TrackCount()) return MCIERR_OUTOFRANGE;
      fromFrame = FrameOf(fromTrack, p->dwFrom);
    }
    // Also catches a disc without audio tracks, where FirstAudio returned 0.
    if (fromTrack < 1 || fromTrack > TrackCount() || !tracks_[fromTrack].audio) return MCIERR_HARDWARE;
    int toTrack = TrackCount();
    uint64_t toFrame = tracks_[toTrack].frames;
    if (flags & MCI_TO) {
      toTrack = MCI_TMSF_TRACK(p->dwTo);
      if (toTrack < 1 || toTrack > TrackCount()) return MCIERR_OUTOFRANGE;
      toFrame = FrameOf(toTrack, p->dwTo);
    } else if (!(flags & MCI_FROM) && endTrack_ > 0) {
      toTrack = endTrack_;  // resuming keeps the end of the play it resumes
      toFrame = endFrame_;
    }
    // The end is exclusive. From track 3 to track 4 at 0:00 plays the whole of track 3 and nothing
    // of track 4; an end equal to the start is refused.
    if (toTrack < fromTrack || (toTrack == fromTrack && toFrame <= fromFrame)) return MCIERR_OUTOFRANGE;
    if (fromFrame >= tracks_[fromTrack].frames) return MCIERR_OUTOFRANGE;
    // Stop clears the track, position and end, so the new values are stored after it. If the file
    // then fails to open, nothing is playing.
    Stop();
    if (!OpenTrack(fromTrack)) return MCIERR_HARDWARE;
    position_ = fromFrame << 32;
    endTrack_ = toTrack;
    endFrame_ = toFrame;
    playing_ = true;
    paused_ = false;
    return 0;
  }

  // Pumping first brings the position up to date before it freezes. Pausing a stopped drive
  // changes nothing.
  MCIERROR Pause() {
    HostSoundPump();
    if (playing_) {
      playing_ = false;
      paused_ = true;
    }
    return 0;
  }

  MCIERROR Stop() {
    HostSoundPump();
    playing_ = false;
    paused_ = false;
    CloseTrack();
    track_ = 0;
    position_ = 0;
    // Keeps the next play without MCI_TO from inheriting this play's end.
    endTrack_ = 0;
    return 0;
  }

  bool IsOpen() const { return open_; }

  // --- the mix ---
  void MixInto(int32_t* accumulator, size_t frames, const HostAudioFormat& out) override {
    if (!playing_) return;
    double gain = HostMixerLineVolume(MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC) / 65535.0;
    for (size_t n = 0; n < frames && playing_; ++n) {
      const Track& t = tracks_[track_];
      uint64_t index = position_ >> 32;
      // Tracks before the last play to their end; the last stops at `endFrame_`, or at the file's
      // end if that comes sooner.
      uint64_t end = track_ == endTrack_ ? std::min(endFrame_, t.frames) : t.frames;
      if (index >= end) {
        if (track_ >= endTrack_ || !NextTrack()) {
          playing_ = false;
          CloseTrack();
          track_ = 0;
          endTrack_ = 0;
          return;
        }
        // Cancels the loop's increment so that the same output frame is filled from the new track,
        // leaving no gap. At n = 0 the unsigned value wraps and the increment brings it back to 0.
        --n;
        continue;
      }
      double left, right;
      if (!FrameAt(index, left, right)) {
        playing_ = false;
        return;
      }
      int32_t* slot = accumulator + n * out.channels;
      // Mono output takes the average of both sides; otherwise the first two channels of the
      // interleaved frame are written.
      if (out.channels == 1) {
        slot[0] += static_cast<int32_t>((left + right) * 0.5 * gain);
      } else {
        slot[0] += static_cast<int32_t>(left * gain);
        slot[1] += static_cast<int32_t>(right * gain);
      }
      // The step is the rate ratio in 32.32 fixed point: a 22050 Hz track on a 44100 Hz output
      // moves half a frame each time, so each source frame is used twice.
      position_ += (static_cast<uint64_t>(t.rate) << 32) / out.rate;
    }
  }

  // Unlike Stop, this does not pump the sound. The time format and `endFrame_` may stay, as Open
  // and Play set them before use.
  void Reset() {
    playing_ = paused_ = open_ = doorOpen_ = media_ = false;
    CloseTrack();
    tracks_.assign(1, Track{});
    track_ = endTrack_ = 0;
    position_ = 0;
  }

 private:
  // 10000 frames become 2:13:25. Minutes are capped at 255 to fit their byte.
  static DWORD Msf(DWORD frames) {
    return MCI_MAKE_MSF(static_cast<BYTE>(std::min<DWORD>(frames / (75 * 60), 255)),
                        static_cast<BYTE>(frames / 75 % 60), static_cast<BYTE>(frames % 75));
  }
  // Turns the time within a track into sample frames: 0:02:00 at 44100 Hz is 150 * 44100 / 75 =
  // 88200. The result may lie past the track's end; Play checks the start and MixInto limits the
  // end.
  uint64_t FrameOf(int track, DWORD tmsf) const {
    const Track& t = tracks_[track];
    uint64_t cd = (static_cast<uint64_t>(MCI_TMSF_MINUTE(tmsf)) * 60 + MCI_TMSF_SECOND(tmsf)) * 75 + MCI_TMSF_FRAME(tmsf);
    return t.audio ? cd * t.rate / 75 : 0;
  }
  int FirstAudio() const {
    for (int k = 1; k <= TrackCount(); ++k)
      if (tracks_[k].audio) return k;
    return 0;
  }
  // Sets the current track even when the file cannot be opened, and leaves the position to the
  // caller.
  bool OpenTrack(int track) {
    CloseTrack();
    file_ = std::fopen(tracks_[track].path.c_str(), "rb");
    track_ = track;
    cacheStart_ = 0;
    cache_.clear();
    return file_ != nullptr;
  }
  void CloseTrack() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    // The cache is keyed by frame number alone, so it must not outlive its track.
    cache_.clear();
  }
  // The play runs on into the next track when that is an audio track.
  bool NextTrack() {
    int next = track_ + 1;
    if (next > TrackCount() || !tracks_[next].audio) return false;
    if (!OpenTrack(next)) return false;
    position_ = 0;
    return true;
  }
  // Fetches one source frame through a block cache. A miss reads up to 4096 frames starting at the
  // wanted one, so forward playback seldom touches the file.
  bool FrameAt(uint64_t index, double& left, double& right) {
    const Track& t = tracks_[track_];
    const size_t align = t.channels * t.bits / 8;
    if (index < cacheStart_ || index >= cacheStart_ + cache_.size() / align) {
      constexpr size_t kFrames = 4096;
      cache_.assign(kFrames * align, 0);
      if (!file_ || std::fseek(file_, static_cast<long>(t.dataOffset + index * align), SEEK_SET) != 0) return false;
      size_t got = std::fread(cache_.data(), align, kFrames, file_);
      if (got == 0) return false;
      // Near the end of the file fewer frames arrive; trimming keeps the range test above from
      // accepting frames that were not read.
      cache_.resize(got * align);
      cacheStart_ = index;
    }
    const unsigned char* p = cache_.data() + (index - cacheStart_) * align;
    auto sample = [&](int c) -> double {
      // 8-bit wave samples are unsigned around 128; scaling brings them to the 16-bit range: 0
      // becomes -32768 and 255 becomes 32512.
      if (t.bits == 8) return (p[c] - 128) * 256.0;
      return static_cast<int16_t>(U16(p + 2 * c));
    };
    left = sample(0);
    right = t.channels == 2 ? sample(1) : left;
    return true;
  }

  bool open_ = false;
  bool media_ = false;
  bool doorOpen_ = false;
  DWORD timeFormat_ = MCI_FORMAT_MILLISECONDS;
  std::vector<Track> tracks_ = std::vector<Track>(1);
  bool playing_ = false;
  bool paused_ = false;
  int track_ = 0;
  uint64_t position_ = 0;  // source frames in the current track, 32.32
  int endTrack_ = 0;
  uint64_t endFrame_ = 0;
  std::FILE* file_ = nullptr;
  std::vector<unsigned char> cache_;
  uint64_t cacheStart_ = 0;
};

// The one drive, made on first use. The flag lets the reset hook be added once, though
// HostMciReset itself comes through here.
CdDrive& Drive() {
  static CdDrive drive;
  static bool registered = false;
  if (!registered) {
    registered = true;
    HostAddResetHook(HostMciReset);
  }
  // Joined again on every use: a sound reset empties the mixer's list of sources.
  HostMixerAdd(&drive);
  return drive;
}

int beeps = 0;

// With MCI_OPEN_TYPE_ID the pointer field holds a number and must not be read as a string, so that
// flag is tested first. Names match in any case; `typeName` must be lower case.
bool IsType(const MCI_OPEN_PARMSA* p, DWORD flags, DWORD typeId, const char* typeName) {
  if (flags & MCI_OPEN_TYPE_ID) return reinterpret_cast<uintptr_t>(p->lpstrDeviceType) == typeId;
  if ((flags & MCI_OPEN_TYPE) && p->lpstrDeviceType) {
    std::string s = p->lpstrDeviceType;
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s == typeName;
  }
  return false;
}

}  // namespace

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT message, DWORD_PTR flags, DWORD_PTR parameters) {
  std::lock_guard lock(HostMixerLock());
  CdDrive& drive = Drive();
  const DWORD f = static_cast<DWORD>(flags);
  // Opening comes before the id check, as the caller has no id yet.
  if (message == MCI_OPEN) {
    auto* p = reinterpret_cast<MCI_OPEN_PARMSA*>(parameters);
    if (!p) return MCIERR_NULL_PARAMETER_BLOCK;
    if (IsType(p, f, MCI_DEVTYPE_CD_AUDIO, "cdaudio")) return drive.Open(f, p);
    // A sequencer, or a file opened by its element name ("x.mid"): no MIDI device here.
    if (IsType(p, f, MCI_DEVTYPE_SEQUENCER, "sequencer") || (f & MCI_OPEN_ELEMENT))
      return MCIERR_DEVICE_NOT_INSTALLED;
    return MCIERR_INVALID_DEVICE_NAME;
  }
  if (device != kCdDeviceId || !drive.IsOpen()) return MCIERR_INVALID_DEVICE_ID;
  switch (message) {
    case MCI_CLOSE:
      return drive.Close();
    case MCI_SET:
      return drive.Set(f, reinterpret_cast<MCI_SET_PARMS*>(parameters));
    case MCI_STATUS:
      return drive.Status(f, reinterpret_cast<MCI_STATUS_PARMS*>(parameters));
    case MCI_PLAY:
      return drive.Play(f, reinterpret_cast<MCI_PLAY_PARMS*>(parameters));
    case MCI_STOP:
      return drive.Stop();
    case MCI_PAUSE:
      return drive.Pause();
    // A paused play is continued with MCI_PLAY without MCI_FROM.
    case MCI_RESUME:
      return MCIERR_UNSUPPORTED_FUNCTION;
    default:
      return MCIERR_UNRECOGNIZED_COMMAND;
  }
}

BOOL mciGetErrorStringA(MCIERROR error, LPSTR buffer, UINT size) {
  if (!buffer || size == 0) return FALSE;
  const char* text = "Unknown MCI error.";
  switch (error) {
    case 0: text = "The specified command was carried out."; break;
    case MCIERR_INVALID_DEVICE_ID: text = "Invalid device ID. Use the ID given to the device when the device was opened."; break;
    case MCIERR_UNRECOGNIZED_COMMAND: text = "The driver cannot recognize the specified command."; break;
    case MCIERR_HARDWARE: text = "The device is not able to play this track."; break;
    case MCIERR_INVALID_DEVICE_NAME: text = "The specified device is not open or is not recognized by MCI."; break;
    case MCIERR_DEVICE_OPEN: text = "The device name is already being used by this application."; break;
    case MCIERR_MISSING_PARAMETER: text = "The specified command requires a parameter."; break;
    case MCIERR_UNSUPPORTED_FUNCTION: text = "The device cannot carry out the specified command."; break;
    case MCIERR_DEVICE_NOT_READY: text = "The device is not ready: there is no disc in the drive."; break;
    case MCIERR_OUTOFRANGE: text = "The specified parameter is out of range for the specified command."; break;
    case MCIERR_BAD_TIME_FORMAT: text = "The specified time format is not supported."; break;
    case MCIERR_NULL_PARAMETER_BLOCK: text = "A null parameter block was passed to MCI."; break;
    case MCIERR_DEVICE_NOT_INSTALLED: text = "The specified device is not installed on the system."; break;
    default: break;
  }
  // Cuts a text that is too long and still terminates it.
  std::snprintf(buffer, size, "%s", text);
  // An unknown code also fills the buffer but returns FALSE; it is recognised by the default text,
  // so no case may reuse that text.
  return error == 0 || std::strcmp(text, "Unknown MCI error.") != 0;
}

BOOL MessageBeep(UINT) {
  ++beeps;
  return TRUE;
}

int HostMessageBeeps() { return beeps; }

void HostMciReset() {
  // The same lock as in mciSendCommandA, so a reset cannot run in the middle of another thread's
  // command.
  std::lock_guard lock(HostMixerLock());
  Drive().Reset();
  HostMixerLinesReset();
  beeps = 0;
}
