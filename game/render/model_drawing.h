// Models: a vertex array, a normal array and a primitive list of fifteen groups, each an unsigned
// count followed by that many entries of the group's fixed size. The eight odd groups are drawn:
// flat and Gouraud triangles and quads, plain and textured; the even ones nothing reads. Entries
// name their vertices and normals by byte offsets into the arrays (checked at load).
//
// Three renderers turn a placed model into packets: lit (the light registers colour every normal),
// pre-lit (the stored colours; textures unmodulated) and glowing (textured polygons only, one
// colour, semi-transparent). The caller has loaded the model-to-view rotation and translation
// (and, for the lit one, the lights); each polygon is projected, dropped when off screen, facing
// away or at the projection plane, and linked at entry 1 + depthBias + key / 4.
#pragma once
#include <cstdint>

#include "game/world/level_tables.h"

struct RaceView;

// Read cursor of the model renderers over a primitive list.
extern uint8_t* primitiveListCursor;

constexpr int kPrimitiveGroups = 15;
// Entry bytes of groups 1-15.
extern const uint32_t kPrimitiveEntryBytes[kPrimitiveGroups];

void DrawModelLit(RaceView* view, const ModelRecord* model, int32_t depthBias, uint32_t paletteOffset);
void DrawModelPrelit(RaceView* view, const ModelRecord* model, int32_t depthBias, uint32_t paletteOffset);
// glowColour: red in bits 0-7, green 8-15, blue 16-23.
void DrawModelGlow(RaceView* view, const ModelRecord* model, int32_t depthBias, uint32_t paletteOffset,
                   uint32_t glowColour);
