#include "game/frontend/in_game_text.h"

#include <gtest/gtest.h>

#include "game/frontend/glyph_tables.h"
#include "tests/frontend/hud_fixture.h"

namespace {
using InGameTextTest = HudFrame;

int GlyphCount(const std::string& s) {
  int n = 0;
  for (char c : s) n += c != ' ' && c != '\n';
  return n;
}

// Unscaled width of one line as the data set's fonts give it (glyphs 5 or 10 wide, 10 or 14 high).
int LineWidth(int font, const std::string& s) {
  int w = 0;
  for (char c : s) w += c == ' ' ? (font ? 8 : 4) : (font ? 12 : 6);
  return w;
}

TEST_F(InGameTextTest, TextsByNumberInEveryLanguage) {
  const int rows[] = {0, 2, 17, 29, 37, 51, 52, 63, 64, 109};
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    language = lang;
    for (int row : rows) {
      ClearFrameTables(0);
      currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
      std::string words = InGameTextWords(row, lang);
      int32_t width = DrawTextId(1, 160, 100, row, 128, 128, 128, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
      SCOPED_TRACE("language " + std::to_string(lang) + " text " + std::to_string(row));
      EXPECT_EQ(ProbeOverlay().size(), static_cast<size_t>(GlyphCount(words)));
      EXPECT_EQ(width, LineWidth(1, words) / 2 * 2);
      if (words.empty()) continue;
      // Entry 0 is walked from the packet linked last: the last glyph comes first, the first
      // glyph's left edge is half the width left of the centre.
      ProbedPacket first = ProbeOverlay().back();
      EXPECT_EQ(first.points[0].first, 160 - LineWidth(1, words) / 2);
    }
  }
}

TEST_F(InGameTextTest, LayoutOfLinesSpacesAndScales) {
  struct Case {
    int font;
    const char* text;
    int flags, scale;
    int packets, width;
    std::vector<std::pair<int, int>> leftTops;  // top-left corner of each glyph, in link order
  } cases[] = {
      // A space makes no packet and advances 4 or 8 units.
      {0, "A B", 0, 4096, 2, 16, {{100, 45}, {110, 45}}},
      {1, "A B", 0, 4096, 2, 32, {{100, 43}, {120, 43}}},
      // Each line centred on its own width; y grows by the unscaled line height.
      {0, "AB\nC", TEXT_CENTRE, 4096, 3, 12, {{94, 45}, {100, 45}, {97, 56}}},
      {1, "AB\nC", TEXT_CENTRE, 4096, 3, 24, {{88, 43}, {100, 43}, {94, 67}}},
      // Scale 2.0 scales widths and advances, not the line height.
      {0, "AB\nC", TEXT_CENTRE, 8192, 3, 24, {{88, 40}, {100, 40}, {94, 51}}},
      // A trailing newline still moves down and the width stays the widest line's.
      {0, "AB\n", 0, 4096, 2, 12, {{100, 45}, {106, 45}}},
      {0, "", TEXT_CENTRE, 4096, 0, 0, {}},
  };
  for (const Case& c : cases) {
    ClearFrameTables(0);
    SCOPED_TRACE(c.text);
    EXPECT_EQ(DrawTextString(c.font, 100, 50, c.text, 128, 128, 128, c.flags, TEXT_OPAQUE, c.scale, c.scale), c.width);
    std::vector<ProbedPacket> packets = ProbeOverlay();
    ASSERT_EQ(packets.size(), static_cast<size_t>(c.packets));
    for (size_t i = 0; i < c.leftTops.size(); ++i)
      EXPECT_EQ(packets[packets.size() - 1 - i].points[0], c.leftTops[i]) << i;
  }
}

TEST_F(InGameTextTest, GlyphTextureBlendAndSlant) {
  ClearFrameTables(0);
  DrawFontChar(1, 50, 60, 'A', 10, 20, 30, TEXT_SLANT, 1, 4096, 4096);
  DrawFontChar(0, 50, 60, 'A', 10, 20, 30, 0, TEXT_OPAQUE, 4096, 4096);
  std::vector<ProbedPacket> p = ProbeOverlay();
  ASSERT_EQ(p.size(), 2u);
  // Opaque, font 0: 'A' is glyph 34 at cell (34 % 40) x 6, row 0, 10 texels high; the sheet's
  // page word.
  EXPECT_EQ(p[0].code, 0x2C);
  EXPECT_EQ(p[0].colours[0], 10u | 20u << 8 | 30u << 16);
  EXPECT_EQ(p[0].texture[0] & 0xFFFF, 204u);
  EXPECT_EQ(p[0].texture[3] & 0xFFFF, (204u + 5) | 10u << 8);
  EXPECT_EQ(p[0].PageWord(), kHudSheetPage);
  EXPECT_EQ(p[0].points, (std::vector<std::pair<int, int>>{{50, 55}, {55, 55}, {50, 65}, {55, 65}}));
  // Additive and slanted, font 1: h' = 14, the top corners move right by 3, the bottom left.
  EXPECT_EQ(p[1].code, 0x2E);
  EXPECT_EQ(p[1].PageWord(), (kHudSheetPage & ~0x60) | 0x20);
  EXPECT_EQ(p[1].points, (std::vector<std::pair<int, int>>{{53, 53}, {63, 53}, {47, 67}, {57, 67}}));
}

TEST_F(InGameTextTest, ButtonCodesFollowThePadType) {
  struct Case {
    int32_t padType;
    int32_t code;
    int32_t glyph;
  } cases[] = {{4, 28, 7}, {4, 31, 10}, {2, 28, 1}, {2, 31, 4}};
  for (const Case& c : cases) {
    PadInput pad{};
    pad.type = c.padType;
    raceArena.views[0].padInput = &pad;
    ClearFrameTables(0);
    const char text[] = {static_cast<char>(c.code), 0};
    DrawTextString(1, 0, 100, text, 128, 128, 128, 0, TEXT_OPAQUE, 4096, 4096);
    std::vector<ProbedPacket> p = ProbeOverlay();
    ASSERT_EQ(p.size(), 1u);
    GlyphRect glyph;
    ASSERT_TRUE(ReadGlyph(hudFontGlyphs[1], static_cast<size_t>(hudFontGlyphBytes[1]), c.glyph, &glyph));
    EXPECT_EQ(static_cast<int>(p[0].texture[0] & 0xFF), glyph.x) << c.code;
    EXPECT_EQ(static_cast<int>((p[0].texture[0] >> 8) & 0xFF), glyph.y + 32) << c.code;
  }
  raceArena.views[0].padInput = nullptr;
}

TEST_F(InGameTextTest, UndefinedGlyphsAndTextsAreBlanks) {
  // Codes without a glyph: accented bytes (negative as signed characters), below a font's first
  // glyph, the font-0 button codes, beyond a table cut short.
  hudFontGlyphBytes[0] = 40 * 8;  // font 0 ends before code 71
  const struct {
    int font;
    int code;
  } blanks[] = {{0, -55}, {1, -1}, {0, 5}, {1, 20}, {0, 28}, {0, 30}, {0, 'Z'}, {1, 200}};
  for (const auto& b : blanks) {
    ClearFrameTables(0);
    EXPECT_EQ(DrawFontChar(b.font, 0, 0, b.code, 128, 128, 128, 0, TEXT_OPAQUE, 4096, 4096), b.font ? 8 : 4)
        << b.code;
    EXPECT_TRUE(ProbeOverlay().empty()) << b.code;
  }
  // Text numbers and languages outside the table.
  for (auto [number, lang] : {std::pair{110, 0}, {-1, 0}, {5, 6}, {5, -1}}) {
    language = lang;
    EXPECT_EQ(DrawTextId(0, 0, 0, number, 1, 1, 1, 0, 0, 4096, 4096), 0);
  }
  EXPECT_TRUE(ProbeOverlay().empty());
}

TEST_F(InGameTextTest, ATruncatedFileLeavesTheLaterTextsMissing) {
  // Cut inside the French block: the texts from the cut on have no end and are not indexed.
  Bytes file = MakeInGameTextFile();
  size_t english = 0;
  for (int row = 0; row < 110; ++row) english += InGameTextWords(row, 0).size() + (InGameTextWords(row, 0).empty() ? 0 : 1);
  inGameTextBytes = static_cast<int32_t>(english + InGameTextWords(0, 1).size() + 1 + 3);
  IndexInGameText();
  EXPECT_EQ(inGameTextOffsets[109][0], static_cast<int32_t>(english - InGameTextWords(109, 0).size() - 1));
  // French opens with text 0, whose end lies inside the cut; text 1 has none.
  EXPECT_EQ(inGameTextOffsets[0][1], static_cast<int32_t>(english));
  EXPECT_EQ(inGameTextOffsets[1][1], -1);
  EXPECT_EQ(inGameTextOffsets[2][3], -1);
  language = 1;
  EXPECT_EQ(DrawTextId(0, 0, 0, 1, 1, 1, 1, 0, 0, 4096, 4096), 0);
}

TEST_F(InGameTextTest, AGlyphOnTheLastTexelMovesLeftForGood) {
  // Glyph 'B' of font 0 moved so that its right edge falls on texel 256.
  int index = 'B' - 31;
  GlyphRect g;
  ASSERT_TRUE(ReadGlyph(hudFontGlyphs[0], static_cast<size_t>(hudFontGlyphBytes[0]), index, &g));
  g.x = static_cast<int16_t>(256 - g.width);
  ASSERT_TRUE(WriteGlyph(hudFontGlyphs[0], static_cast<size_t>(hudFontGlyphBytes[0]), index, g));
  for (int pass = 0; pass < 2; ++pass) {
    ClearFrameTables(0);
    DrawFontChar(0, 0, 0, 'B', 128, 128, 128, 0, TEXT_OPAQUE, 4096, 4096);
    ProbedPacket p = ProbeOverlay().at(0);
    EXPECT_EQ(p.texture[0] & 0xFF, 250u) << pass;
    EXPECT_EQ(p.texture[1] & 0xFF, 255u) << pass;
  }
  ASSERT_TRUE(ReadGlyph(hudFontGlyphs[0], static_cast<size_t>(hudFontGlyphBytes[0]), index, &g));
  EXPECT_EQ(g.x, 250);
}

TEST_F(InGameTextTest, AFullPacketAreaDropsCharactersButKeepsTheLayout) {
  ClearFrameTables(0);
  currentFrameBlock->packetCursor = currentFrameBlock->packetArea + kPacketAreaSize - 60;
  EXPECT_EQ(DrawTextString(0, 0, 0, "ABC", 1, 1, 1, 0, 0, 4096, 4096), 18);
  EXPECT_EQ(ProbeOverlay().size(), 1u);
  EXPECT_EQ(PacketSpaceLeft(), 20u);
}
}  // namespace

