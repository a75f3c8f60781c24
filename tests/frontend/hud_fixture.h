// A race frame for the HUD and text drawers: views set up, this frame's tables empty, the data
// set's HUD fonts, texts and sprite models loaded.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "game/frontend/front_end.h"
#include "game/frontend/glyph_tables.h"
#include "game/frontend/in_game_text.h"
#include "game/frontend/race_hud.h"
#include "game/frontend/screen_particles.h"
#include "game/frontend/startup_data.h"
#include "game/render/race_drawing_setup.h"
#include "game/shell/data_files.h"
#include "game/shell/net_game.h"
#include "game/shell/race_loop.h"
#include "game/shell/race_setup.h"
#include "game/shell/race_view_setup.h"
#include "game/sim/race_progress.h"
#include "game/sim/random.h"
#include "game/sim/vehicle.h"
#include "game/world/race_views.h"
#include "game/world/vehicle_records.h"
#include "port/renderer.h"
#include "tests/fixtures/hud_data.h"
#include "tests/frontend/overlay_probe.h"

inline std::vector<uint32_t>& HudModelWords(int model) {
  static std::vector<uint32_t> words[4];
  return words[model - 68];
}

inline void LoadHudData(int split) {
  ResetStartupDataState();
  ResetInGameTextState();
  ResetDataFilesState();
  ResetRaceLoopState();
  ResetRaceHudState();
  ResetFrontEndState();
  ResetRaceProgressState();
  ResetVehicleState();
  ResetScreenParticlesState();
  ResetGameRandom();
  netGameActive = netIsHost = 0;
  SetupRaceViews(split, 0);
  ClearFrameTables(split);
  for (int f = 0; f < 2; ++f) {
    Bytes table = MakeHudGlyphTable(f);
    std::memcpy(hudFontGlyphs[f], table.data(), table.size());
    hudFontGlyphBytes[f] = static_cast<int32_t>(table.size());
  }
  Bytes text = MakeInGameTextFile();
  std::memcpy(inGameText, text.data(), text.size());
  inGameTextBytes = static_cast<int32_t>(text.size());
  IndexInGameText();
  for (int m = 68; m <= 71; ++m) {
    HudModelWords(m) = MakeHudSpriteModel(m).primitives;
    modelTable[m].primitives = reinterpret_cast<uint8_t*>(HudModelWords(m).data());
    // As the race set-up leaves them: each sprite's texture turned a quarter.
    RotateQuadTexture(modelTable[m].primitives + 28);
  }
}

class HudFrame : public ::testing::Test {
 protected:
  void SetUp() override { LoadHudData(0); }
};

// The characters that the glyph packets of the overlay spell, read back from each packet's texture
// corner through the font's glyph table (font 0 lies at v 0-31 of the sheet, font 1 from 32), in
// the order they were linked. Spaces make no packet; a packet of no glyph reads as '?'.
struct DrawnLine {
  int font, top;
  std::string text;
};
inline std::vector<DrawnLine> DrawnLines() {
  std::vector<ProbedPacket> packets = ProbeOverlay();
  std::vector<DrawnLine> lines;
  for (auto p = packets.rbegin(); p != packets.rend(); ++p) {
    if (p->Family() != 0x2C || p->texture.empty()) continue;
    const int u = static_cast<int>(p->texture[0] & 0xFF), v = static_cast<int>(p->texture[0] >> 8 & 0xFF);
    const int font = v >= kHudFontOriginV[1] ? 1 : 0, first = font ? 21 : 31;
    char c = '?';
    GlyphRect g;
    for (int code = 33; code <= 127; ++code)
      if (ReadGlyph(hudFontGlyphs[font], static_cast<size_t>(hudFontGlyphBytes[font]), code - first, &g) && g.x == u &&
          g.y + kHudFontOriginV[font] == v) {
        c = static_cast<char>(code);
        break;
      }
    const int top = p->points[0].second;
    if (lines.empty() || lines.back().font != font || lines.back().top != top) lines.push_back({font, top, {}});
    lines.back().text += c;
  }
  return lines;
}
inline std::string WithoutSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}
