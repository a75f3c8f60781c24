// The wide span routines over one instruction set's lanes, included by span_wide_sse2.cpp and
// span_wide_avx2.cpp inside an unnamed namespace each, so that the two builds of these functions
// never meet at link time. `V` gives the lanes: V::N lanes of 32 bits, one pixel each.
//
// A span is drawn from its right end in blocks of N pixels, block after block to the left, as
// the plain routines walk it. The last block on the left is computed whole; when it lies within
// the span's row it is written whole too, its lanes left of the span given back the pixels read
// from there (the row is the drawing thread's own), else its pixels inside the span one by one.
//
// A set may give shorter forms of some steps, used where it has them: `subEndAround` (Walk::Back),
// `jumpsToLanes` and `stepsToLanes` (a span's first lanes without a loop) and `shadeRedBlue` (two
// channels of the shade formula at once).

// One texture coordinate of the rotated walk: StepBack is the plain step.
inline uint32_t StepBackPlain(uint32_t w, uint32_t d) { return w - d - (w < d ? 1u : 0u); }
// n * d modulo 2^32 - 1.
inline uint32_t JumpOf(uint32_t d, uint32_t n) {
  return static_cast<uint32_t>((static_cast<uint64_t>(d) * n) % 0xFFFFFFFFull);
}

template <typename V>
struct Walk {
  typename V::R u, v, ju, jv;
  // Lane j of the first block is the pixel count - N + j, which the plain walk reaches after
  // N - j steps.
  Walk(const WideSpan& s) {
    if constexpr (requires { V::jumpsToLanes(s.du); }) {
      // One plain step settles the word; lane j is then N - 1 - j pixels on, one jump each.
      u = Back(V::set1(StepBackPlain(s.u, s.du)), V::jumpsToLanes(s.du));
      v = Back(V::set1(StepBackPlain(s.v, s.dv)), V::jumpsToLanes(s.dv));
    } else {
      alignas(64) uint32_t lu[V::N], lv[V::N];
      uint32_t wu = s.u, wv = s.v;
      for (int k = 1; k <= V::N; ++k) {
        wu = StepBackPlain(wu, s.du);
        wv = StepBackPlain(wv, s.dv);
        lu[V::N - k] = wu;
        lv[V::N - k] = wv;
      }
      u = V::load(lu);
      v = V::load(lv);
    }
    ju = V::set1(JumpOf(s.du, V::N));
    jv = V::set1(JumpOf(s.dv, V::N));
  }
  // The texel index v * 256 + u of every lane: the low bytes of the integer parts.
  typename V::R Index() const {
    return V::or_(V::and_(V::slli(v, 8), V::set1(0xFF00)), V::and_(u, V::set1(0xFF)));
  }
  static typename V::R Back(typename V::R w, typename V::R j) {
    if constexpr (requires { V::subEndAround(w, j); }) return V::subEndAround(w, j);
    const typename V::R bias = V::set1(0x80000000u);
    const typename V::R borrow = V::cmpgt(V::xor_(j, bias), V::xor_(w, bias));  // w < j unsigned
    return V::add(V::sub(w, j), borrow);
  }
  // The block N pixels to the left.
  void Next() {
    u = Back(u, ju);
    v = Back(v, jv);
  }
};

// A 16.16 value stepped linearly: lane j of the first block is pixel count - N + j.
template <typename V>
struct Ramp {
  typename V::R value, step;
  Ramp(int32_t at0, int32_t d, int32_t count) {
    const uint32_t first = static_cast<uint32_t>(at0) + static_cast<uint32_t>(d) * static_cast<uint32_t>(count - V::N);
    if constexpr (requires { V::stepsToLanes(first, first); }) {
      value = V::stepsToLanes(first, static_cast<uint32_t>(d));
    } else {
      alignas(64) uint32_t lanes[V::N];
      for (int j = 0; j < V::N; ++j) lanes[j] = first + static_cast<uint32_t>(d) * static_cast<uint32_t>(j);
      value = V::load(lanes);
    }
    step = V::set1(static_cast<uint32_t>(d) * V::N);
  }
  void Next() { value = V::sub(value, step); }
};

// floor(s * n / 31) for s, n of 0..31, at `shift` (0..11): (x * 2115) >> 16 equals floor(x / 31)
// for every x up to 31 * 31.
template <typename V>
typename V::R ShadeChannel(typename V::R s, typename V::R n, int shift) {
  const typename V::R q = V::mulhi16u(V::mullo16(s, n), V::set1(2115));
  return V::sll(q, shift);
}

