// Wide span routines of the 16-bit fillers the game draws with most (modes 7, 22, 4, then 1, 5
// and 6): 4 pixels per step with SSE2, 8 with AVX2, 16 with AVX-512 (the widest the processor has
// is chosen at start-up), each giving exactly the pixels of the plain span routine. SSE2 leaves modes 5 and 7 to the
// plain routines (it has no gathers, and they are faster there).
//
// The texture walk is the plain one: each step subtracts the rotated gradient and the borrow out
// of bit 31 once more. That is subtraction modulo 2^32 - 1 (the borrow wraps around), so after k
// steps a word is w - k * d modulo 2^32 - 1, and a lane jumps n pixels by subtracting n * d
// modulo 2^32 - 1 in one step with the same wrapped-around borrow. The first n steps are taken
// one by one, which also settles the one word (all ones) that is not reduced.
//
// Shades through the shade tables are computed from the formula the tables are built with,
// floor(s * n / 31) at the channel's position, and only for the tables `SetShadeFormula` names
// (InitGouraud's own); any other table takes the plain routine.
#pragma once
#include <cstdint>

// One primitive's constants, bound once per primitive by the filler.
struct WideBinding {
  const uint8_t* page;
  const void* clut;        // ClutRGB row (modes 5, 7) or ClutPixels row (modes 1, 6, 22)
  uint32_t key;            // the texel byte left transparent
  uint32_t mask;           // blend mask (mode 22)
  int32_t shift[3];        // red, green, blue channel positions of the shade formula
  uint32_t component[3];   // mode 4: the red, green and blue components of colourOrMask
};

// One span as the plain routine sees it: `count` pixels from `first`; the texture walk in its
// rotated form at the right end (u, v) with its rotated steps (du, dv); pixel i (from the left)
// takes shade r + i * dr (and g, b likewise). `before`: pixels of the same target row left of
// `first` (its column), which only the drawing thread of that row touches.
struct WideSpan {
  uint16_t* first;
  int32_t count;
  uint32_t u, v, du, dv;
  int32_t r, g, b, dr, dg, db;
  int32_t before = 0;
};

using WideSpanRoutine = void (*)(const WideBinding&, const WideSpan&);

// The routines of one instruction set; a null routine leaves its mode to the plain one.
struct WideSpanSet {
  const char* name;
  WideSpanRoutine texClut;          // mode 1
  WideSpanRoutine gouraud;          // mode 4
  WideSpanRoutine gouraudTex;       // mode 5
  WideSpanRoutine texClutKey;       // mode 6
  WideSpanRoutine gouraudTexKey;    // mode 7
  WideSpanRoutine texHalfKey;       // mode 22
};

// The SSE2 set (null where the build has no SSE2), the AVX2 set (null without AVX2 in the build
// or in the processor) and the AVX-512 set (null without AVX-512 F, BW and DQ there).
// WideSpansAvx2Build and WideSpansAvx512Build are those files' tables, unchecked.
const WideSpanSet* WideSpansSse2();
const WideSpanSet* WideSpansAvx2();
const WideSpanSet* WideSpansAvx2Build();
const WideSpanSet* WideSpansAvx512();
const WideSpanSet* WideSpansAvx512Build();
