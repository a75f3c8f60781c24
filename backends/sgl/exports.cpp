// The exports of sglraster: the SGL binding and device, per-vertex depth from the submission
// order, textures as 32-bit maps, and the shared hardware front end.
#include <cstring>
#include <new>

#include "backends/common/clipper.h"
#include "backends/common/hardware_front.h"
#include "backends/common/move_remap.h"
#include "backends/sgl/sgl_backend.h"

// Queues the polygons and lines of a frame and draws them through SGL in one pass. The shared
// hardware front end reaches this back-end through the hooks in kSglKind, which append records to
// the batch in gSgl or turn a staging page into an SGL texture. RenderScene then walks the batch
// in order, writes each record's flags and texture into the context block and issues the draw call
// that fits its vertex count. pvrInit must bind the library and create the device before anything
// can be drawn, and InitVariables must set the scales before vertices are appended, since they are
// scaled on entry.
SglBackendState gSgl;

const ChipRow ChipTable[6] = {{1, "001Fh", "MIDAS 3"},        {2, "002Ah", "MIDAS 4 (PCX1)"},
                              {3, "0046h", "MIDAS 5 (PCX2)"}, {2, "0x002A", "MIDAS 4 (PCX1)"},
                              {3, "0x0046", "MIDAS 5 (PCX2)"}, {0, "", "UNKNOWN"}};

namespace {

// The context is a plain byte array, so values are copied in by byte offset with memcpy, which
// avoids alignment and aliasing trouble. Offsets aren't checked.
void Put32(int offset, uint32_t v) { std::memcpy(gSgl.SglContext + offset, &v, 4); }
void PutFloat(int offset, float v) { std::memcpy(gSgl.SglContext + offset, &v, 4); }

// Reserves the next batch slot and stores its page and flags; the caller must still fill in the
// count and vertices, because the slot holds leftovers from earlier frames. When the batch is full
// the primitive is counted in dropped and null comes back.
SglRecord* NextRecord(int32_t page, uint32_t flags) {
  if (gSgl.batchCount >= SGL_BATCH_CAPACITY) {
    ++gSgl.dropped;
    return nullptr;
  }
  const uint32_t i = gSgl.batchCount++;
  gSgl.PolygonBatchPage[i] = page;
  gSgl.PolygonBatchFlags[i] = flags;
  return &gSgl.PolygonBatch[i];
}

// Later packets (a smaller count) are nearer. The count stays at least 1: a frame that walks 6000
// packets or more would otherwise give an infinite or negative depth.
float DepthOf(int32_t order) { return static_cast<float>((order > 0 ? order : 1) * 0.001); }

void AppendPolygon(const HardwarePolygon& p) {
  // A record has room for 8 vertices; a larger polygon is skipped whole and isn't counted as
  // dropped.
  if (p.count > SGL_RECORD_VERTICES) return;
  const bool textured = p.page != UNTEXTURED_PAGE;
  const uint32_t flags = textured ? (p.semiTransparent ? SGL_TEXTURED_SEMI : SGL_TEXTURED_OPAQUE)
                                  : (p.semiTransparent ? SGL_UNTEXTURED_SEMI : SGL_UNTEXTURED_OPAQUE);
  SglRecord* r = NextRecord(p.page, flags);
  if (!r) return;
  // Semi-transparent four-point Gouraud polygons with alpha 128 are drawn with 64 instead; every
  // other polygon keeps its alpha.
  const int32_t alpha = p.semiTransparent && p.code == CODE_GOURAUD4 && p.alpha == 128 ? 64 : p.alpha;
  r->count = static_cast<int16_t>(p.count);
  // One depth serves the whole polygon. An order of 2000 gives z = 2.0 and invW = 0.5; DepthOf
  // never returns less than 0.001, which keeps the division below finite.
  const float z = DepthOf(p.order);
  for (int k = 0; k < p.count; ++k) {
    const HardwareVertex& v = p.vertices[k];
    SglVertex& o = r->vertices[k];
    o.x = v.x * gSgl.scaleX;
    o.y = v.y * gSgl.scaleY;
    o.z = z;
    o.invW = 1.0f / z;
    o.colour = PackVertexColour(v.r, v.g, v.b, alpha);
    o.specular = 0;
    o.u = textured ? v.u / 256.0f : 0.0f;
    o.v = textured ? v.v / 256.0f : 0.0f;
  }
}

void AppendFlatLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const uint8_t* packet, int32_t order) {
  SglRecord* r = NextRecord(UNTEXTURED_PAGE, SGL_UNTEXTURED_OPAQUE);
  if (!r) return;
  r->count = 2;
  // Each channel doubled and clamped, like every other colour of the back-ends.
  const uint32_t colour = PackVertexColour(DoubleColour(packet[PACKET_R], false), DoubleColour(packet[PACKET_G], false),
                                           DoubleColour(packet[PACKET_B], false), 255);
  const float z = DepthOf(order);
  const int32_t xs[2] = {x0, x1}, ys[2] = {y0, y1};
  for (int k = 0; k < 2; ++k) r->vertices[k] = SglVertex{xs[k] * gSgl.scaleX, ys[k] * gSgl.scaleY, z, 1.0f / z, colour, 0, 0, 0};
}

