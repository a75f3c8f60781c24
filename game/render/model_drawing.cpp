#include "game/render/model_drawing.h"

#include <algorithm>
#include <cstring>

#include "game/render/race_drawing_setup.h"
#include "game/render/world_projection.h"
#include "game/world/race_views.h"
#include "port/geometry_coprocessor.h"

uint8_t* primitiveListCursor = nullptr;

const uint32_t kPrimitiveEntryBytes[kPrimitiveGroups] = {12, 12, 20, 24, 16, 12, 28, 28, 16, 20, 24, 32, 20, 24, 32};

namespace {
// One drawn entry kind: where its fields lie in the entry and in the packet it makes.
struct Kind {
  bool textured, quad, gouraud;
  uint8_t codeAt;          // entry byte of the packet code
  uint8_t normals[4];      // entry offsets of the normal fields (flat kinds: one)
  uint8_t vertices[4];     // entry offsets of the vertex fields
  uint8_t packetBytes;
  uint8_t points[4];       // packet offsets of the screen points
  uint8_t textures[4];     // packet offsets of the texture words
  uint8_t colours[3];      // packet offsets of the further colours (Gouraud kinds)
  uint8_t lengthWords;     // packet words after the tag word
  uint8_t glowCode;        // the semi-transparent, modulated code of a glowing textured kind
};
constexpr Kind kKinds[8] = {
    {false, false, false, 3, {4}, {6, 8, 10}, 20, {8, 12, 16}, {}, {}, 4, 0},
    {true, false, false, 11, {12}, {14, 16, 18}, 32, {8, 16, 24}, {12, 20, 28}, {}, 7, 0x26},
    {false, true, false, 3, {4}, {6, 8, 10, 12}, 24, {8, 12, 16, 20}, {}, {}, 5, 0},
    {true, true, false, 11, {16}, {18, 20, 22, 24}, 40, {8, 16, 24, 32}, {12, 20, 28, 36}, {}, 9, 0x2E},
    {false, false, true, 3, {4, 8, 12}, {6, 10, 14}, 28, {8, 16, 24}, {}, {12, 20}, 6, 0},
    {true, false, true, 11, {12, 16, 20}, {14, 18, 22}, 40, {8, 20, 32}, {12, 24, 36}, {16, 28}, 9, 0x36},
    {false, true, true, 3, {4, 8, 12, 16}, {6, 10, 14, 18}, 36, {8, 16, 24, 32}, {}, {12, 20, 28}, 8, 0},
    {true, true, true, 11, {16, 20, 24, 28}, {18, 22, 26, 30}, 52, {8, 20, 32, 44}, {12, 24, 36, 48}, {16, 28, 40}, 12, 0x3E},
};

enum class Shade { Lit, Prelit, Glow };

uint16_t Half(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Word(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}
void Triple(const uint8_t* array, uint16_t offset, int32_t out[3]) {
  int16_t v[3];
  std::memcpy(v, array + offset, sizeof v);
  out[0] = v[0], out[1] = v[1], out[2] = v[2];
}

// The lit colour of one normal: (face colour x light colour) / 2048 per channel, at most 128; a
// channel below 0 (a face turned from the lights with little ambient) is taken as 0.
uint32_t LitColour(const uint8_t face[3], const uint8_t* normals, uint16_t normal) {
  int32_t n[3];
  Triple(normals, normal, n);
  const GeometryRegisterSet& G = GeometryRegisters;
  // In 64 bits: normals and the level's ambient colours come from files and may be any value.
  int64_t intensity[3];
  for (int k = 0; k < 3; ++k) {
    const int64_t dot = int64_t{G.lightMatrix.m[k][0]} * n[0] + int64_t{G.lightMatrix.m[k][1]} * n[1] +
                        int64_t{G.lightMatrix.m[k][2]} * n[2];
    intensity[k] = std::clamp<int64_t>(dot >> 12, -4096, 4096);
  }
  const int64_t ambient[3] = {G.ambientColour.red, G.ambientColour.green, G.ambientColour.blue};
  uint32_t out = 0;
  for (int c = 0; c < 3; ++c) {
    const int64_t dot = G.colourMatrix.m[c][0] * intensity[0] + G.colourMatrix.m[c][1] * intensity[1] +
                        G.colourMatrix.m[c][2] * intensity[2];
    const int64_t light = std::clamp<int64_t>(dot >> 12, -4096, 4096) + ambient[c];
    const int64_t level = std::clamp<int64_t>(face[c] * light / 2048, 0, 128);
    out |= static_cast<uint32_t>(level) << (8 * c);
  }
  return out;
}

void DrawEntry(RaceView* view, const ModelRecord* model, const Kind& k, const uint8_t* entry, Shade shade,
               int32_t depthBias, uint32_t paletteOffset, uint32_t glowColour) {
  ScreenPoint s[4];
  for (int v = 0; v < 3; ++v) {
    int32_t p[3];
    Triple(model->vertices, Half(entry + k.vertices[v]), p);
    s[v] = ProjectVertex(p[0], p[1], p[2]);
  }
  const int32_t key = DepthKey(s[0].z, s[1].z, s[2].z);
  if (key <= 0 || OutsideBand(s[0], s[1], s[2]) || SignedArea(s[0], s[1], s[2]) < 0) return;
  uint8_t* packet = TakePacketSpace(k.packetBytes);
  if (!packet) return;
  if (k.quad) {
    int32_t p[3];
    Triple(model->vertices, Half(entry + k.vertices[3]), p);
    s[3] = ProjectVertex(p[0], p[1], p[2]);
  }
  const int corners = k.quad ? 4 : 3;
  for (int v = 0; v < corners; ++v) {
    const uint32_t xy = PackScreenPoint(s[v]);
    std::memcpy(packet + k.points[v], &xy, 4);
  }
  const uint8_t code = shade == Shade::Glow ? k.glowCode : entry[k.codeAt];
  if (k.textured) {
    for (int v = 0; v < corners; ++v) {
      uint32_t w = Word(entry + 4 * v);
      if (v == 0) w += paletteOffset;
      if (v == 1 && shade == Shade::Glow) w |= 1u << 21;  // mode 0 becomes 1, mode 2 becomes 3
      std::memcpy(packet + k.textures[v], &w, 4);
    }
  }
  // Colour words: bytes 4-7, then the further colours of Gouraud kinds.
  const int colourCount = k.gouraud ? corners : 1;
  for (int c = 0; c < colourCount; ++c) {
    uint32_t colour = 0;
    switch (shade) {
      case Shade::Glow:
        colour = (glowColour & 0xFFFFFF) | uint32_t{code} << 24;
        break;
      case Shade::Prelit:
        // Untextured: the stored word, code and all; textured: raw texels, the colour unused.
        colour = k.textured ? (c == 0 ? uint32_t{code | 1u} << 24 : 0) : Word(entry);
        break;
      case Shade::Lit: {
        const uint8_t* face = k.textured ? texturedFaceColour : entry;
        colour = LitColour(face, model->normals, Half(entry + k.normals[k.gouraud ? c : 0]));
        // The code follows colour 0, and the fourth colour of a Gouraud quad.
        if (c == 0 || c == 3) colour |= uint32_t{code} << 24;
        break;
      }
    }
    std::memcpy(packet + (c == 0 ? 4 : k.colours[c - 1]), &colour, 4);
  }
  LinkPrimitiveWithLength(DepthEntry(view, 1 + depthBias + key / 4), packet, uint32_t{k.lengthWords} << 24);
}

void DrawModel(RaceView* view, const ModelRecord* model, Shade shade, int32_t depthBias, uint32_t paletteOffset,
               uint32_t glowColour) {
  if (!model || !model->primitives) return;
  primitiveListCursor = model->primitives;
  for (int g = 0; g < kPrimitiveGroups; ++g) {
    const uint32_t count = Word(primitiveListCursor);
    primitiveListCursor += 4;
    const uint32_t bytes = kPrimitiveEntryBytes[g];
    const bool drawn = g % 2 == 0 && (shade != Shade::Glow || kKinds[g / 2].textured);
    if (drawn) {
      for (uint32_t e = 0; e < count; ++e)
        DrawEntry(view, model, kKinds[g / 2], primitiveListCursor + static_cast<size_t>(e) * bytes, shade, depthBias,
                  paletteOffset, glowColour);
    }
    // The loader has checked that every group fits the list.
    primitiveListCursor += static_cast<size_t>(count) * bytes;
  }
}
}  // namespace

void DrawModelLit(RaceView* view, const ModelRecord* model, int32_t depthBias, uint32_t paletteOffset) {
  DrawModel(view, model, Shade::Lit, depthBias, paletteOffset, 0);
}

void DrawModelPrelit(RaceView* view, const ModelRecord* model, int32_t depthBias, uint32_t paletteOffset) {
  DrawModel(view, model, Shade::Prelit, depthBias, paletteOffset, 0);
}

void DrawModelGlow(RaceView* view, const ModelRecord* model, int32_t depthBias, uint32_t paletteOffset,
                   uint32_t glowColour) {
  DrawModel(view, model, Shade::Glow, depthBias, paletteOffset, glowColour);
}