namespace {
// What each text number is for, by the drawer that shows it, and the words meant for it in every
// language (ENG, FRE, GER, SPA, ITA, POR).
struct IntendedText {
  int row;
  const char* use;
  const char* words[kLanguageCount];
};
const IntendedText kIntendedTexts[] = {
    {2, "YES of the in-race boxes", {"YES", "OUI", "JA", "SI", "SI", "SIM"}},
    {3, "NO of the in-race boxes", {"NO", "NON", "NEIN", "NO", "NO", "NAO"}},
    {4, "pause-menu title", {"PAUSED", "PAUSE", "PAUSE", "PAUSA", "PAUSA", "PAUSA"}},
    {5,
     "pause item 3: the effects-volume slider",
     {"EFFECTS VOLUME", "VOLUME EFFETS", "EFFEKTLAUTSTAERKE", "VOLUMEN EFECTOS", "VOLUME EFFETTI", "VOLUME EFEITOS"}},
    {6,
     "pause item 4: the music-volume slider",
     {"MUSIC VOLUME", "VOLUME MUSIQUE", "MUSIKLAUTSTAERKE", "VOLUMEN MUSICA", "VOLUME MUSICA", "VOLUME MUSICA"}},
    {7,
     "pause item 2: restart the race",
     {"RESTART", "RECOMMENCER", "NEUSTART", "REINICIAR", "RICOMINCIA", "REINICIAR"}},
    {8, "pause item 1: close the menu", {"CONTINUE", "CONTINUER", "WEITER", "CONTINUAR", "CONTINUA", "CONTINUAR"}},
    {9,
     "pause item 6 in a race and its box: quit the race",
     {"QUIT RACE", "QUITTER LA COURSE", "RENNEN BEENDEN", "SALIR DE LA CARRERA", "ESCI DALLA GARA", "SAIR DA CORRIDA"}},
    {10,
     "pause item 6 in the scene (item 5 in a network game) and its box: leave for the menus",
     {"QUIT TO MENUS", "RETOUR AUX MENUS", "ZURUECK ZUM MENUE", "VOLVER AL MENU", "TORNA AL MENU", "VOLTAR AO MENU"}},
    {15,
     "pause item 5: the next language",
     {"LANGUAGE: ENGLISH", "LANGUE: FRANCAIS", "SPRACHE: DEUTSCH", "IDIOMA: ESPANOL", "LINGUA: ITALIANO",
      "IDIOMA: PORTUGUES"}},
    {11, "stat gauge 0", {"SPEED", "VITESSE", "TEMPO", "VELOCIDAD", "VELOCITA", "VELOCIDADE"}},
    {12, "stat gauge 1", {"GRIP", "ADHERENCE", "GRIFF", "AGARRE", "ADERENZA", "ADERENCIA"}},
    {13, "stat gauge 2", {"WEIGHT", "POIDS", "GEWICHT", "PESO", "PESO", "PESO"}},
    {52, "stat gauge 3", {"POWER", "PUISSANCE", "KRAFT", "POTENCIA", "POTENZA", "POTENCIA"}},
    {17,
     "wrong way",
     {"WRONG WAY", "MAUVAIS SENS", "FALSCHE RICHTUNG", "DIRECCION CONTRARIA", "SENSO VIETATO", "SENTIDO ERRADO"}},
    {18,
     "player 1 has no usable controller",
     {"PLAYER 1 NO CONTROLLER", "JOUEUR 1 SANS MANETTE", "SPIELER 1 OHNE CONTROLLER", "JUGADOR 1 SIN MANDO",
      "GIOCATORE 1 SENZA PAD", "JOGADOR 1 SEM COMANDO"}},
    {19,
     "player 2 has no usable controller",
     {"PLAYER 2 NO CONTROLLER", "JOUEUR 2 SANS MANETTE", "SPIELER 2 OHNE CONTROLLER", "JUGADOR 2 SIN MANDO",
      "GIOCATORE 2 SENZA PAD", "JOGADOR 2 SEM COMANDO"}},
    {20,
     "vehicle-choice prompt",
     {"CHOOSE A VEHICLE", "CHOISISSEZ", "FAHRZEUG WAEHLEN", "ELIGE VEHICULO", "SCEGLI VEICOLO", "ESCOLHE VEICULO"}},
    {21,
     "split screen: player 1 chooses",
     {"PLAYER 1", "JOUEUR 1", "SPIELER 1", "JUGADOR 1", "GIOCATORE 1", "JOGADOR 1"}},
    {22,
     "split screen: player 2 chooses",
     {"PLAYER 2", "JOUEUR 2", "SPIELER 2", "JUGADOR 2", "GIOCATORE 2", "JOGADOR 2"}},
    {23,
     "over the attract demo, which a key ends",
     {"DEMO - PRESS A KEY", "DEMO - UNE TOUCHE", "DEMO - TASTE DRUECKEN", "DEMO - PULSA UNA TECLA",
      "DEMO - PREMI UN TASTO", "DEMO - PRIME UMA TECLA"}},
    {26, "a new lap with one lap done", {"LAP 2", "TOUR 2", "RUNDE 2", "VUELTA 2", "GIRO 2", "VOLTA 2"}},
    {27,
     "a new lap with two done: the last of three",
     {"FINAL LAP", "DERNIER TOUR", "LETZTE RUNDE", "ULTIMA VUELTA", "ULTIMO GIRO", "ULTIMA VOLTA"}},
    {28,
     "end of a timed-laps run",
     {"TIME TRIAL OVER", "FIN DU CHRONO", "ZEITFAHRT VORBEI", "FIN CRONO", "FINE CRONO", "FIM DO CRONO"}},
    {29, "finished first", {"1ST", "1ER", "1.", "1O", "1O", "1O"}},
    {30, "finished second", {"2ND", "2E", "2.", "2O", "2O", "2O"}},
    {31, "finished third", {"3RD", "3E", "3.", "3O", "3O", "3O"}},
    {32, "finished fourth", {"4TH", "4E", "4.", "4O", "4O", "4O"}},
    {33, "after a first place", {"WELL DONE", "BRAVO", "GUT GEMACHT", "BIEN HECHO", "BEN FATTO", "MUITO BEM"}},
    {34,
     "after a second place",
     {"GOOD RACE", "BELLE COURSE", "GUTES RENNEN", "BUENA CARRERA", "BELLA GARA", "BOA CORRIDA"}},
    {35, "after a third place", {"NOT BAD", "PAS MAL", "NICHT SCHLECHT", "NO ESTA MAL", "NON MALE", "NADA MAU"}},
    {36, "after a fourth place", {"TRY AGAIN", "REESSAYEZ", "NOCHMAL", "INTENTALO", "RIPROVA", "TENTA DE NOVO"}},
    {53,
     "race-again question",
     {"RACE AGAIN?", "RECOMMENCER?", "NOCHMAL FAHREN?", "OTRA CARRERA?", "RIGIOCARE?", "CORRER DE NOVO?"}},
    {58, "right of the turning vehicle: step to another", {">", ">", ">", ">", ">", ">"}},
    {59, "left of the turning vehicle: step to another", {"<", "<", "<", "<", "<", "<"}},
    {63, "save-offer question", {"SAVE GAME?", "SAUVEGARDER?", "SPEICHERN?", "GUARDAR?", "SALVARE?", "GRAVAR?"}},
};

// Every text number the drawers name, drawn from the made ingame.bin in every language and read
// back from its glyphs: the words are the ones meant for what the drawer uses the number for.
TEST_F(InGameTextTest, EveryNamedTextNumberSaysWhatItsDrawerUsesItFor) {
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    language = lang;
    for (const IntendedText& t : kIntendedTexts) {
      for (int font = 0; font < 2; ++font) {
        ClearFrameTables(0);
        currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
        DrawTextId(font, 160, 100, t.row, 128, 128, 128, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
        std::vector<DrawnLine> lines = DrawnLines();
        ASSERT_EQ(lines.size(), 1u) << "text " << t.row << " (" << t.use << ") language " << lang;
        EXPECT_EQ(lines[0].text, WithoutSpaces(t.words[lang]))
            << "text " << t.row << " (" << t.use << ") language " << lang << " font " << font;
      }
    }
    // The level-switch messages (switches 144-189) have a text in every language.
    for (int row = 64; row <= 109; ++row) {
      ClearFrameTables(0);
      currentFrameBlock->packetCursor = currentFrameBlock->packetArea;
      DrawTextId(1, 160, 100, row, 128, 128, 128, TEXT_CENTRE, TEXT_OPAQUE, 4096, 4096);
      EXPECT_FALSE(ProbeOverlay().empty()) << "switch text " << row << " language " << lang;
    }
  }
  language = 0;
}
}  // namespace