// Expands a 1-5-5-5 page to four bytes per texel and makes an SGL texture of it. The temporary
// buffer is freed right after the create call, and a failed allocation returns before the old
// texture is touched.
void CreatePageTexture(const uint16_t* staging, int32_t width, int32_t height, int32_t page) {
  if (!gSgl.sgl.sgl_create_texture || page < 0 || page >= TEXTURE_PAGE_COUNT) return;
  uint8_t* texels = new (std::nothrow) uint8_t[static_cast<size_t>(width) * height * 4];
  if (!texels) return;  // the page keeps its previous texture
  for (int i = 0; i < width * height; ++i) {
    const uint16_t t = staging[i];
    texels[4 * i] = static_cast<uint8_t>(((t >> 10) & 31) << 3);
    texels[4 * i + 1] = static_cast<uint8_t>(((t >> 5) & 31) << 3);
    texels[4 * i + 2] = static_cast<uint8_t>((t & 31) << 3);
    // The fourth byte depends on the whole word, not on bit 15 alone: 0x0000 becomes 0, 0, 0, 255,
    // while 0x8000 becomes 0, 0, 0, 0 and 0x7C00 becomes 248, 0, 0, 0.
    texels[4 * i + 3] = t == 0 ? 255 : 0;
  }
  SglMapHeader header{};
  std::memcpy(header.id, "IMAP", 4);
  header.width = width;
  header.height = height;
  header.pixels = texels;
  // A name of 0 means the page has no texture yet. An existing one is deleted before its name is
  // overwritten, as the name is the only handle kept to it.
  if (gSgl.PageTextureName[page]) gSgl.sgl.sgl_delete_texture(gSgl.PageTextureName[page]);
  gSgl.PageTextureName[page] = gSgl.sgl.sgl_create_texture(3, 3, 0, 1, &header, 0);
  gSgl.texturesCreated = 1;
  delete[] texels;
}

void UploadPage(int32_t page) { CreatePageTexture(gHardware.stagingBuffer, 256, 256, page); }

const HardwareKind kSglKind = {false, false, true, -1, AppendPolygon, AppendFlatLine, UploadPage, nullptr};

// The constructor of this static object registers the hooks during static initialization, so no
// export has to do it.
struct KindInit {
  KindInit() { SetHardwareKind(&kSglKind); }
} kindInit;