// The level of a shade-table index (level << 5) | c, masked to the table: (level | c >> 5) & 31.
template <typename V>
typename V::R LevelOf(typename V::R shade16, typename V::R c) {
  return V::and_(V::or_(V::srli(shade16, 16), V::srli(c, 5)), V::set1(31));
}

// Lanes j < `from` all ones.
template <typename V>
typename V::R LanesBelow(int from) {
  alignas(64) static constexpr uint32_t lane[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  static_assert(V::N <= 16, "at most 16 lanes");
  return V::cmpgt(V::set1(static_cast<uint32_t>(from)), V::load(lane));
}

// Where a block lies: `from` is its first lane inside the span; `inRow` that all its lanes lie
// within the span's row (always when from is 0).
struct BlockPlace {
  int from;
  bool inRow;
};

// Writes a block: lanes before `from` and, keyed, `keep` lanes (all ones) leave the destination.
template <typename V, bool Keyed>
__attribute__((always_inline)) inline void PutBlock(uint16_t* p, BlockPlace at, typename V::R colour, typename V::R keep) {
  if (at.inRow) {
    if (at.from > 0) keep = Keyed ? V::or_(keep, LanesBelow<V>(at.from)) : LanesBelow<V>(at.from);
    if (Keyed || at.from > 0) colour = V::or_(V::and_(keep, V::loadPixels(p)), V::andnot(keep, colour));
    V::storePixels(p, colour);
    return;
  }
  alignas(64) uint32_t c[V::N], k[V::N];
  V::store(c, colour);
  V::store(k, keep);
  for (int j = at.from; j < V::N; ++j)
    if (!Keyed || k[j] == 0) p[j] = static_cast<uint16_t>(c[j]);
}

// The destination pixels of a block, zero-extended; outside the row (lanes before `from`) 0.
template <typename V>
typename V::R GetBlock(const uint16_t* p, BlockPlace at) {
  if (at.inRow) return V::loadPixels(p);
  alignas(64) uint32_t d[V::N] = {};
  for (int j = at.from; j < V::N; ++j) d[j] = p[j];
  return V::load(d);
}

// Runs `block(p, place)` for each block from the right end: p the block's first pixel (possibly
// before the span on the last block). The routines' blocks and PutBlock are inlined by force: the
// compiler would call them per block, and its walk and shades would then go through memory and
// its constants be made again every block (mode 7 then fills at about two thirds of the speed).
template <typename V, typename Block>
void Blocks(const WideSpan& s, Block&& block) {
  uint16_t* const first = s.first;  // a local: the stores through it may not reload it
  int32_t p0 = s.count - V::N;
  for (; p0 >= 0; p0 -= V::N) block(first + p0, BlockPlace{0, true});
  if (p0 > -V::N) block(first + p0, BlockPlace{-p0, -p0 <= s.before});
}

// Modes 1 and 6: ClutPixels entry of the texel, keyed (6) or not (1).
template <typename V, bool Keyed>
void TexClutWide(const WideBinding& b, const WideSpan& s) {
  Walk<V> walk(s);
  const uint16_t* clut = static_cast<const uint16_t*>(b.clut);
  const typename V::R key = V::set1(b.key);
  Blocks<V>(s, [&](uint16_t* p, BlockPlace at) __attribute__((always_inline)) {
    const typename V::R t = V::gatherBytes(b.page, walk.Index());
    const typename V::R colour = V::gatherU16(clut, t);
    PutBlock<V, Keyed>(p, at, colour, Keyed ? V::cmpeq(t, key) : V::set1(0));
    walk.Next();
  });
}

// Mode 22: ClutPixels entry blended 50/50 with the destination; texel `key` keeps it.
template <typename V>
void TexHalfKeyWide(const WideBinding& b, const WideSpan& s) {
  Walk<V> walk(s);
  const uint16_t* clut = static_cast<const uint16_t*>(b.clut);
  const typename V::R key = V::set1(b.key), m = V::set1(b.mask), mHalf = V::set1(b.mask >> 1);
  Blocks<V>(s, [&](uint16_t* p, BlockPlace at) __attribute__((always_inline)) {
    const typename V::R t = V::gatherBytes(b.page, walk.Index());
    const typename V::R src = V::gatherU16(clut, t);
    const typename V::R dst = GetBlock<V>(p, at);
    const typename V::R blend = V::add(V::srli(V::and_(src, m), 1), V::and_(V::srli(dst, 1), mHalf));
    PutBlock<V, true>(p, at, V::and_(blend, V::set1(0xFFFF)), V::cmpeq(t, key));
    walk.Next();
  });
}

// Modes 5 and 7: ClutRGB entry of the texel through the shade formula by r, g, b. The binding is
// read into locals once: the pixel stores could alias it, which would reload it every block.
template <typename V, bool Keyed>
void GouraudTexWide(const WideBinding& b, const WideSpan& s) {
  Walk<V> walk(s);
  Ramp<V> r(s.r, s.dr, s.count), g(s.g, s.dg, s.count), bl(s.b, s.db, s.count);
  const uint8_t* const page = b.page;
  const uint8_t* const clut = static_cast<const uint8_t*>(b.clut);
  const int shiftR = b.shift[0], shiftG = b.shift[1], shiftB = b.shift[2];
  const typename V::R key = V::set1(b.key), low = V::set1(31), byte = V::set1(0xFF);
  const typename V::R entry0 = V::set1(clut[0] | (uint32_t{clut[1]} << 8) | (uint32_t{clut[2]} << 16));
  // Red's shift in the low half of each lane, blue's in the high half (for shadeRedBlue).
  const typename V::R shiftsRB = V::set1(static_cast<uint32_t>(shiftR) | static_cast<uint32_t>(shiftB) << 16);
  Blocks<V>(s, [&](uint16_t* p, BlockPlace at) __attribute__((always_inline)) {
    const typename V::R t = V::gatherBytes(page, walk.Index());
    const typename V::R rgb = V::gatherClutRgb(clut, t, entry0);
    typename V::R colour;
    if constexpr (requires { V::shadeRedBlue(rgb, rgb, rgb, rgb); }) {
      const typename V::R cg = V::and_(V::srli(rgb, 8), byte);
      colour = V::shadeRedBlue(rgb, r.value, bl.value, shiftsRB);
      colour = V::or_(colour, ShadeChannel<V>(LevelOf<V>(g.value, cg), V::and_(cg, low), shiftG));
    } else {
      const typename V::R cr = V::and_(rgb, byte), cg = V::and_(V::srli(rgb, 8), byte), cb = V::srli(rgb, 16);
      colour = ShadeChannel<V>(LevelOf<V>(r.value, cr), V::and_(cr, low), shiftR);
      colour = V::or_(colour, ShadeChannel<V>(LevelOf<V>(g.value, cg), V::and_(cg, low), shiftG));
      colour = V::or_(colour, ShadeChannel<V>(LevelOf<V>(bl.value, cb), V::and_(cb, low), shiftB));
    }
    PutBlock<V, Keyed>(p, at, colour, Keyed ? V::cmpeq(t, key) : V::set1(0));
    walk.Next();
    r.Next();
    g.Next();
    bl.Next();
  });
}

// Mode 4: the flat components through the shade formula by r, g, b. With a component whose low
// five bits are all set (the game's 0x3F of each) the channel is the level itself.
template <typename V>
void GouraudWide(const WideBinding& b, const WideSpan& s) {
  Ramp<V> ramp[3] = {Ramp<V>(s.r, s.dr, s.count), Ramp<V>(s.g, s.dg, s.count), Ramp<V>(s.b, s.db, s.count)};
  typename V::R high[3], n[3];
  bool plain[3];
  for (int c = 0; c < 3; ++c) {
    high[c] = V::set1((b.component[c] >> 5) & 31);
    n[c] = V::set1(b.component[c] & 31);
    plain[c] = (b.component[c] & 31) == 31;
  }
  const typename V::R low = V::set1(31);
  Blocks<V>(s, [&](uint16_t* p, BlockPlace at) __attribute__((always_inline)) {
    typename V::R colour = V::set1(0);
    for (int c = 0; c < 3; ++c) {
      const typename V::R level = V::and_(V::or_(V::srli(ramp[c].value, 16), high[c]), low);
      colour = V::or_(colour, plain[c] ? V::sll(level, b.shift[c]) : ShadeChannel<V>(level, n[c], b.shift[c]));
      ramp[c].Next();
    }
    PutBlock<V, false>(p, at, colour, colour);
  });
}

// Without gathers (V::GATHERS false) the textured Gouraud spans, which read a texel, three
// colour bytes and shades per pixel, run slower in lanes than plain: they keep the plain routine.
template <typename V>
constexpr WideSpanSet MakeSet(const char* name) {
  return WideSpanSet{name,
                     TexClutWide<V, false>,
                     GouraudWide<V>,
                     V::GATHERS ? GouraudTexWide<V, false> : nullptr,
                     TexClutWide<V, true>,
                     V::GATHERS ? GouraudTexWide<V, true> : nullptr,
                     TexHalfKeyWide<V>};
}
