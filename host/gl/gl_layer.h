// A small drawing layer over OpenGL for the host's 3D device substitutes (Direct3D, Glide, SGL).
//
// One context per process, made through EGL without any window (a surfaceless or pbuffer display:
// Mesa's software renderer where there is no GPU). A device draws one frame into an off-screen
// target of the display's size: the target starts from a picture in memory (the back buffer as it
// is), takes triangle fans, triangles and lines with per-vertex colour, texture coordinates and
// depth, and is read back into memory as 16-bit pixels. So the picture reaches the host's display
// through the same surfaces and presents as every other picture, live or headless.
//
// Screen coordinates are pixels with y down; row 0 of a picture in memory is the top row.
// Nothing here but GlFinishPictures is thread-safe: the devices use it on the main thread only.
//
// A frame's primitives are gathered on the caller's side in one vertex array and handed to the
// OpenGL thread once, at the end of the frame (or before a texture changes); consecutive draws of
// one state and kind become one OpenGL draw, and only the state that changes is set. A picture
// that the host's surfaces report as filled with one colour starts its frame with a clear instead
// of an upload. Textures of one size are layers of one array texture, so a change of texture
// between primitives of one state does not break their run. Each combination of fragment
// operations is a program of its own (the software renderer pays for every branch a program
// has). The target is read back as its own bytes and narrowed to 16-bit pixels here, by the rule
// the driver's own conversion is measured to follow at start. The pixels come out as when every
// primitive is drawn by a call of its own and read back by the driver.
//
// As a card draws while the program runs, a frame is drawn and read back on the OpenGL thread
// after its end returns, and a frame left open while the program sleeps, or while it draws
// nothing for a moment, is drawn meanwhile (and read, where nothing follows, so that its end
// only narrows it); the host's surfaces wait for the picture (GlFinishPictures) before their
// pixels are used.
#pragma once
#include <cstdint>

#if defined(__GNUC__)
#define GL_LAYER_API __attribute__((visibility("default")))
#else
#define GL_LAYER_API
#endif

// 16-bit pixel layouts of the pictures read and written.
enum GlPixelFormat : int32_t { GL_PIXELS_565 = 0, GL_PIXELS_555 = 1 };

// How a fragment's colour and alpha are made from the iterated (vertex) colour C, its alpha A, the
// texel T (with alpha Ta) and the constant colour K.
enum GlColourOp : int32_t {
  GL_COLOUR_ITERATED = 0,           // C
  GL_COLOUR_TEXTURE_TIMES_ITERATED,  // T * C
  GL_COLOUR_TEXTURE_TIMES_INVERSE,   // T * (1 - C)
  GL_COLOUR_ITERATED_SQUARED,        // C * C
  GL_COLOUR_TEXTURE,                 // T
  GL_COLOUR_CONSTANT,                // K
};
enum GlAlphaOp : int32_t {
  GL_ALPHA_ITERATED = 0,            // A
  GL_ALPHA_TEXTURE_TIMES_ITERATED,  // Ta * A
  GL_ALPHA_TEXTURE,                 // Ta
  GL_ALPHA_CONSTANT,                // K alpha
  GL_ALPHA_ITERATED_TIMES_INVERSE,  // A * (1 - A)
  GL_ALPHA_ONE,                     // 1
};
// Blend factors (source and destination).
enum GlBlendFactor : int32_t {
  GL_FACTOR_ZERO = 0,
  GL_FACTOR_ONE,
  GL_FACTOR_SRC_ALPHA,
  GL_FACTOR_INV_SRC_ALPHA,
  GL_FACTOR_SRC_COLOUR,
};
enum GlPrimitive : int32_t { GL_PRIM_FAN = 0, GL_PRIM_TRIANGLES, GL_PRIM_LINES };

struct GlDrawState {
  uint32_t texture = 0;  // 0: untextured
  int32_t colourOp = GL_COLOUR_ITERATED;
  int32_t alphaOp = GL_ALPHA_ITERATED;
  bool blend = false;
  int32_t sourceFactor = GL_FACTOR_ONE;
  int32_t destFactor = GL_FACTOR_ZERO;
  bool alphaTest = false;  // keep fragments whose alpha is greater than alphaReference
  float alphaReference = 0.0f;
  bool textureKey = false;  // texels whose alpha is 0 are not drawn (colour key, chroma key)
  bool linearFilter = false;
  bool wrap = true;          // texture coordinates wrap (else clamp)
  int32_t cull = 0;          // 0 none; 1 drop fans whose screen area is negative; 2 positive
  bool depthTest = false;    // nearer (greater depth value) wins, kept per frame
  bool smooth = true;        // Gouraud; else every vertex takes the first vertex's colour
  float constant[4] = {1, 1, 1, 1};
  bool operator==(const GlDrawState&) const = default;
};