// Handed to SGL in pvrInit to supply the render target. The address is asked for anew on each
// call, while pitch and format are the values InitVariables stored; without a back-buffer callback
// the address is null.
int32_t AddressCallback(SglAddressRecord* record) {
  if (!record) return 0;
  record->address = gSgl.backBuffer ? gSgl.backBuffer() : nullptr;
  record->pitch = static_cast<uint16_t>(gSgl.pitch);
  record->format = gSgl.pixelFormat;
  return 0;
}

int32_t EndOfRender() {
  gSgl.renderFinished = 1;
  return 0;
}

// Textures go before the device. The function calls straight through the bound table, so it must
// run while the library is still loaded.
void ReleaseSglDevice() {
  if (gSgl.texturesCreated) {
    for (int32_t& name : gSgl.PageTextureName)
      if (name) {
        gSgl.sgl.sgl_delete_texture(name);
        name = 0;
      }
    gSgl.texturesCreated = 0;
  }
  gSgl.sgl.sgl_delete_device(gSgl.device);
  gSgl.deviceCreated = 0;
}

}  // namespace

uint32_t PackVertexColour(int32_t red, int32_t green, int32_t blue, int32_t alpha) {
  // Alpha lands in the top byte, then red, green and blue: 255, 16, 32, 64 for alpha, red, green,
  // blue gives 0xFF102040. Channels aren't masked, so a value above 255 would spill into its
  // neighbour.
  return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 |
         static_cast<uint32_t>(blue);
}

int32_t ChipKindOf(const char* identifier) {
  int32_t kind = 0;
  if (!identifier) return kind;
  // The kind-0 row ends the search. The match is exact, including case and prefix, which is why
  // both "002Ah" and "0x002A" are listed for kind 2.
  for (const ChipRow& row : ChipTable) {
    if (row.kind == 0) break;
    if (std::strcmp(row.identifier, identifier) == 0) kind = row.kind;
  }
  return kind;
}

void ResetSglBackend() {
  ResetClipper();
  ResetPacketFront();
  ResetHardwareFront();
  // The library is closed before the memset, which would otherwise wipe the handle needed to close
  // it.
  CloseDeviceLibrary(&gSgl.module);
  std::memset(static_cast<void*>(&gSgl), 0, sizeof gSgl);
}

int32_t LoadSglLibrary() {
  if (gSgl.bound) return 0;
  if (!gSgl.module.handle) gSgl.module = OpenDeviceLibrary("SGL.DLL");
  if (!gSgl.module.handle) return -1;
  // Names are gathered in a local table and copied to gSgl only when all were found, so a return
  // of -2 never leaves a half-filled table. The handle is kept, and a later call reuses it.
  SglCalls calls{};
#define SGL_LOOKUP(name)                                                                   \
  calls.name = reinterpret_cast<name##_t>(DeviceLibrarySymbol(gSgl.module, #name));        \
  if (!calls.name) return -2;
  SGL_NAMES(SGL_LOOKUP)
#undef SGL_LOOKUP
  gSgl.sgl = calls;
  gSgl.bound = 1;
  return 0;
}

HARDWARE_FRONT_EXPORTS()

