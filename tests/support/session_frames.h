// The frames a captured run of the game leaves (DUNEX_CAPTURE_EVERY, DUNEX_CAPTURE_FOLDER): the
// steps its script said, each with the first frame after it, and what the race frames of the made
// data set look like.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "host/drivers/headless/headless_display.h"

namespace session_frames {
inline int Red(uint32_t p) { return static_cast<int>(p >> 16 & 255); }
inline int Green(uint32_t p) { return static_cast<int>(p >> 8 & 255); }
inline int Blue(uint32_t p) { return static_cast<int>(p & 255); }

// The share (0 to 1) of the pixels of a rectangle that `test` picks.
inline double Share(const HeadlessFrame& f, int x, int y, int w, int h, const std::function<bool(uint32_t)>& test) {
  int n = 0, all = 0;
  for (int j = std::max(y, 0); j < y + h && j < f.height; ++j)
    for (int i = std::max(x, 0); i < x + w && i < f.width; ++i, ++all) n += test(f.Pixel(i, j)) ? 1 : 0;
  return all ? static_cast<double>(n) / all : 0;
}

// The made track's sky and grass.
inline bool Sky(uint32_t p) { return Blue(p) > Red(p) + 60 && Blue(p) > Green(p) + 30; }
inline bool Grass(uint32_t p) { return Green(p) > Red(p) + 20 && Green(p) > Blue(p) + 20; }
// The made courses' ground beside the grass: a meadow's dirt road (brown) and its kerbs (red and
// white).
inline bool DirtRoad(uint32_t p) { return Red(p) > Green(p) + 10 && Green(p) > Blue(p) + 10 && Red(p) < 200; }
inline bool Kerb(uint32_t p) {
  const bool red = Red(p) > Green(p) + 60 && Red(p) > Blue(p) + 60;
  const bool white = Red(p) > 140 && std::abs(Red(p) - Green(p)) < 25 && std::abs(Red(p) - Blue(p)) < 25;
  return red || white;
}
inline bool Ground(uint32_t p) { return Grass(p) || DirtRoad(p) || Kerb(p); }

// A race view of the made track between rows top and top + height: sky above, the ground below.
inline bool WorldIn(const HeadlessFrame& f, int top, int height) {
  return Share(f, 0, top, f.width, height / 6, Sky) > 0.3 &&
         Share(f, 0, top + height * 3 / 4, f.width, height / 4, Ground) > 0.5;
}
// The initials prompt of a new record: its words lit over the sky of the view's upper third.
inline bool InitialsPromptLit(const HeadlessFrame& f) {
  auto lit = [](uint32_t p) { return Red(p) > 110 && Red(p) < 230 && Green(p) > 160 && Blue(p) > 200; };
  return Share(f, f.width * 3 / 16, f.height * 3 / 10, f.width * 5 / 8, f.height * 3 / 20, lit) > 0.03;
}

// The captures of a run: the frame numbers taken and the steps noted with them.
class SessionCaptures {
 public:
  explicit SessionCaptures(const std::string& folder) : folder_(folder) {
    std::ifstream steps(folder + "/steps.txt");
    for (std::string line; std::getline(steps, line);) {
      const size_t space = line.find(' ');
      if (space != std::string::npos)
        steps_.push_back({std::strtoull(line.c_str(), nullptr, 10), line.substr(space + 1)});
    }
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("frame", 0) == 0) frames_.push_back(std::strtoull(name.c_str() + 5, nullptr, 10));
    }
    std::sort(frames_.begin(), frames_.end());
  }
  const std::vector<std::pair<uint64_t, std::string>>& Steps() const { return steps_; }
  const std::vector<uint64_t>& Frames() const { return frames_; }

  // The frames from the first step whose line starts with `step` up to the next step's.
  std::vector<uint64_t> FramesOf(const std::string& step) const {
    std::vector<uint64_t> out;
    for (size_t i = 0; i < steps_.size(); ++i) {
      if (steps_[i].second.rfind(step, 0) != 0) continue;
      const uint64_t end = i + 1 < steps_.size() ? steps_[i + 1].first : UINT64_MAX;
      for (uint64_t n : frames_)
        if (n >= steps_[i].first && n < end) out.push_back(n);
      break;
    }
    return out;
  }
  bool Read(uint64_t n, HeadlessFrame* f) const {
    char name[32];
    std::snprintf(name, sizeof name, "/frame%06llu.png", static_cast<unsigned long long>(n));
    return HeadlessReadPng(folder_ + name, f);
  }
  // Whether the step's first frame, or any of its frames, passes `check`.
  bool Shows(const std::string& step, bool firstOnly, const std::function<bool(const HeadlessFrame&)>& check) const {
    const std::vector<uint64_t> frames = FramesOf(step);
    for (size_t i = 0; i < frames.size() && (!firstOnly || i == 0); ++i) {
      HeadlessFrame f;
      if (Read(frames[i], &f) && check(f)) return true;
    }
    return false;
  }

 private:
  std::string folder_;
  std::vector<std::pair<uint64_t, std::string>> steps_;
  std::vector<uint64_t> frames_;
};
}  // namespace session_frames
