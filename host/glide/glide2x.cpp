// glide2x.so: the Glide 2 functions over the OpenGL layer.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/gl/gl_layer.h"
#include "host/glide/glide.h"

// Glide calls are turned into frames of the OpenGL layer and shown through its screen hook. State
// calls only store their arguments; each draw works out a layer state from them, converts its
// vertices and adds to the open frame. A frame opens at the first draw and closes at a swap, a
// back buffer write or a window change, so the picture lives either in the back buffer in memory
// or in the layer's target. Texel downloads go to a byte array per texture unit and are decoded
// only when a draw uses them. The order is init, window open, draws, swap.
#define GLIDE_API extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kDefaultTextureMemory = 4u << 20;
// At 786432 (1.5 * 2^19) neighbouring floats are 1/16 apart, so a biased coordinate is already
// rounded to that grid: 10.3 arrives as 786442.3125 and becomes 10.3125 once the bias is taken
// off.
constexpr float kBias = 786432.0f;

// Everything grGlideGetState saves.
struct DrawSettings {
  // Combine arguments are kept in call order (f, fa, l, o, i); DrawStateFor picks its operations
  // by index, so the order must not change.
  int32_t colourCombine[5] = {1, 0, 0, 0, 0};
  int32_t alphaCombine[5] = {1, 0, 0, 0, 0};
  // Source 4 and destination 0 are one and zero, which DrawStateFor treats as no blending.
  int32_t blend[4] = {4, 0, 4, 0};
  int32_t cull = 0;
  int32_t depthMask = 0;
  int32_t chromaMode = 0;
  uint32_t chromaValue = 0;
  uint32_t constant = 0xFFFFFFFFu;  // Glide's constant colour before any is set
  int32_t renderBuffer = 1;
  int32_t filterMin = 1, filterMag = 1;
  int32_t clampS = 1, clampT = 1;
  int32_t sourceTmu = 0;
  uint32_t sourceStart = 0;
  GrTexInfo sourceInfo{};
  bool sourceSet = false;
};
// The get and set state calls copy the whole struct as raw bytes, so it must stay trivially
// copyable as well as fit the caller's block.
static_assert(sizeof(DrawSettings) <= sizeof(GrState), "the state block holds the settings");

struct Board {
  int32_t boards = 1, type = 0, tmus = 1;
  uint32_t textureMemory = kDefaultTextureMemory;
};

struct Texture {
  uint32_t gl = 0;
  // Zero is below the first memory version (1), so a new entry counts as stale until it has been
  // decoded.
  uint64_t version = 0;
};

struct Glide {
  Board board;
  DrawSettings s;
  bool initialised = false;
  bool windowOpen = false;
  int width = 0, height = 0;
  // While a frame is open the layer's target holds the current picture and the back buffer is out
  // of date; close the frame before reading, writing or resizing it.
  std::vector<uint16_t> back, front;  // 5-6-5
  bool frameOpen = false;
  std::vector<uint8_t> textureMemory[2];
  // Goes up with each download to the unit, which makes every cached texture of that unit stale at
  // its next use.
  uint64_t memoryVersion[2] = {1, 1};
  std::map<std::tuple<int, uint32_t, int, int>, Texture> textures;
  std::map<std::string, int> counts;
};
Glide g;

bool GlideReady() { return g.windowOpen && GlStart(); }

void SizeFor(int res, int* w, int* h) {
  switch (res) {
    case GR_RESOLUTION_320x200: *w = 320, *h = 200; break;
    case GR_RESOLUTION_512x384: *w = 512, *h = 384; break;
    case GR_RESOLUTION_640x400: *w = 640, *h = 400; break;
    case GR_RESOLUTION_800x600: *w = 800, *h = 600; break;
    case GR_RESOLUTION_1024x768: *w = 1024, *h = 768; break;
    default: *w = 640, *h = 480; break;
  }
}

