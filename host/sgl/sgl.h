// The PowerVR SGL run-time library as this host gives it: sgl.so, loaded by name ("SGL.DLL") and
// bound by its plain names. It hides surfaces itself from the per-vertex 1 / w (larger is nearer),
// culls nothing, and renders each frame straight into the memory the address callback hands it,
// through the OpenGL layer (host/gl). The records are this host's own; where the card's records
// hold a 32-bit address they hold a pointer.
#pragma once
#include <cstdint>

struct SglVertex {
  float x, y, z, invW;
  uint32_t colour;    // 0xAARRGGBB
  uint32_t specular;  // not used
  float u, v;         // 0..1 across the texture
};
static_assert(sizeof(SglVertex) == 32, "the vertex the back-end fills");

// What the address callback fills: where the frame goes, its pitch in bytes and its format
// (15: 5-5-5, 16: 5-6-5).
struct SglAddressRecord {
  void* address;
  uint16_t pitch;
  uint8_t format;
};
typedef int32_t (*SglAddressCallback)(SglAddressRecord* record);
typedef int32_t (*SglEndOfRenderCallback)(void);

struct SglWinVersions {
  uint32_t words[3];
  const char* chipIdentifier;
};

// A texture map: 'I', 'M', 'A', 'P', its size, and 4 bytes a texel (red, green, blue, and 255 for
// a transparent texel).
struct SglMapHeader {
  char id[4];
  int32_t width, height;
  int32_t reserved;
  const uint8_t* pixels;
};

inline constexpr int SGL_CONTEXT_BYTES = 144;
inline constexpr int SGL_CONTEXT_FLAGS = 24;
inline constexpr int SGL_CONTEXT_TEXTURE = 28;
inline constexpr int SGL_CONTEXT_TEXTURED_SEEN = 68;
inline constexpr int SGL_CONTEXT_CHIP_MODE = 108;
// Polygon flags: bit 1 textured, bit 9 the vertex alpha blends.
inline constexpr uint32_t SGL_FLAG_TEXTURED = 0x2;
inline constexpr uint32_t SGL_FLAG_VERTEX_ALPHA = 0x200;

#define SGL_NAMES(X)                                                                                    \
  X(sgl_get_versions) X(sgl_create_screen_device) X(sgl_delete_device) X(sgl_create_texture)             \
  X(sgl_delete_texture) X(sgltri_startofframe) X(sgltri_triangles) X(sgltri_quads) X(sgltri_lines)       \
  X(sgltri_shadow) X(sgltri_render) X(sgltri_isrendercomplete) X(sgl_get_win_versions) X(sgl_use_ddraw_mode) \
  X(sgl_use_address_mode) X(sgl_use_eor_callback)

using sgl_get_versions_t = const void* (*)();
using sgl_create_screen_device_t = int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t);
using sgl_delete_device_t = void (*)(int32_t);
using sgl_create_texture_t = int32_t (*)(int32_t, int32_t, int32_t, int32_t, const SglMapHeader*, int32_t);
using sgl_delete_texture_t = void (*)(int32_t);
using sgltri_startofframe_t = void (*)(uint8_t*);
using sgltri_triangles_t = void (*)(uint8_t*, int32_t, const uint16_t (*)[3], const SglVertex*);
using sgltri_quads_t = void (*)(uint8_t*, int32_t, const uint16_t (*)[4], const SglVertex*);
using sgltri_lines_t = void (*)(uint8_t*, int32_t, const uint16_t (*)[2], const SglVertex*);
using sgltri_shadow_t = void (*)();
using sgltri_render_t = void (*)(uint8_t*);
using sgltri_isrendercomplete_t = int32_t (*)(uint8_t*, int32_t);
using sgl_get_win_versions_t = const SglWinVersions* (*)();
using sgl_use_ddraw_mode_t = void (*)();
using sgl_use_address_mode_t = void (*)(SglAddressCallback, int32_t*);
using sgl_use_eor_callback_t = void (*)(SglEndOfRenderCallback);

// Controls of this substitute for tests (plain names, looked up with dlsym).
extern "C" {
typedef void (*HostSglSetChipFn)(const char* identifier);  // the identifier sgl_get_win_versions reports
typedef int32_t (*HostSglCountFn)(const char* what);       // "frames", "triangles", "quads", "lines", "textures"
typedef void (*HostSglResetFn)(void);
}