// One vertex: x, y in target pixels, colour and alpha 0..1, texture coordinates 0..1 across the
// texture, depth 0..1 (used only with depthTest: larger is nearer).
struct GlVertex {
  float x, y;
  float r, g, b, a;
  float u, v;
  float depth;
};

extern "C" {
// Starts the context once; false (and the reason on standard error, once) when no OpenGL can be had.
GL_LAYER_API bool GlStart(void);
// Whether GlStart succeeded; never starts it.
GL_LAYER_API bool GlStarted(void);
// The renderer's name ("llvmpipe ..."), or "" before a start.
GL_LAYER_API const char* GlRendererName(void);

// Starts a frame of width x height: the target is sized and filled from `pixels` (nullptr: black).
GL_LAYER_API bool GlBeginFrame(int32_t width, int32_t height, const void* pixels, int32_t pitch,
                               GlPixelFormat format);
// Clears the whole target to one colour (0xRRGGBB) and the depth to farthest.
GL_LAYER_API void GlClear(uint32_t rgb);
GL_LAYER_API void GlDraw(const GlDrawState* state, GlPrimitive primitive, const GlVertex* vertices, int32_t count);
// Ends the frame: its primitives are drawn and the target is read back into `pixels` (width x
// height of the frame) while the caller goes on, as a card draws while the program runs. The
// memory must not be touched until GlFinishPictures returns (the host's surfaces call it before
// any use of their pixels); every call here that answers (GlBeginFrame, GlCreateTexture, ...)
// comes after it too. `pixels` must stay until then.
GL_LAYER_API void GlEndFrame(void* pixels, int32_t pitch, GlPixelFormat format);
// Waits until every frame ended so far is in memory. Safe from any thread.
GL_LAYER_API void GlFinishPictures(void);
// Hands what the open frame gathered so far to the OpenGL thread to be drawn now (the frame stays
// open), as a card draws the commands it was sent while the program waits. Does nothing on any
// thread but the one that began the frame.
GL_LAYER_API void GlDrawOpenFrame(void);

// Pictures in memory that hold one 16-bit pixel value only: the host's surfaces say when a fill
// covered the whole of one (width x height pixels, rows `pitch` bytes apart) and when anything
// else may have written into it (any address inside it forgets it). A frame begun from a picture
// inside a filled one starts with a clear of that colour.
GL_LAYER_API void GlNotePictureFilled(const void* pixels, int32_t width, int32_t height, int32_t pitch, uint16_t pixel);
GL_LAYER_API void GlNotePictureWritten(const void* pixels);

// The plain way, for the tests that compare the two: every primitive is its own task and draw
// with the whole state set for it, every frame starts from an upload of its picture and is read
// back by OpenGL's own conversion to 16-bit pixels.
GL_LAYER_API void GlDrawEachAlone(bool alone);

// Textures: RGBA bytes (r, g, b, a per texel, rows top first). 0 on failure. An update of the
// same size sends only the rectangle of texels that changed.
GL_LAYER_API uint32_t GlCreateTexture(int32_t width, int32_t height, const uint8_t* rgba);
GL_LAYER_API void GlUpdateTexture(uint32_t texture, int32_t width, int32_t height, const uint8_t* rgba);
GL_LAYER_API void GlDeleteTexture(uint32_t texture);
// Textures alive (tests check that devices give theirs back).
GL_LAYER_API int32_t GlLiveTextures(void);
// OpenGL draw calls made since the context started, once what was handed over is drawn
// (benchmarks count them per frame).
GL_LAYER_API int64_t GlDrawCalls(void);

// The screen hook: a device with a display of its own (the Glide window) shows its frames through
// it. The host's display installs the hook; without one the frame goes nowhere.
typedef void (*GlScreenHook)(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitch,
                             GlPixelFormat format);
GL_LAYER_API void GlSetScreenHook(GlScreenHook hook);
GL_LAYER_API void GlShowOnScreen(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitch,
                                 GlPixelFormat format);
}