// The frame starts from the back buffer's pixels, so clears and region writes made before the
// first draw stay under it. Does nothing when a frame is already open.
void OpenFrame() {
  if (g.frameOpen || !GlideReady()) return;
  g.frameOpen = GlBeginFrame(g.width, g.height, g.back.data(), g.width * 2, GL_PIXELS_565);
}
void CloseFrame() {
  if (!g.frameOpen) return;
  GlEndFrame(g.back.data(), g.width * 2, GL_PIXELS_565);
  GlFinishPictures();  // the frame is closed where its pixels are wanted (the swap, a write)
  g.frameOpen = false;
}

// Texture side lengths of a level-of-detail and aspect code (the larger side from the level).
void TextureSize(int lod, int aspect, int* w, int* h) {
  // Level 0 gives 256 and level 8 gives 1. With aspect 1, level 0 is 256 x 64; at level 6 (side 4)
  // aspect 0 would give a height of 0 without the lower limit of 1.
  const int large = 256 >> std::clamp(lod, 0, 8);
  *w = *h = large;
  switch (aspect) {
    case 0: *h = std::max(1, large / 8); break;
    case 1: *h = std::max(1, large / 4); break;
    case 2: *h = std::max(1, large / 2); break;
    case 4: *w = std::max(1, large / 2); break;
    case 5: *w = std::max(1, large / 4); break;
    case 6: *w = std::max(1, large / 8); break;
    default: break;
  }
}

