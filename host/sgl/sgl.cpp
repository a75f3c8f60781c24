// sgl.so: the SGL functions over the OpenGL layer.
#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "host/gl/gl_layer.h"
#include "host/sgl/sgl.h"

// Collects the triangles and lines of a frame and draws them all at once when the frame is
// rendered. The calls share the one record s: each drawing call copies its vertices and the
// context's flags and texture name into a command, and sgltri_render asks the address callback for
// the memory, replays the commands in order through the OpenGL layer, clears the list and calls
// the end-of-render callback. A device and an address callback must both be in place before a
// render draws anything.
#define SGL_API extern "C" __attribute__((visibility("default")))

namespace {

struct Command {
  GlPrimitive primitive;
  uint32_t flags;
  int32_t texture;
  std::vector<SglVertex> vertices;
};

struct Sgl {
  std::string chip = "0x0046";
  SglWinVersions versions{};
  SglAddressCallback address = nullptr;
  int32_t* addressWord = nullptr;
  SglEndOfRenderCallback endOfRender = nullptr;
  // Device 0 stands for none, so the numbers handed out start at 1.
  int32_t device = 0, nextDevice = 1, width = 640, height = 480;
  std::map<int32_t, uint32_t> textures;  // name -> OpenGL texture
  int32_t nextTexture = 1;
  std::vector<Command> frame;
  std::map<std::string, int> counts;
};
Sgl s;

// Copies the bytes out, as the context is a plain byte block that promises no alignment for a
// 32-bit read.
uint32_t Read32(const uint8_t* ctx, int offset) {
  uint32_t v;
  std::memcpy(&v, ctx + offset, 4);
  return v;
}

// Turns one indexed call into one command holding items * perItem vertices in index order, so 2
// triangles give 6. The vertices are copied and the context is read now: the caller may refill
// both as soon as this returns, and changes to them touch later commands only.
void Queue(uint8_t* ctx, GlPrimitive p, const SglVertex* v, const uint16_t* indexes, int perItem, int items,
           const char* what) {
  if (!ctx || !v || !indexes || items <= 0 || items > 4096) return;
  Command c{p, Read32(ctx, SGL_CONTEXT_FLAGS), static_cast<int32_t>(Read32(ctx, SGL_CONTEXT_TEXTURE)), {}};
  for (int i = 0; i < items * perItem; ++i) {
    // One index above 63 drops the whole call; the command is still local here, so no part of it
    // reaches the frame.
    if (indexes[i] >= 64) return;
    c.vertices.push_back(v[indexes[i]]);
  }
  s.frame.push_back(std::move(c));
  s.counts[what] += items;
}

// Unpacks 0xAARRGGBB into colour parts from 0 to 1 and turns 1 / w into a depth that rises towards
// 1 as the vertex comes nearer: 1 gives 0.5, 3 gives 0.75. A negative 1 / w counts as 0, which
// also keeps the divisor at 1 or more.
GlVertex Convert(const SglVertex& v) {
  const float invW = std::max(v.invW, 0.0f);
  return GlVertex{v.x,
                  v.y,
                  ((v.colour >> 16) & 255) / 255.0f,
                  ((v.colour >> 8) & 255) / 255.0f,
                  (v.colour & 255) / 255.0f,
                  ((v.colour >> 24) & 255) / 255.0f,
                  v.u,
                  v.v,
                  invW / (1.0f + invW)};
}

}  // namespace

