/*
 * Keeps the one machine profile the process uses and makes it from a built-in default or from
 * text. HostMachineProfileInUse returns the stored profile if there is one; otherwise it reads the
 * named file, passes it through HostParseMachineProfile and HostCheckMachineProfile, and stores
 * the result with HostSetMachineProfile, which also passes the desktop size on. The stored profile
 * is shared by all callers, who get a plain pointer to it. Setting or clearing a profile destroys
 * the old one, so a pointer must not be kept across those calls.
 */
#include "host/ddraw/machine_profile.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "host/win/settings.h"
#include "host/win/window.h"

namespace {
// Empty means that no profile has been chosen yet, which makes the next HostMachineProfileInUse
// load one.
std::unique_ptr<HostMachineProfile>& Current() {
  static std::unique_ptr<HostMachineProfile> profile;
  return profile;
}

bool ValidBits(int bits) { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }
bool ValidSize(int w, int h) { return w >= 1 && h >= 1 && w <= kHostMaxDisplaySize && h <= kHostMaxDisplaySize; }

// Splits a line into words; a word in double quotes may hold blanks.
bool Words(const std::string& line, std::vector<std::string>* out) {
  size_t i = 0;
  while (i < line.size()) {
    // Files are read in binary mode, so the '\r' of a CR LF line end arrives here and counts as a
    // blank.
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
      continue;
    }
    // A '#' ends the line even right after a word, as the search below stops at it too: "mode
    // 640#x" gives "mode" and "640". Inside quotes it is ordinary text, and "" gives an empty
    // word.
    if (line[i] == '#') break;
    if (line[i] == '"') {
      size_t end = line.find('"', i + 1);
      if (end == std::string::npos) return false;
      out->push_back(line.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    size_t end = line.find_first_of(" \t\r#", i);
    if (end == std::string::npos) end = line.size();
    out->push_back(line.substr(i, end - i));
    i = end;
  }
  return true;
}

// Reads a whole decimal word, with low and high both allowed; *out is left alone on failure. A
// leading '+' is refused.
bool Number(const std::string& word, long low, long high, int* out) {
  // Nine characters hold at most 999999999, so the sum below cannot overflow a 32-bit long.
  if (word.empty() || word.size() > 9) return false;
  long value = 0;
  size_t i = 0;
  bool negative = word[0] == '-';
  if (negative) i = 1;
  if (i == word.size()) return false;
  for (; i < word.size(); ++i) {
    if (word[i] < '0' || word[i] > '9') return false;
    value = value * 10 + (word[i] - '0');
  }
  if (negative) value = -value;
  if (value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}
}  // namespace

HostMachineProfile HostDefaultMachineProfile() {
  HostMachineProfile p;
  HostDisplayDriver d;
  d.description = "Primary Display Driver";
  d.name = "display";
  static const int sizes[][2] = {{320, 200}, {320, 240}, {512, 384}, {640, 400}, {640, 480}, {800, 600}, {1024, 768}};
  // Seven sizes at three depths make 21 modes, listed depth by depth.
  for (int bits : {8, 16, 32})
    for (const auto& s : sizes) d.modes.push_back({s[0], s[1], bits});
  d.devices3d.push_back({"OpenGL HAL", "Dunex OpenGL", {}});
  p.drivers.push_back(d);
  return p;
}

bool HostCheckMachineProfile(const HostMachineProfile& p, std::string* error) {
  // Returns false itself so that a check can report and leave in one statement; the message is
  // optional.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (!ValidSize(p.desktopWidth, p.desktopHeight) || !ValidBits(p.desktopBits)) return fail("desktop out of range");
  const RECT& w = p.workArea;
  // Right and bottom are exclusive, so they may equal the desktop's width and height, but the area
  // must hold at least one pixel.
  if (w.left < 0 || w.top < 0 || w.right > p.desktopWidth || w.bottom > p.desktopHeight || w.left >= w.right ||
      w.top >= w.bottom)
    return fail("work area outside the desktop");
  if (p.drivers.empty()) return fail("no display driver");
  if (p.drivers.size() > kHostMaxDisplayDrivers) return fail("too many display drivers");
  if (p.videoMemoryKb > 1024 * 1024) return fail("video memory out of range");
  for (const HostDisplayDriver& d : p.drivers) {
    if (d.modes.size() > kHostMaxDisplayModes) return fail("too many modes for driver \"" + d.name + "\"");
    for (const HostDisplayMode& m : d.modes)
      if (!ValidSize(m.width, m.height) || !ValidBits(m.bits)) return fail("mode out of range");
  }
  return true;
}

// Fills a local profile and copies it out only at the end, so a failure leaves *profile unchanged.
// A repeated single-value statement such as desktop replaces the earlier one, while driver, mode
// and device3d add entries.
bool HostParseMachineProfile(const std::string& text, HostMachineProfile* profile, std::string* error) {
  HostMachineProfile p;
  bool workAreaGiven = false;
  std::istringstream in(text);
  std::string line;
  int lineNumber = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNumber;
    std::vector<std::string> w;
    if (!Words(line, &w)) return fail("unclosed quote");
    if (w.empty()) continue;
    const std::string& key = w[0];
    if (key == "desktop") {
      // The range 8 to 32 still lets a depth such as 12 through, which ValidBits then refuses.
      if (w.size() != 4 || !Number(w[1], 1, kHostMaxDisplaySize, &p.desktopWidth) ||
          !Number(w[2], 1, kHostMaxDisplaySize, &p.desktopHeight) || !Number(w[3], 8, 32, &p.desktopBits) ||
          !ValidBits(p.desktopBits))
        return fail("desktop wants a width, a height and 8, 16, 24 or 32 bits");
    } else if (key == "workarea") {
      int v[4];
      if (w.size() != 5) return fail("workarea wants four numbers");
      // Only the range of the numbers is checked here; whether they fit the desktop waits for the
      // end, as a desktop statement may still follow.
      for (int i = 0; i < 4; ++i)
        if (!Number(w[1 + i], 0, kHostMaxDisplaySize, &v[i])) return fail("workarea wants four numbers");
      p.workArea = RECT{v[0], v[1], v[2], v[3]};
      workAreaGiven = true;
    } else if (key == "format16") {
      if (w.size() != 2 || (w[1] != "565" && w[1] != "555")) return fail("format16 is 565 or 555");
      p.format555 = w[1] == "555";
    } else if (key == "fullscreen") {
      if (w.size() != 2 || (w[1] != "yes" && w[1] != "no")) return fail("fullscreen is yes or no");
      p.fullScreen = w[1] == "yes";
    } else if (key == "videomemory") {
      int kb;
      if (w.size() != 2 || !Number(w[1], 0, 1024 * 1024, &kb)) return fail("videomemory wants kilobytes");
      p.videoMemoryKb = static_cast<unsigned>(kb);
    } else if (key == "driver") {
      if (w.size() < 3 || w.size() > 4 || (w.size() == 4 && w[3] != "guid"))
        return fail("driver wants a description, a name and maybe \"guid\"");
      if (p.drivers.size() >= kHostMaxDisplayDrivers) return fail("too many display drivers");
      if (w[1].size() > 255 || w[2].size() > 255) return fail("driver text too long");
      HostDisplayDriver d;
      d.description = w[1];
      d.name = w[2];
      d.hasGuid = w.size() == 4;
      p.drivers.push_back(d);
    } else if (key == "mode") {
      // Modes and 3D devices go to the driver named last, so the order of statements matters.
      if (p.drivers.empty()) return fail("mode before any driver");
      HostDisplayMode m;
      if (w.size() != 4 || !Number(w[1], 1, kHostMaxDisplaySize, &m.width) ||
          !Number(w[2], 1, kHostMaxDisplaySize, &m.height) || !Number(w[3], 8, 32, &m.bits) || !ValidBits(m.bits))
        return fail("mode wants a width, a height and 8, 16, 24 or 32 bits");
      if (p.drivers.back().modes.size() >= kHostMaxDisplayModes) return fail("too many modes");
      p.drivers.back().modes.push_back(m);
    } else if (key == "device3d") {
      if (p.drivers.empty()) return fail("device3d before any driver");
      // Sixteen words leave room for 13 features after the statement, description and name. The
      // feature words themselves are not checked here.
      if (w.size() < 3 || w.size() > 16) return fail("device3d wants a description, a name and features");
      if (w[1].size() > 255 || w[2].size() > 255) return fail("device3d text too long");
      if (p.drivers.back().devices3d.size() >= kHostMaxDevices3D) return fail("too many 3D devices");
      p.drivers.back().devices3d.push_back({w[1], w[2], std::vector<std::string>(w.begin() + 3, w.end())});
    } else {
      return fail("unknown statement \"" + key + "\"");
    }
  }
  // Worked out after the last line so that it follows the final desktop size: 768 rows give a
  // bottom of 740. A desktop of 28 rows or fewer keeps its full height, since the subtraction
  // would leave nothing.
  if (!workAreaGiven) p.workArea = RECT{0, 0, p.desktopWidth, p.desktopHeight > 28 ? p.desktopHeight - 28 : p.desktopHeight};
  std::string why;
  // Catches what no single line shows, such as a missing driver or a work area outside the
  // desktop; the message therefore has no line number.
  if (!HostCheckMachineProfile(p, &why)) {
    if (error) *error = why;
    return false;
  }
  *profile = p;
  return true;
}

void HostSetMachineProfile(const HostMachineProfile& profile) {
  Current() = std::make_unique<HostMachineProfile>(profile);
  HostSetScreenSize(profile.desktopWidth, profile.desktopHeight);
}

void HostClearMachineProfile() { Current().reset(); }

// A failure stores nothing, so the next call reads the setting and the file again.
const HostMachineProfile* HostMachineProfileInUse(std::string* error) {
  if (Current()) return Current().get();
  std::string path = HostSetting("DUNEX_MACHINE_PROFILE");
  HostMachineProfile p;
  if (path.empty()) {
    p = HostDefaultMachineProfile();
  } else {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
      if (error) *error = "machine profile " + path + ": cannot be read";
      return nullptr;
    }
    std::ostringstream text;
    text << file.rdbuf();
    if (text.str().size() > 65536) {
      if (error) *error = "machine profile " + path + ": too long";
      return nullptr;
    }
    std::string why;
    if (!HostParseMachineProfile(text.str(), &p, &why)) {
      if (error) *error = "machine profile " + path + ": " + why;
      return nullptr;
    }
  }
  // The local profile is copied into the shared slot, and the pointer returned is to that copy,
  // which outlives this call.
  HostSetMachineProfile(p);
  return Current().get();
}

// An 8-bit pixel is a palette index and has no masks. For 16 bits the two layouts differ in green:
// 0x07E0 has six bits, 0x03E0 has five.
DDPIXELFORMAT HostModePixelFormat(const HostMachineProfile& profile, int bits) {
  switch (bits) {
    case 8: return MakePixelFormat(8, 0, 0, 0);
    case 16:
      return profile.format555 ? MakePixelFormat(16, 0x7C00, 0x03E0, 0x001F) : MakePixelFormat(16, 0xF800, 0x07E0, 0x001F);
    default: return MakePixelFormat(static_cast<DWORD>(bits), 0xFF0000, 0x00FF00, 0x0000FF);
  }
}