extern "C" {

// Returns 1 on success and 0 when the library can't be bound. The address callback is registered
// before the screen device is created, and the context is cleared before its starting values are
// written.
int32_t pvrInit(int32_t width, int32_t height, int32_t) {
  if (LoadSglLibrary() != 0) return 0;
  const SglCalls& sgl = gSgl.sgl;
  sgl.sgl_get_versions();
  const SglWinVersions* versions = sgl.sgl_get_win_versions();
  gSgl.chipKind = ChipKindOf(versions ? versions->chipIdentifier : nullptr);
  sgl.sgl_use_address_mode(AddressCallback, &gSgl.addressWord);
  gSgl.device = sgl.sgl_create_screen_device(0, width, height, 0, 1);
  gSgl.deviceCreated = 1;
  sgl.sgl_use_eor_callback(EndOfRender);
  std::memset(gSgl.SglContext, 0, sizeof gSgl.SglContext);
  Put32(0, 0);
  PutFloat(4, 0.5f);
  PutFloat(8, 0.5f);
  PutFloat(12, 0.6f);
  Put32(16, 4);
  Put32(20, 0);
  Put32(24, 1);
  Put32(36, 1);
  // An unrecognised chip (kind 0) gets the same mode as kind 3; kinds 1 and 2 keep the zero left
  // by the memset.
  if (gSgl.chipKind == 0 || gSgl.chipKind == 3) Put32(SGL_CONTEXT_CHIP_MODE, 2);
  gSgl.texturesCreated = 0;
  return 1;
}

// The device is released first because that needs the function table. Clearing the table
// afterwards makes the frame functions and RenderScene fall back to their null checks.
int32_t pvrShutdown(void) {
  if (gSgl.deviceCreated) ReleaseSglDevice();
  gSgl.bound = 0;
  gSgl.sgl = SglCalls{};
  return CloseDeviceLibrary(&gSgl.module);
}

void pvrStartFrame(void) {
  if (gSgl.sgl.sgltri_startofframe) gSgl.sgl.sgltri_startofframe(gSgl.SglContext);
}
void pvrEndFrame(void) {
  if (gSgl.sgl.sgltri_render) gSgl.sgl.sgltri_render(gSgl.SglContext);
}

void InitDD(void* surfaceA, void* surfaceB) {
  gSgl.ddSurfaceA = surfaceA;
  gSgl.ddSurfaceB = surfaceB;
}

// Queues a 320x256 picture as two quads, since a page is 256 texels wide: page 0 covers x 0 to 256
// and page 1 the remaining 64. Both use the fixed depth 6, and nothing appears until RenderScene
// runs. The picture argument isn't read; the pixels come from the page textures.
void pvrBlitScreen(void*, int32_t) {
  const float sx = gSgl.scaleX, sy = gSgl.scaleY, z = 6.0f, w = 1.0f / 6.0f;
  const uint32_t white = 0xFFFFFFFFu;
  if (SglRecord* r = NextRecord(0, SGL_TEXTURED_OPAQUE)) {
    r->count = 4;
    r->vertices[0] = {0, 0, z, w, white, 0, 0, 0};
    r->vertices[1] = {256 * sx, 0, z, w, white, 0, 1, 0};
    r->vertices[2] = {256 * sx, 256 * sy, z, w, white, 0, 1, 255.0f / 256};
    r->vertices[3] = {0, 256 * sy, z, w, white, 0, 0, 255.0f / 256};
  }
  if (SglRecord* r = NextRecord(1, SGL_TEXTURED_OPAQUE)) {
    r->count = 4;
    r->vertices[0] = {256 * sx, 0, z, w, white, 0, 0, 0};
    r->vertices[1] = {320 * sx, 0, z, w, white, 0, 63.0f / 256, 0};
    r->vertices[2] = {320 * sx, 256 * sy, z, w, white, 0, 63.0f / 256, 255.0f / 256};
    r->vertices[3] = {256 * sx, 256 * sy, z, w, white, 0, 0, 255.0f / 256};
  }
}

void InitVariables(void* vram, void*, void* workSpacePage2, SurfaceDesc backBuffer, void*, BackendCallback callbackA,
                   HalveTextureCallback, int32_t) {
  SetHardwareMemory(vram, workSpacePage2);
  gSgl.backBuffer = reinterpret_cast<BackBufferPointerCallback>(callbackA);
  gSgl.pitch = backBuffer.lPitch;
  // Bit 0x400 belongs to green in a 5-6-5 surface (mask 0x07E0) but not in a 5-5-5 one (mask
  // 0x03E0), so it tells 16 from 15 bits.
  gSgl.pixelFormat = (backBuffer.dwGBitMask & 0x400) ? 16 : 15;
  // The factors are 1/320 and 1/256: a 640x480 surface gives scales of 2 and 1.875.
  gSgl.scaleX = static_cast<float>(backBuffer.dwWidth * 0.003125);
  gSgl.scaleY = static_cast<float>(backBuffer.dwHeight * 0.00390625);
  CalcShifts(backBuffer);
  gSgl.batchCount = 0;
  gHardware.ActiveClut = nullptr;
}

void InitGouraud(int32_t, int32_t) {}

// Draws and empties the batch and returns the number of textured records in it. It opens and
// closes the SGL frame itself.
int32_t RenderScene(void) {
  const SglCalls& sgl = gSgl.sgl;
  // With no library bound the batch is still emptied, so that records don't pile up until the
  // capacity is reached.
  if (!sgl.sgltri_startofframe) {
    gSgl.batchCount = 0;
    return 0;
  }
  uint8_t* ctx = gSgl.SglContext;
  sgl.sgltri_startofframe(ctx);
  int32_t textured = 0;
  static const uint16_t pair[1][2] = {{0, 1}};
  static const uint16_t triangle[1][3] = {{0, 1, 2}};
  static const uint16_t quad[1][4] = {{0, 1, 2, 3}};
  // Both triangles share the diagonal from vertex 0 to vertex 2; textured quads are drawn this
  // way, untextured ones as a real quad.
  static const uint16_t split[2][3] = {{0, 1, 2}, {0, 3, 2}};
  for (uint32_t i = 0; i < gSgl.batchCount; ++i) {
    const SglRecord& r = gSgl.PolygonBatch[i];
    const int32_t page = gSgl.PolygonBatchPage[i];
    const bool isTextured = page != UNTEXTURED_PAGE;
    Put32(SGL_CONTEXT_FLAGS, gSgl.PolygonBatchFlags[i]);
    if (isTextured) {
      Put32(SGL_CONTEXT_TEXTURED_SEEN, 1);
      // A page outside the table selects texture 0 instead of reading past the array.
      Put32(SGL_CONTEXT_TEXTURE, static_cast<uint32_t>(page >= 0 && page < TEXTURE_PAGE_COUNT ? gSgl.PageTextureName[page] : 0));
      ++textured;
    } else {
      Put32(SGL_CONTEXT_TEXTURE, 0);
    }
    const int n = r.count;
    if (n == 2) {
      sgl.sgltri_lines(ctx, 1, pair, r.vertices);
    } else if (n == 3) {
      sgl.sgltri_triangles(ctx, 1, triangle, r.vertices);
    } else if (n == 4) {
      if (isTextured) sgl.sgltri_triangles(ctx, 2, split, r.vertices);
      else sgl.sgltri_quads(ctx, 1, quad, r.vertices);
    } else if (n >= 5 && n <= SGL_RECORD_VERTICES) {
      uint16_t fan[SGL_RECORD_VERTICES][3];
      // Every triangle ends at the last vertex. For n = 5 the fan is 0-1-4, 1-2-4, 2-3-4, which
      // covers a convex polygon with n - 2 triangles.
      for (int k = 0; k < n - 2; ++k) {
        fan[k][0] = static_cast<uint16_t>(k);
        fan[k][1] = static_cast<uint16_t>(k + 1);
        fan[k][2] = static_cast<uint16_t>(n - 1);
      }
      sgl.sgltri_triangles(ctx, n - 2, fan, r.vertices);
    }
  }
  gSgl.batchCount = 0;
  sgl.sgltri_render(ctx);
  return textured;
}

void ShowPage(int32_t, int32_t, int32_t, int32_t, int32_t) {}

void DoDrMode(const uint8_t* packet) {
  if (packet) gPacketFront.drawModeWord = PacketU16(packet, DRAW_MODE_TPAGE);
}

void pause_render(void) {}

void unpause_render(void) { HardwareUploadAllPages(); }

void CalcShifts(SurfaceDesc surface) { gHardware.shifts = ComputeColourShifts(surface); }

}  // extern "C"