SGL_API const void* sgl_get_versions() { return &s.versions; }
SGL_API const SglWinVersions* sgl_get_win_versions() {
  // Set again on each call, because a change of the chip string can move the text that an earlier
  // pointer named.
  s.versions.chipIdentifier = s.chip.c_str();
  return &s.versions;
}
SGL_API int32_t sgl_create_screen_device(int32_t, int32_t width, int32_t height, int32_t, int32_t) {
  if (!GlStart() || width <= 0 || height <= 0 || width > 4096 || height > 4096) return -1;
  s.width = width;
  s.height = height;
  s.device = s.nextDevice++;
  return s.device;
}
SGL_API void sgl_delete_device(int32_t device) {
  GlFinishPictures();  // nothing goes on drawing into the memory the device was given
  // Deleting an older number leaves the current device in use.
  if (device == s.device) s.device = 0;
}
// Returns a name from 1 upwards, or 0 when the map is refused or no OpenGL texture could be made.
SGL_API int32_t sgl_create_texture(int32_t, int32_t, int32_t, int32_t, const SglMapHeader* map, int32_t) {
  if (!map || std::memcmp(map->id, "IMAP", 4) != 0 || !map->pixels || map->width <= 0 || map->height <= 0 ||
      map->width > 1024 || map->height > 1024 || !GlStart())
    return 0;
  std::vector<uint8_t> rgba(size_t(map->width) * map->height * 4);
  for (size_t i = 0; i < rgba.size() / 4; ++i) {
    rgba[4 * i] = map->pixels[4 * i];
    rgba[4 * i + 1] = map->pixels[4 * i + 1];
    rgba[4 * i + 2] = map->pixels[4 * i + 2];
    // The map marks a transparent texel with 255, the reverse of alpha: 255 becomes 0 and every
    // other value becomes 255.
    rgba[4 * i + 3] = map->pixels[4 * i + 3] == 255 ? 0 : 255;
  }
  const uint32_t gl = GlCreateTexture(map->width, map->height, rgba.data());
  if (!gl) return 0;
  const int32_t name = s.nextTexture++;
  s.textures[name] = gl;
  ++s.counts["textures"];
  return name;
}
SGL_API void sgl_delete_texture(int32_t name) {
  auto it = s.textures.find(name);
  if (it == s.textures.end()) return;
  GlDeleteTexture(it->second);
  s.textures.erase(it);
}
SGL_API void sgltri_startofframe(uint8_t*) { s.frame.clear(); }
SGL_API void sgltri_triangles(uint8_t* ctx, int32_t n, const uint16_t (*indexes)[3], const SglVertex* v) {
  Queue(ctx, GL_PRIM_TRIANGLES, v, indexes ? indexes[0] : nullptr, 3, n, "triangles");
}
SGL_API void sgltri_quads(uint8_t* ctx, int32_t n, const uint16_t (*indexes)[4], const SglVertex* v) {
  // Checked before the loop below reads the indexes, as Queue sees only the finished triangle
  // list.
  if (!indexes || n <= 0 || n > 1024) return;
  // A quad as the two triangles of its outline 0, 1, 2, 3.
  std::vector<uint16_t> tri;
  for (int i = 0; i < n; ++i) {
    const uint16_t* q = indexes[i];
    const uint16_t t[6] = {q[0], q[1], q[2], q[0], q[2], q[3]};
    tri.insert(tri.end(), t, t + 6);
  }
  Queue(ctx, GL_PRIM_TRIANGLES, v, tri.data(), 3, 2 * n, "quad triangles");
  s.counts["quads"] += n;
}
SGL_API void sgltri_lines(uint8_t* ctx, int32_t n, const uint16_t (*indexes)[2], const SglVertex* v) {
  Queue(ctx, GL_PRIM_LINES, v, indexes ? indexes[0] : nullptr, 2, n, "lines");
}
SGL_API void sgltri_shadow() {}
SGL_API void sgltri_render(uint8_t*) {
  ++s.counts["frames"];
  SglAddressRecord r{};
  if (!s.address || !s.device) return;
  s.address(&r);
  // Both formats take 2 bytes a pixel, so a width of 640 needs a pitch of at least 1280. A shorter
  // pitch or a null address skips the drawing, but the frame is still cleared and its end
  // reported.
  if (r.address && r.pitch >= s.width * 2) {
    const GlPixelFormat format = r.format == 15 ? GL_PIXELS_555 : GL_PIXELS_565;
    if (GlBeginFrame(s.width, s.height, r.address, r.pitch, format)) {
      for (const Command& c : s.frame) {
        GlDrawState d;
        d.depthTest = true;
        d.smooth = true;
        if (c.flags & SGL_FLAG_TEXTURED) {
          // Names are looked up at render time, so a texture deleted after its triangles were
          // queued leaves them drawn without one.
          auto it = s.textures.find(c.texture);
          d.texture = it == s.textures.end() ? 0 : it->second;
        }
        if (d.texture) {
          d.colourOp = GL_COLOUR_TEXTURE_TIMES_ITERATED;
          d.alphaOp = GL_ALPHA_TEXTURE_TIMES_ITERATED;
          d.textureKey = true;
        }
        if (c.flags & SGL_FLAG_VERTEX_ALPHA) {
          d.blend = true;
          d.sourceFactor = GL_FACTOR_SRC_ALPHA;
          d.destFactor = GL_FACTOR_INV_SRC_ALPHA;
        }
        static std::vector<GlVertex> out;  // kept from call to call
        out.clear();
        for (const SglVertex& v : c.vertices) out.push_back(Convert(v));
        GlDraw(&d, c.primitive, out.data(), static_cast<int32_t>(out.size()));
      }
      GlEndFrame(r.address, r.pitch, format);
    }
  }
  s.frame.clear();
  if (s.endOfRender) s.endOfRender();
}
SGL_API int32_t sgltri_isrendercomplete(uint8_t*, int32_t) { return 1; }
SGL_API void sgl_use_ddraw_mode() {}
SGL_API void sgl_use_address_mode(SglAddressCallback callback, int32_t* word) {
  s.address = callback;
  s.addressWord = word;
}
SGL_API void sgl_use_eor_callback(SglEndOfRenderCallback callback) { s.endOfRender = callback; }

SGL_API void HostSglSetChip(const char* identifier) { s.chip = identifier ? identifier : ""; }
SGL_API int32_t HostSglCount(const char* what) {
  if (!what) return 0;
  auto it = s.counts.find(what);
  return it == s.counts.end() ? 0 : it->second;
}
SGL_API void HostSglReset() {
  // The pictures are finished before their textures go, and the textures are deleted while the map
  // still holds their handles. The assignment then also drops the callbacks, the chip name and the
  // counts.
  GlFinishPictures();
  for (auto& t : s.textures) GlDeleteTexture(t.second);
  s = Sgl{};
}