// The OpenGL texture of what texture memory holds at the selected source.
uint32_t SourceTexture() {
  if (!g.s.sourceSet) return 0;
  const int tmu = std::clamp(g.s.sourceTmu, 0, 1);
  int w, h;
  TextureSize(g.s.sourceInfo.largeLod, g.s.sourceInfo.aspectRatio, &w, &h);
  const uint64_t bytes = uint64_t(w) * h * 2;
  std::vector<uint8_t>& mem = g.textureMemory[tmu];
  // Memory is empty until a window opens or a download arrives; a source that runs past its end
  // draws untextured.
  if (g.s.sourceStart + bytes > mem.size()) return 0;
  // The entry is made here if it is new. The key holds all that decides place and size, so two
  // sources at one address with different shapes get textures of their own.
  Texture& t = g.textures[{tmu, g.s.sourceStart, g.s.sourceInfo.largeLod, g.s.sourceInfo.aspectRatio}];
  if (t.gl && t.version == g.memoryVersion[tmu]) return t.gl;
  std::vector<uint8_t> rgba(size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {
    // Texels are 1-5-5-5, low byte first. Each 5-bit channel is widened by 255 / 31, rounded down:
    // 31 becomes 255 and 16 becomes 131.
    const uint16_t v = uint16_t(mem[g.s.sourceStart + 2 * i] | mem[g.s.sourceStart + 2 * i + 1] << 8);
    const int r = (v >> 10) & 31, gr = (v >> 5) & 31, b = v & 31;
    rgba[4 * i] = uint8_t(r * 255 / 31);
    rgba[4 * i + 1] = uint8_t(gr * 255 / 31);
    rgba[4 * i + 2] = uint8_t(b * 255 / 31);
    // The chroma key compares colour: a black texel is keyed whatever its alpha bit.
    rgba[4 * i + 3] = (v & 0x7FFF) == 0 ? 0 : 255;
  }
  // An existing handle is refilled, not replaced, so the layer sends only the texels that changed.
  if (!t.gl) t.gl = GlCreateTexture(w, h, rgba.data());
  else GlUpdateTexture(t.gl, w, h, rgba.data());
  t.version = g.memoryVersion[tmu];
  return t.gl;
}

int32_t Factor(int32_t f) {
  switch (f) {
    case 0: return GL_FACTOR_ZERO;
    case 1: return GL_FACTOR_SRC_ALPHA;
    case 5: return GL_FACTOR_INV_SRC_ALPHA;
    default: return GL_FACTOR_ONE;
  }
}

GlDrawState DrawStateFor(bool wantTexture) {
  GlDrawState d;
  const int32_t* c = g.s.colourCombine;
  const int32_t* a = g.s.alphaCombine;
  const bool usesTexture = c[0] == 3 && c[3] == 1;
  // The first match wins, so the inverse case (factor 9) must stand before the general texture
  // case. For example (3, 1, 0, 1, 0) is texture times iterated, while (3, 1, 0, 0, 0) is iterated
  // squared.
  if (c[0] == 1 && c[2] == 1) d.colourOp = GL_COLOUR_CONSTANT;
  else if (c[0] == 3 && c[3] == 1 && c[1] == 9) d.colourOp = GL_COLOUR_TEXTURE_TIMES_INVERSE;
  else if (c[0] == 3 && c[3] == 1) d.colourOp = GL_COLOUR_TEXTURE_TIMES_ITERATED;
  else if (c[0] == 3 && c[3] == 0 && c[1] == 1) d.colourOp = GL_COLOUR_ITERATED_SQUARED;
  else d.colourOp = GL_COLOUR_ITERATED;
  if (a[0] == 1 && a[2] == 1) d.alphaOp = GL_ALPHA_CONSTANT;
  else if (a[0] == 3 && a[1] == 9) d.alphaOp = GL_ALPHA_ITERATED_TIMES_INVERSE;
  else d.alphaOp = GL_ALPHA_ITERATED;
  if (usesTexture && wantTexture) d.texture = SourceTexture();
  // Without a usable texture there is no texel to multiply by, so the vertex colour is drawn
  // alone.
  if (!d.texture && (d.colourOp == GL_COLOUR_TEXTURE_TIMES_ITERATED || d.colourOp == GL_COLOUR_TEXTURE_TIMES_INVERSE))
    d.colourOp = d.colourOp == GL_COLOUR_TEXTURE_TIMES_ITERATED ? GL_COLOUR_ITERATED : GL_COLOUR_ITERATED;
  d.textureKey = g.s.chromaMode != 0;
  d.linearFilter = g.s.filterMag == 1;
  d.wrap = false;
  d.blend = !(g.s.blend[0] == 4 && g.s.blend[1] == 0);
  d.sourceFactor = Factor(g.s.blend[0]);
  d.destFactor = Factor(g.s.blend[1]);
  d.cull = g.s.cull == 1 ? 1 : g.s.cull == 2 ? 2 : 0;
  // The constant is packed as alpha, red, green, blue from the top byte: 0x80FF0000 is full red
  // with alpha 128 / 255, about 0.5.
  const uint32_t k = g.s.constant;
  d.constant[0] = ((k >> 16) & 255) / 255.0f;
  d.constant[1] = ((k >> 8) & 255) / 255.0f;
  d.constant[2] = (k & 255) / 255.0f;
  d.constant[3] = ((k >> 24) & 255) / 255.0f;
  return d;
}

GlVertex Convert(const GrVertex& v, const GlDrawState& d) {
  int w = 256, h = 256;
  if (d.texture) TextureSize(g.s.sourceInfo.largeLod, g.s.sourceInfo.aspectRatio, &w, &h);
  // s and t run over 0..256 along the larger side.
  const float sMax = 256.0f * w / std::max(w, h), tMax = 256.0f * h / std::max(w, h);
  // The coordinates come multiplied by oow and are divided by it again; a zero is taken as 1 to
  // avoid dividing by zero.
  const float oow = v.tmuvtx[0].oow != 0.0f ? v.tmuvtx[0].oow : 1.0f;
  auto c = [](float x) { return std::clamp(x / 255.0f, 0.0f, 1.0f); };
  return GlVertex{v.x - kBias, v.y - kBias, c(v.r), c(v.g), c(v.b), c(v.a),
                  v.tmuvtx[0].sow / oow / sMax, v.tmuvtx[0].tow / oow / tMax, 0.0f};
}

void Draw(GlPrimitive p, const GrVertex* const* list, int n) {
  // 64 is the size of the converted vertex array below; the polygon calls use the same limit for
  // their pointer lists.
  if (!GlideReady() || n <= 0 || n > 64) return;
  OpenFrame();
  GlDrawState d = DrawStateFor(true);
  GlVertex out[64];
  for (int i = 0; i < n; ++i) out[i] = Convert(*list[i], d);
  GlDraw(&d, p, out, n);
  ++g.counts[p == GL_PRIM_LINES ? "lines" : "polygons"];
}

}  // namespace

