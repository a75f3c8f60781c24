/*
 * Fills the tables and work matrices the world drawers read, and turns the sky and sprite textures
 * inside the loaded models. PrepareRaceModels needs the models loaded; it turns the texture
 * coordinates first and then builds the sky cells, so the cells carry the turned coordinates.
 * InitFramePackets separately builds packets in the frame blocks from the texture animation slots,
 * which must hold their sources and destinations by then. ResetRaceDrawingSetupState clears the
 * tables but leaves models and packets as they are.
 */
#include "game/render/race_drawing_setup.h"

#include <cstring>

#include "game/sim/gates_and_lights.h"
#include "game/world/race_views.h"
#include "port/console_graphics.h"

namespace {
// Tiles lie on 5 x 5 points, with corners 0 and 1 on the row after corners 2 and 3. Tile 0 uses
// points 5, 6, 0 and 1, offsets 40, 48, 0 and 8, packed as 0x08003028. The largest offset, 24 x 8
// = 192, still fits its byte.
constexpr uint32_t TileCornerWord(int t) {
  const uint32_t r = static_cast<uint32_t>(t / 4), c = static_cast<uint32_t>(t % 4);
  const uint32_t p0 = 5 * (r + 1) + c, p1 = p0 + 1, p2 = 5 * r + c, p3 = p2 + 1;
  return (p0 * 8) | (p1 * 8) << 8 | (p2 * 8) << 16 | (p3 * 8) << 24;
}

// Copying the bytes lets the address be unaligned, which a cast pointer would not.
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void SetWord(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The first flat textured quad of a model whose groups 1-6 are empty, and their count.
uint8_t* TexturedQuads(int model, uint32_t* count) {
  // Callers can test either the null pointer or the zero count.
  if (model < 0 || model >= kModelTableSize || !modelTable[model].primitives) {
    *count = 0;
    return nullptr;
  }
  uint8_t* list = modelTable[model].primitives;
  *count = Word(list + kTexturedQuadCountAt);
  return list + kTexturedQuadCountAt + 4;
}

struct Uv {
  uint32_t u, v;
};
Uv UvOf(uint32_t word) { return {word & 0xFF, (word >> 8) & 0xFF}; }
// Halves round down: 0 and 255 give 127. The 32-bit sum cannot wrap as a byte would.
Uv Mid(Uv a, Uv b) { return {(a.u + b.u) >> 1, (a.v + b.v) >> 1}; }
uint32_t WithHigh(Uv p, uint32_t high) { return p.u | p.v << 8 | high << 16; }
}  // namespace

const uint32_t tileCornersInit[16] = {
    TileCornerWord(0),  TileCornerWord(1),  TileCornerWord(2),  TileCornerWord(3),
    TileCornerWord(4),  TileCornerWord(5),  TileCornerWord(6),  TileCornerWord(7),
    TileCornerWord(8),  TileCornerWord(9),  TileCornerWord(10), TileCornerWord(11),
    TileCornerWord(12), TileCornerWord(13), TileCornerWord(14), TileCornerWord(15),
};
uint32_t tileCorners[16];
uint8_t texturedFaceColour[3];
Matrix scaleMatrix;
Matrix dotProductMatrix;
uint32_t skyCellTables[2][kSkyCells][kSkyCellWords];

void RotateQuadTexture(uint8_t* entries) {
  const uint32_t count = Word(entries - 4);
  for (uint32_t e = 0; e < count; ++e) {
    uint8_t* q = entries + static_cast<size_t>(e) * kFlatTexturedQuadBytes;
    uint32_t w[4];
    // The four words are read before the first is written, since each new low half comes from
    // another corner. A second call on the same quads would make a half turn, so the models must
    // be freshly loaded.
    for (int k = 0; k < 4; ++k) w[k] = Word(q + 4 * k);
    static constexpr int kFrom[4] = {1, 3, 0, 2};
    for (int k = 0; k < 4; ++k) SetWord(q + 4 * k, (w[k] & 0xFFFF0000u) | (w[kFrom[k]] & 0xFFFF));
  }
}

void PrepareSkyCells(const uint8_t* lastQuad, uint32_t cells[kSkyCells][kSkyCellWords]) {
  for (int k = 0; k < kSkyCells; ++k) {
    // The quads are walked backwards from the 32nd, so there must be 31 more before lastQuad.
    const uint8_t* q = lastQuad - static_cast<ptrdiff_t>(k) * kFlatTexturedQuadBytes;
    const uint32_t t0 = Word(q), t1 = Word(q + 4), t2 = Word(q + 8), t3 = Word(q + 12);
    const uint32_t pal = t0 >> 16, page = t1 >> 16;
    const Uv u0 = UvOf(t0), u1 = UvOf(t1), u2 = UvOf(t2), u3 = UvOf(t3);
    // Quarter points are midpoints of midpoints: a top edge with u from 0 to 64 gives q0 = 16, m01
    // = 32 and q1 = 48.
    const Uv m01 = Mid(u0, u1), q0 = Mid(u0, m01), q1 = Mid(m01, u1);
    const Uv m32 = Mid(u3, u2), q2 = Mid(m32, u2), q3 = Mid(m32, u3);
    const Uv l = Mid(u0, u2), r = Mid(u1, u3);
    const Uv k1 = Mid(q0, q2), k2 = Mid(m32, m01), k3 = Mid(q1, q3);
    // Word 0 of a textured quad carries the palette and word 1 the page. A point needed in both
    // places therefore appears twice, once with each high half, which makes 21 words from 15
    // points.
    const uint32_t words[kSkyCellWords] = {
        t2,
        t0,
        t3,
        t1,
        WithHigh(m01, page),
        WithHigh(m01, pal),
        WithHigh(l, pal),
        WithHigh(r, page),
        WithHigh(m32, 0),
        WithHigh(q0, page),
        WithHigh(q0, pal),
        WithHigh(q1, page),
        WithHigh(q1, pal),
        WithHigh(q2, 0),
        WithHigh(q3, 0),
        WithHigh(k1, page),
        WithHigh(k1, pal),
        WithHigh(k2, page),
        WithHigh(k2, pal),
        WithHigh(k3, page),
        WithHigh(k3, pal),
    };
    std::memcpy(cells[k], words, sizeof words);
  }
}

void PrepareRaceModels() {
  std::memcpy(tileCorners, tileCornersInit, sizeof tileCorners);
  texturedFaceColour[0] = texturedFaceColour[1] = texturedFaceColour[2] = 127;
  scaleMatrix = Matrix{};
  dotProductMatrix = Matrix{};
  // The loader has checked that these models hold only flat textured quads (and the skies at
  // least 32); a model that is not loaded is left alone.
  const int turned[] = {kSkyModels[0], kSkyModels[1], 68, 69, 70, 71};
  for (int model : turned) {
    uint32_t count = 0;
    if (uint8_t* quads = TexturedQuads(model, &count)) RotateQuadTexture(quads);
  }
  // This has to follow the turning loop, because the cells copy texture coordinates. A sky with
  // fewer than 32 quads gets a zeroed table instead of reads before its first quad.
  for (int sky = 0; sky < 2; ++sky) {
    uint32_t count = 0;
    uint8_t* quads = TexturedQuads(kSkyModels[sky], &count);
    if (quads && count >= kSkyCells)
      PrepareSkyCells(quads + (kSkyCells - 1) * kFlatTexturedQuadBytes, skyCellTables[sky]);
    else
      std::memset(skyCellTables[sky], 0, sizeof skyCellTables[sky]);
  }
}

void InitFramePackets() {
  for (FrameBlock& block : raceArena.frameBlocks) {
    static_assert(kTextureMovePackets == kTextureAnimationSlots);
    // Destination: the slot's cell; source: frame 0 of its rectangle (the animation moves it).
    for (int k = 0; k < kTextureMovePackets; ++k) {
      const TextureAnimation& slot = textureAnimations[k];
      InitMovePacket(block.movePackets[k], slot.source, slot.destination[0], slot.destination[1]);
    }
    uint8_t* divider = block.dividerPacket;
    // Clearing comes first; afterwards it would wipe what InitTilePrimitive sets up.
    std::memset(divider, 0, kDividerPacketBytes);
    InitTilePrimitive(divider);
    const int16_t place[4] = {0, 127, 320, 2};  // x, y, width, height
    std::memcpy(divider + 8, place, sizeof place);
  }
}

// A zeroed corner table points every tile corner at point 0, so PrepareRaceModels has to run again
// before the landscape is drawn.
void ResetRaceDrawingSetupState() {
  std::memset(tileCorners, 0, sizeof tileCorners);
  std::memset(texturedFaceColour, 0, sizeof texturedFaceColour);
  scaleMatrix = Matrix{};
  dotProductMatrix = Matrix{};
  std::memset(skyCellTables, 0, sizeof skyCellTables);
}