// ---- The functions the back-end calls ----

GLIDE_API void grGlideInit() {
  g.initialised = true;
  ++g.counts["init"];
}
// Only the flags are lowered: texture memory, cached textures, settings and counts stay until
// HostGlideReset.
GLIDE_API void grGlideShutdown() {
  CloseFrame();
  g.windowOpen = false;
  g.initialised = false;
}
GLIDE_API int32_t grSstQueryBoards(GrHwConfiguration* hw) {
  if (!hw) return 0;
  *hw = GrHwConfiguration{};
  // The call still returns 1 when no board is set or OpenGL cannot start; the caller learns it
  // from a count of 0.
  hw->num_sst = g.board.boards > 0 && GlStart() ? g.board.boards : 0;
  return 1;
}
GLIDE_API int32_t grSstQueryHardware(GrHwConfiguration* hw) {
  if (!hw || !g.initialised || g.board.boards <= 0 || !GlStart()) return 0;
  *hw = GrHwConfiguration{};
  hw->num_sst = 1;
  hw->SSTs[0].type = g.board.type;
  hw->SSTs[0].voodoo.nTexelfx = g.board.tmus;
  hw->SSTs[0].voodoo.fbRam = 4;
  hw->SSTs[0].sst96.nTexelfx = g.board.tmus;
  return 1;
}
GLIDE_API void grSstSelect(int32_t) {}
GLIDE_API int32_t grSstWinOpen(uint32_t, int32_t res, int32_t, int32_t, int32_t, int32_t, int32_t) {
  if (!g.initialised || !GlStart()) return 0;
  // The open frame must be read back before the buffers change, as the layer writes into the old
  // back buffer. The note that follows also comes first, while the old address is still valid.
  CloseFrame();
  SizeFor(res, &g.width, &g.height);
  GlNotePictureWritten(g.back.data());
  g.back.assign(size_t(g.width) * g.height, 0);
  g.front.assign(size_t(g.width) * g.height, 0);
  // Texture memory is cleared only when the board's size differs, so texels survive closing and
  // reopening the window.
  for (int t = 0; t < 2; ++t)
    if (g.textureMemory[t].size() != g.board.textureMemory) g.textureMemory[t].assign(g.board.textureMemory, 0);
  g.windowOpen = true;
  ++g.counts["open"];
  return 1;
}
GLIDE_API void grSstWinClose() {
  CloseFrame();
  g.windowOpen = false;
}
GLIDE_API int32_t grSstControl(uint32_t) { return 1; }
GLIDE_API float grSstScreenWidth() { return static_cast<float>(g.width); }
GLIDE_API float grSstScreenHeight() { return static_cast<float>(g.height); }
GLIDE_API void grRenderBuffer(int32_t b) { g.s.renderBuffer = b; }
GLIDE_API void grCullMode(int32_t m) { g.s.cull = m; }
GLIDE_API void grDepthMask(int32_t m) { g.s.depthMask = m; }
GLIDE_API void grChromakeyMode(int32_t m) { g.s.chromaMode = m; }
GLIDE_API void grChromakeyValue(uint32_t v) { g.s.chromaValue = v; }
GLIDE_API void grGammaCorrectionValue(float) {}
GLIDE_API void grConstantColorValue(uint32_t c) { g.s.constant = c; }
GLIDE_API void grColorCombine(int32_t f, int32_t fa, int32_t l, int32_t o, int32_t i) {
  const int32_t v[5] = {f, fa, l, o, i};
  std::memcpy(g.s.colourCombine, v, sizeof v);
}
GLIDE_API void grAlphaCombine(int32_t f, int32_t fa, int32_t l, int32_t o, int32_t i) {
  const int32_t v[5] = {f, fa, l, o, i};
  std::memcpy(g.s.alphaCombine, v, sizeof v);
}
GLIDE_API void grAlphaBlendFunction(int32_t a, int32_t b, int32_t c, int32_t d) {
  const int32_t v[4] = {a, b, c, d};
  std::memcpy(g.s.blend, v, sizeof v);
}
GLIDE_API void grTexClampMode(int32_t, int32_t s, int32_t t) {
  g.s.clampS = s;
  g.s.clampT = t;
}
GLIDE_API void grTexFilterMode(int32_t, int32_t min, int32_t mag) {
  g.s.filterMin = min;
  g.s.filterMag = mag;
}
GLIDE_API void grTexCombine(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
GLIDE_API void grGlideGetState(GrState* state) {
  if (!state) return;
  std::memset(state, 0, sizeof *state);
  std::memcpy(state->opaque, &g.s, sizeof g.s);
}
GLIDE_API void grGlideSetState(const GrState* state) {
  if (state) std::memcpy(&g.s, state->opaque, sizeof g.s);
}
GLIDE_API void grBufferClear(uint32_t colour, uint32_t, uint32_t) {
  if (!g.windowOpen) return;
  // Keeps the top 5, 6 and 5 bits of red, green and blue: 0xFF8040 becomes 31, 32, 8, which is
  // 0xFC08.
  const uint16_t p = uint16_t(((colour >> 19) & 31) << 11 | ((colour >> 10) & 63) << 5 | ((colour >> 3) & 31));
  if (g.frameOpen) {
    GlClear(colour & 0xFFFFFF);
  } else {
    std::fill(g.back.begin(), g.back.end(), p);
    // Lets the next frame begin with a clear instead of an upload, as long as nothing else writes
    // into the buffer.
    GlNotePictureFilled(g.back.data(), g.width, g.height, g.width * 2, p);
  }
}
GLIDE_API int32_t grBufferNumPending() { return 0; }
GLIDE_API void grBufferSwap(int32_t) {
  if (!g.windowOpen) return;
  // Closing waits for the pixels, so the copy to the front buffer gets the finished picture. The
  // back buffer keeps its contents for the next frame.
  CloseFrame();
  g.front = g.back;
  GlShowOnScreen(g.front.data(), g.width, g.height, g.width * 2, GL_PIXELS_565);
  ++g.counts["swap"];
}
GLIDE_API int32_t grLfbWriteRegion(int32_t buffer, uint32_t x, uint32_t y, int32_t format, uint32_t w, uint32_t h,
                                   int32_t stride, const void* data) {
  if (!g.windowOpen || buffer != GR_BUFFER_BACKBUFFER || format != GR_LFB_SRC_FMT_555 || !data || stride < 0) return 0;
  CloseFrame();
  // A buffer still noted as filled by grBufferClear would start the next frame as one plain colour
  // and lose this region.
  GlNotePictureWritten(g.back.data());
  const auto* in = static_cast<const uint8_t*>(data);
  for (uint32_t row = 0; row < h && y + row < uint32_t(g.height); ++row)
    for (uint32_t col = 0; col < w && x + col < uint32_t(g.width); ++col) {
      const uint16_t v = uint16_t(in[row * stride + 2 * col] | in[row * stride + 2 * col + 1] << 8);
      // Green grows from 5 to 6 bits by repeating its top bit at the bottom: 31 becomes 63, 16
      // becomes 33 and 15 becomes 30.
      const int g6 = ((v >> 5) & 31) << 1 | ((v >> 9) & 1);
      g.back[(y + row) * g.width + x + col] = uint16_t(((v >> 10) & 31) << 11 | g6 << 5 | (v & 31));
    }
  return 1;
}
GLIDE_API void grDrawTriangle(const GrVertex* a, const GrVertex* b, const GrVertex* c) {
  if (!a || !b || !c) return;
  const GrVertex* l[3] = {a, b, c};
  Draw(GL_PRIM_FAN, l, 3);
}
GLIDE_API void grDrawLine(const GrVertex* a, const GrVertex* b) {
  if (!a || !b) return;
  const GrVertex* l[2] = {a, b};
  Draw(GL_PRIM_LINES, l, 2);
}
GLIDE_API void grDrawPolygonVertexList(int32_t n, const GrVertex* v) {
  if (!v || n < 3 || n > 64) return;
  const GrVertex* l[64];
  for (int i = 0; i < n; ++i) l[i] = &v[i];
  Draw(GL_PRIM_FAN, l, n);
}
GLIDE_API void grDrawPolygon(int32_t n, const int32_t* indexes, const GrVertex* v) {
  if (!v || !indexes || n < 3 || n > 64) return;
  const GrVertex* l[64];
  for (int i = 0; i < n; ++i) {
    // The call carries no vertex count, so indexes are held to 0..63; one outside drops the whole
    // polygon.
    if (indexes[i] < 0 || indexes[i] >= 64) return;
    l[i] = &v[indexes[i]];
  }
  Draw(GL_PRIM_FAN, l, n);
}
GLIDE_API uint32_t grTexMinAddress(int32_t) { return 0; }
GLIDE_API uint32_t grTexMaxAddress(int32_t) { return g.board.textureMemory; }
GLIDE_API uint32_t grTexTextureMemRequired(uint32_t, const GrTexInfo* info) {
  if (!info) return 0;
  int w, h;
  TextureSize(info->largeLod, info->aspectRatio, &w, &h);
  return uint32_t(w) * h * 2;
}
GLIDE_API void grTexDownloadMipMapLevel(int32_t tmu, uint32_t start, int32_t thisLod, int32_t, int32_t aspect, int32_t,
                                        uint32_t, const void* data) {
  if (tmu < 0 || tmu > 1 || !data) return;
  int w, h;
  TextureSize(thisLod, aspect, &w, &h);
  const uint64_t bytes = uint64_t(w) * h * 2;
  std::vector<uint8_t>& mem = g.textureMemory[tmu];
  // A download may come before the window opens or after the board's memory size changed, so the
  // memory is sized here too.
  if (mem.size() != g.board.textureMemory) mem.assign(g.board.textureMemory, 0);
  if (start + bytes > mem.size()) return;
  std::memcpy(mem.data() + start, data, bytes);
  ++g.memoryVersion[tmu];
}
// Nothing is decoded here: the description is copied, and the texels are read from texture memory
// at the next textured draw.
GLIDE_API void grTexSource(int32_t tmu, uint32_t start, uint32_t, const GrTexInfo* info) {
  if (!info) return;
  g.s.sourceTmu = tmu;
  g.s.sourceStart = start;
  g.s.sourceInfo = *info;
  g.s.sourceSet = true;
}

// ---- Fetched, never called ----
#define GLIDE_STUB(name, bytes, used) GLIDE_STUB_##used(name)
#define GLIDE_STUB_1(name)
#define GLIDE_STUB_0(name) \
  GLIDE_API void name() {}
GLIDE_NAMES(GLIDE_STUB)

// ---- Controls for tests ----
GLIDE_API void HostGlideSetBoard(int32_t boards, int32_t type, int32_t tmus, uint32_t textureMemory) {
  // Texture memory is held between 64 KB and 16 MB, so a request for 0 gives 64 KB. The arrays
  // take the new size at the next window open or download.
  g.board = Board{boards, type, tmus, std::clamp<uint32_t>(textureMemory, 65536u, 16u << 20)};
}
GLIDE_API int32_t HostGlideCount(const char* what) {
  if (!what) return 0;
  auto it = g.counts.find(what);
  return it == g.counts.end() ? 0 : it->second;
}
GLIDE_API void HostGlideReset() {
  // The order matters: the frame ends while its buffer exists, the texture handles are given back
  // before the map that holds them goes, and the buffer's note is dropped before its memory is
  // freed. The board returns to its defaults too.
  CloseFrame();
  for (auto& t : g.textures) GlDeleteTexture(t.second.gl);
  GlNotePictureWritten(g.back.data());
  g = Glide{};
}
