#include "host/gl/gl_layer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <malloc.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Entry points above OpenGL 1.1 come through EGL, so nothing depends on what libGL exports.
#define GL_LAYER_FUNCTIONS(X)                                    \
  X(PFNGLCREATESHADERPROC, glCreateShader)                       \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                       \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                     \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                         \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)               \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                     \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                       \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)           \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                         \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                       \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                           \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)           \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                             \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                             \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                             \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                           \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)         \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                 \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                 \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)   \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)               \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)               \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)         \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)         \
  X(PFNGLGENBUFFERSPROC, glGenBuffers)                           \
  X(PFNGLBINDBUFFERPROC, glBindBuffer)                           \
  X(PFNGLBUFFERDATAPROC, glBufferData)                           \
  X(PFNGLMULTIDRAWARRAYSPROC, glMultiDrawArrays)                 \
  X(PFNGLTEXIMAGE3DPROC, glTexImage3D)                           \
  X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D)                     \
  X(PFNGLCOPYIMAGESUBDATAPROC, glCopyImageSubData)

struct Functions {
#define GL_LAYER_FIELD(type, name) type name = nullptr;
  GL_LAYER_FUNCTIONS(GL_LAYER_FIELD)
#undef GL_LAYER_FIELD
};

// The OpenGL state the worker last set, so a draw sets only what differs. `known` false: nothing
// is known (every field is set by the next draw).
struct AppliedState {
  bool known = false;
  int32_t program = -1;  // the key of the program in use
  bool blend = false, depthTest = false;
  int32_t sourceFactor = -1, destFactor = -1;
  GLuint boundTexture = 0;
};

// The fragment stage is one program per combination of what it does (textured or not, colour and
// alpha operations, alpha test, colour key), each with its choices as constants: the software
// renderer runs every branch a program could take on every fragment, so a program that holds only
// its own is several times cheaper to run. A key packs the combination; programs are made the
// first time their key is drawn, and keep the uniforms last given to them.
constexpr int32_t kColourOps = GL_COLOUR_CONSTANT + 1, kAlphaOps = GL_ALPHA_ONE + 1;
constexpr int32_t kProgramKeys = 2 * kColourOps * kAlphaOps * 2 * 2;
struct Program {
  bool tried = false;
  GLuint name = 0;  // 0: not made (or it failed)
  GLint uSize = -1, uConstant = -1, uAlphaRef = -1, uSampler = -1;
  float width = -1, height = -1, alphaReference = 0, constant[4] = {0, 0, 0, 0};
  bool known = false;  // whether the uniform values above are the program's
};
// Filter and wrap last set on a texture (textures keep their own parameters).
struct TextureParameters {
  bool linear, wrap;
};

// Textures of one size are layers of an array texture of that size, so primitives of different
// textures (pages) of one state are drawn by one call: the layer goes with each vertex. An array
// grows by copying its layers into a larger one; its number stays.
struct TextureArray {
  GLuint name = 0;
  int32_t width = 0, height = 0, capacity = 0;
  int32_t used = 0;                 // layers ever handed out
  std::vector<int32_t> freeLayers;  // of those, the ones given back
};
// Where a texture lives: its array's number (1 on; 0 none) and layer.
struct TexturePlace {
  uint32_t array = 0;
  int32_t layer = 0;
};
constexpr int32_t kFirstLayers = 8;

// The 8-bit value a target holds for each value of a 16-bit texel's red, green and blue.
struct Widening {
  uint8_t channel[3][64];
};

// The 5- or 6-bit value OpenGL gives each 8-bit red, green and blue of the target when it reads it
// back as 16-bit pixels, measured once: the target's own bytes are read (a plain copy) and narrowed
// here, the same way and several times faster than the driver's conversion. `rule` says which
// formula the measured values follow, so a row is narrowed without table look-ups where it can be.
enum NarrowingRule : int32_t { NARROW_TABLE = 0, NARROW_TRUNCATE, NARROW_ROUND };
struct Narrowing {
  bool measured = false;  // else the driver converts as it reads
  int32_t rule = NARROW_TABLE;
  uint8_t channel[3][256];
};

struct Layer {
  bool tried = false;
  bool started = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  std::string renderer;
  Functions f;
  GLuint vertexShader = 0;
  Program programs[kProgramKeys];
  GLuint framebuffer = 0, colourBuffer = 0, depthBuffer = 0;
  int width = 0, height = 0;
  GLuint frameTexture = 0;
  int frameTextureWidth = 0, frameTextureHeight = 0;
  GLuint vertexBuffer = 0;
  bool inFrame = false;
  AppliedState applied;
  Widening widening[2];    // of 5-6-5 and 5-5-5 pixels
  Narrowing narrowing[2];  // likewise
  std::vector<uint8_t> readBack;  // the target's bytes of the last frame
  // readBack already holds the open frame's target as it is now: read while the caller went on
  // after its last primitive, so the frame's end only narrows it.
  bool readAhead = false;
  std::unordered_map<GLuint, TextureParameters> textureParameters;
  std::vector<TextureArray> arrays;                     // number n at n - 1
  std::unordered_map<uint32_t, TexturePlace> textures;  // by the handle given out
  uint32_t lastHandle = 0;
  int32_t maxLayers = 256;
  std::atomic<int> liveTextures{0};
  std::atomic<int64_t> drawCalls{0};
  GlScreenHook screenHook = nullptr;
};
Layer layer;

const char* kVertexShader = R"(#version 130
uniform vec2 size;
in vec2 position;
in vec4 colour;
in vec2 texel;
in float depth;
in float layer;
out vec4 vColour;
out vec2 vTexel;
flat out float vLayer;
void main() {
  vColour = colour;
  vTexel = texel;
  vLayer = layer;
  gl_Position = vec4(position.x / size.x * 2.0 - 1.0, position.y / size.y * 2.0 - 1.0, 1.0 - 2.0 * depth, 1.0);
}
)";

// The fragment stage, after a prelude that defines TEXTURED, COLOUR_OP, ALPHA_OP, ALPHA_TEST and
// TEXTURE_KEY as constants.
const char* kFragmentShader = R"(
uniform sampler2DArray sampler;
uniform vec4 konst;
uniform float alphaRef;
in vec4 vColour;
in vec2 vTexel;
flat in float vLayer;
void main() {
#if TEXTURED
  vec4 t = texture(sampler, vec3(vTexel, vLayer));
#if TEXTURE_KEY
  if (t.a < 0.5) discard;
#endif
#else
  vec4 t = vec4(1.0);
#endif
  vec3 c = vColour.rgb;
#if COLOUR_OP == 1
  c = t.rgb * vColour.rgb;
#elif COLOUR_OP == 2
  c = t.rgb * (vec3(1.0) - vColour.rgb);
#elif COLOUR_OP == 3
  c = vColour.rgb * vColour.rgb;
#elif COLOUR_OP == 4
  c = t.rgb;
#elif COLOUR_OP == 5
  c = konst.rgb;
#endif
  float a = vColour.a;
#if ALPHA_OP == 1
  a = t.a * vColour.a;
#elif ALPHA_OP == 2
  a = t.a;
#elif ALPHA_OP == 3
  a = konst.a;
#elif ALPHA_OP == 4
  a = vColour.a * (1.0 - vColour.a);
#elif ALPHA_OP == 5
  a = 1.0;
#endif
#if ALPHA_TEST
  if (!(a > alphaRef)) discard;
#endif
  gl_FragColor = vec4(c, a);
}
)";

enum Attribute { ATTR_POSITION = 0, ATTR_COLOUR = 1, ATTR_TEXEL = 2, ATTR_DEPTH = 3, ATTR_LAYER = 4 };

// A vertex as drawn: the caller's, and the layer of its texture's array.
struct LayeredVertex {
  GlVertex v;
  float layer;
};

void Complain(const char* what) {
  std::fprintf(stderr, "OpenGL layer: %s\n", what);
}

GLuint Compile(GLenum kind, const char* prelude, const char* source) {
  GLuint s = layer.f.glCreateShader(kind);
  const char* parts[2] = {prelude, source};
  layer.f.glShaderSource(s, 2, parts, nullptr);
  layer.f.glCompileShader(s);
  GLint ok = 0;
  layer.f.glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {0};
    layer.f.glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    Complain(log);
    return 0;
  }
  return s;
}

bool MakeContext() {
  auto getPlatformDisplay =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  EGLint major = 0, minor = 0;
  // A display without any window system first, then the default one.
  if (getPlatformDisplay) {
    layer.display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (layer.display != EGL_NO_DISPLAY && !eglInitialize(layer.display, &major, &minor)) layer.display = EGL_NO_DISPLAY;
  }
  if (layer.display == EGL_NO_DISPLAY) {
    layer.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (layer.display == EGL_NO_DISPLAY || !eglInitialize(layer.display, &major, &minor)) {
      Complain("no EGL display");
      layer.display = EGL_NO_DISPLAY;
      return false;
    }
  }
  if (!eglBindAPI(EGL_OPENGL_API)) {
    Complain("EGL has no desktop OpenGL");
    return false;
  }
  const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                     EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint configs = 0;
  eglChooseConfig(layer.display, configAttributes, &config, 1, &configs);
  layer.context = eglCreateContext(layer.display, configs > 0 ? config : nullptr, EGL_NO_CONTEXT, nullptr);
  if (layer.context == EGL_NO_CONTEXT) {
    Complain("no OpenGL context");
    return false;
  }
  // Surfaceless where the display allows it, else a small pbuffer (the drawing goes to a
  // framebuffer object either way).
  if (!eglMakeCurrent(layer.display, EGL_NO_SURFACE, EGL_NO_SURFACE, layer.context)) {
    const EGLint pbufferAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    if (configs > 0) layer.surface = eglCreatePbufferSurface(layer.display, config, pbufferAttributes);
    if (layer.surface == EGL_NO_SURFACE ||
        !eglMakeCurrent(layer.display, layer.surface, layer.surface, layer.context)) {
      Complain("cannot make the OpenGL context current");
      return false;
    }
  }
  return true;
}

bool LoadFunctions() {
#define GL_LAYER_LOAD(type, name)                                                  \
  layer.f.name = reinterpret_cast<type>(eglGetProcAddress(#name));                 \
  if (!layer.f.name) {                                                             \
    Complain("missing " #name);                                                    \
    return false;                                                                  \
  }
  GL_LAYER_FUNCTIONS(GL_LAYER_LOAD)
#undef GL_LAYER_LOAD
  return true;
}

// The key of what a state's fragments do; out-of-range operations are the iterated ones, as the
// operations' default.
int32_t ProgramKeyOf(const GlDrawState& state) {
  const int32_t colourOp = state.colourOp >= 0 && state.colourOp < kColourOps ? state.colourOp : 0;
  const int32_t alphaOp = state.alphaOp >= 0 && state.alphaOp < kAlphaOps ? state.alphaOp : 0;
  const int32_t textured = state.texture != 0 ? 1 : 0;
  return (((textured * kColourOps + colourOp) * kAlphaOps + alphaOp) * 2 + (state.alphaTest ? 1 : 0)) * 2 +
         (state.textureKey ? 1 : 0);
}

// Makes the program of a key (once; a failure is said once per key and draws nothing).
Program* ProgramOf(int32_t key) {
  Program& program = layer.programs[key];
  if (program.tried) return program.name ? &program : nullptr;
  program.tried = true;
  const int32_t textureKey = key % 2, alphaTest = key / 2 % 2, alphaOp = key / 4 % kAlphaOps,
                colourOp = key / (4 * kAlphaOps) % kColourOps, textured = key / (4 * kAlphaOps * kColourOps);
  char prelude[192];
  std::snprintf(prelude, sizeof prelude,
                "#version 130\n#define TEXTURED %d\n#define COLOUR_OP %d\n#define ALPHA_OP %d\n"
                "#define ALPHA_TEST %d\n#define TEXTURE_KEY %d\n",
                textured, colourOp, alphaOp, alphaTest, textureKey);
  const GLuint fs = Compile(GL_FRAGMENT_SHADER, prelude, kFragmentShader);
  if (!fs) return nullptr;
  Functions& f = layer.f;
  GLuint p = f.glCreateProgram();
  f.glAttachShader(p, layer.vertexShader);
  f.glAttachShader(p, fs);
  f.glBindAttribLocation(p, ATTR_POSITION, "position");
  f.glBindAttribLocation(p, ATTR_COLOUR, "colour");
  f.glBindAttribLocation(p, ATTR_TEXEL, "texel");
  f.glBindAttribLocation(p, ATTR_DEPTH, "depth");
  f.glBindAttribLocation(p, ATTR_LAYER, "layer");
  f.glLinkProgram(p);
  GLint ok = 0;
  f.glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    Complain("shader program does not link");
    return nullptr;
  }
  program.name = p;
  program.uSize = f.glGetUniformLocation(p, "size");
  program.uConstant = f.glGetUniformLocation(p, "konst");
  program.uAlphaRef = f.glGetUniformLocation(p, "alphaRef");
  program.uSampler = f.glGetUniformLocation(p, "sampler");
  f.glUseProgram(p);
  f.glUniform1i(program.uSampler, 0);
  layer.applied.program = key;
  return &program;
}

// The vertex stage, and the program of the frame copy (which also shows that programs can be made).
bool MakeProgram() {
  layer.vertexShader = Compile(GL_VERTEX_SHADER, "", kVertexShader);
  if (!layer.vertexShader) return false;
  GlDrawState copy;
  copy.texture = 1;
  copy.colourOp = GL_COLOUR_TEXTURE;
  copy.alphaOp = GL_ALPHA_ONE;
  if (!ProgramOf(ProgramKeyOf(copy))) return false;
  for (GLuint a : {ATTR_POSITION, ATTR_COLOUR, ATTR_TEXEL, ATTR_DEPTH, ATTR_LAYER})
    layer.f.glEnableVertexAttribArray(a);
  return true;
}

void Teardown() {
  if (layer.display == EGL_NO_DISPLAY) return;
  eglMakeCurrent(layer.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (layer.context != EGL_NO_CONTEXT) eglDestroyContext(layer.display, layer.context);
  if (layer.surface != EGL_NO_SURFACE) eglDestroySurface(layer.display, layer.surface);
  eglTerminate(layer.display);
  eglReleaseThread();
  layer.display = EGL_NO_DISPLAY;
}

bool SizeTarget(int width, int height) {
  if (width == layer.width && height == layer.height && layer.framebuffer) return true;
  Functions& f = layer.f;
  if (!layer.framebuffer) {
    f.glGenFramebuffers(1, &layer.framebuffer);
    f.glGenRenderbuffers(1, &layer.colourBuffer);
    f.glGenRenderbuffers(1, &layer.depthBuffer);
  }
  f.glBindFramebuffer(GL_FRAMEBUFFER, layer.framebuffer);
  f.glBindRenderbuffer(GL_RENDERBUFFER, layer.colourBuffer);
  f.glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  f.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, layer.colourBuffer);
  f.glBindRenderbuffer(GL_RENDERBUFFER, layer.depthBuffer);
  f.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
  f.glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, layer.depthBuffer);
  if (f.glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    Complain("incomplete frame target");
    return false;
  }
  layer.width = width;
  layer.height = height;
  glViewport(0, 0, width, height);
  return true;
}

void PixelTransfer(GlPixelFormat format, GLenum* glFormat, GLenum* glType) {
  if (format == GL_PIXELS_555) {
    *glFormat = GL_BGRA;
    *glType = GL_UNSIGNED_SHORT_1_5_5_5_REV;
  } else {
    *glFormat = GL_RGB;
    *glType = GL_UNSIGNED_SHORT_5_6_5;
  }
}

GLenum Factor(int32_t f) {
  switch (f) {
    case GL_FACTOR_ZERO: return GL_ZERO;
    case GL_FACTOR_ONE: return GL_ONE;
    case GL_FACTOR_SRC_ALPHA: return GL_SRC_ALPHA;
    case GL_FACTOR_INV_SRC_ALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case GL_FACTOR_SRC_COLOUR: return GL_SRC_COLOR;
    default: return GL_ONE;
  }
}

// Signed area of a fan's first triangle with a non-zero area, in screen pixels (y down).
float FanArea(const GlVertex* v, int n) {
  for (int i = 1; i + 1 < n; ++i) {
    float a = (v[i].x - v[0].x) * (v[i + 1].y - v[0].y) - (v[i + 1].x - v[0].x) * (v[i].y - v[0].y);
    if (a != 0.0f) return a;
  }
  return 0.0f;
}

// ---- A frame's primitives, gathered on the caller's side ----

// One step of a frame: a clear, or a run of primitives of one state and kind. Triangles and lines
// of a run lie in one range of the vertex array; fans are a list of (first, count) in `fanFirst`
// and `fanCount`, drawn by one multi-draw.
struct Command {
  bool clear = false;
  uint32_t rgb = 0;
  GlPrimitive primitive = GL_PRIM_FAN;
  int32_t state = 0;
  GLint first = 0;
  GLsizei count = 0;
  size_t fans = 0, fanStart = 0;
};
// A state's `texture` is the number of its texture's array here (kNoArray: a texture that is not
// there, which samples as OpenGL's missing texture).
constexpr uint32_t kNoArray = 0xFFFFFFFFu;
struct Batch {
  std::vector<LayeredVertex> vertices;
  std::vector<GlDrawState> states;
  std::vector<Command> commands;
  std::vector<GLint> fanFirst;
  std::vector<GLsizei> fanCount;
  bool Empty() const { return commands.empty(); }
};

// ---- What the worker thread runs ----

void SetBlend(bool on) {
  if (layer.applied.known && layer.applied.blend == on) return;
  if (on)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  layer.applied.blend = on;
}
void SetDepthTest(bool on) {
  if (layer.applied.known && layer.applied.depthTest == on) return;
  if (on)
    glEnable(GL_DEPTH_TEST);
  else
    glDisable(GL_DEPTH_TEST);
  layer.applied.depthTest = on;
}
void BindTexture(GLuint t) {
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D_ARRAY, t);
  layer.applied.boundTexture = t;
}

// The OpenGL texture of an array's number.
GLuint ArrayName(uint32_t array) {
  return array >= 1 && array <= layer.arrays.size() ? layer.arrays[array - 1].name : 0;
}

// Sets what `state` needs and differs from what was set last; `texture` is the OpenGL texture
// that a textured state samples. False when the state's program cannot be made.
bool ApplyState(const GlDrawState& state, GLuint texture) {
  Functions& f = layer.f;
  AppliedState& a = layer.applied;
  const bool all = !a.known;
  const int32_t key = ProgramKeyOf(state);
  Program* program = ProgramOf(key);
  if (!program) return false;
  if (all || a.program != key) f.glUseProgram(program->name);
  a.program = key;
  if (all) program->known = false;
  const float width = static_cast<float>(layer.width), height = static_cast<float>(layer.height);
  if (!program->known || program->width != width || program->height != height) {
    f.glUniform2f(program->uSize, width, height);
    program->width = width;
    program->height = height;
  }
  if (!program->known || std::memcmp(program->constant, state.constant, sizeof program->constant) != 0) {
    f.glUniform4fv(program->uConstant, 1, state.constant);
    std::memcpy(program->constant, state.constant, sizeof program->constant);
  }
  if (!program->known || std::memcmp(&program->alphaReference, &state.alphaReference, sizeof(float)) != 0) {
    f.glUniform1f(program->uAlphaRef, state.alphaReference);
    program->alphaReference = state.alphaReference;
  }
  program->known = true;
  const bool textured = state.texture != 0;
  if (textured) {
    if (all || a.boundTexture != texture) BindTexture(texture);
    auto it = layer.textureParameters.find(texture);
    if (texture && (it == layer.textureParameters.end() || it->second.linear != state.linearFilter ||
                    it->second.wrap != state.wrap)) {
      const GLint filter = state.linearFilter ? GL_LINEAR : GL_NEAREST;
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, filter);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, filter);
      const GLint wrap = state.wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, wrap);
      glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, wrap);
      layer.textureParameters[texture] = TextureParameters{state.linearFilter, state.wrap};
    }
  }
  if (state.blend) {
    if (all || !a.blend) {
      glEnable(GL_BLEND);
      a.blend = true;
    }
    if (all || a.sourceFactor != state.sourceFactor || a.destFactor != state.destFactor) {
      glBlendFunc(Factor(state.sourceFactor), Factor(state.destFactor));
      a.sourceFactor = state.sourceFactor;
      a.destFactor = state.destFactor;
    }
  } else if (all || a.blend) {
    glDisable(GL_BLEND);
    a.blend = false;
  }
  if (all || a.depthTest != state.depthTest) {
    if (state.depthTest)
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    a.depthTest = state.depthTest;
  }
  a.known = true;
  return true;
}

// Points the attributes at vertices: client memory, or offsets into the bound buffer (nullptr).
void PointAttributes(const LayeredVertex* base) {
  Functions& f = layer.f;
  const GLsizei stride = sizeof(LayeredVertex);
  const char* b = reinterpret_cast<const char*>(base);
  f.glVertexAttribPointer(ATTR_POSITION, 2, GL_FLOAT, GL_FALSE, stride, b + offsetof(GlVertex, x));
  f.glVertexAttribPointer(ATTR_COLOUR, 4, GL_FLOAT, GL_FALSE, stride, b + offsetof(GlVertex, r));
  f.glVertexAttribPointer(ATTR_TEXEL, 2, GL_FLOAT, GL_FALSE, stride, b + offsetof(GlVertex, u));
  f.glVertexAttribPointer(ATTR_DEPTH, 1, GL_FLOAT, GL_FALSE, stride, b + offsetof(GlVertex, depth));
  f.glVertexAttribPointer(ATTR_LAYER, 1, GL_FLOAT, GL_FALSE, stride, b + offsetof(LayeredVertex, layer));
}

void MeasureWidening();
void MeasureNarrowing();

bool StartOnWorker() {
  if (layer.tried) return layer.started;
  layer.tried = true;
  if (!MakeContext() || !LoadFunctions() || !MakeProgram()) {
    Teardown();
    return false;
  }
  const char* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
  layer.renderer = name ? name : "";
  glDisable(GL_DITHER);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glDepthFunc(GL_LEQUAL);
  GLint maxLayers = 0;
  glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &maxLayers);
  if (maxLayers > 0) layer.maxLayers = std::min(maxLayers, 2048);
  layer.f.glGenBuffers(1, &layer.vertexBuffer);
  // The context stays until the process ends: ending it at exit would unload the driver while
  // the leak checker still walks its memory.
  layer.started = true;
  MeasureWidening();
  MeasureNarrowing();
  return true;
}

// The clear colour of a 16-bit pixel: each channel as the target holds it after an upload of a
// picture of that pixel, so a cleared frame and an uploaded one are the same.
void ClearToPixel(uint16_t pixel, GlPixelFormat format) {
  const Widening& w = layer.widening[format == GL_PIXELS_555 ? 1 : 0];
  const int r = format == GL_PIXELS_555 ? (pixel >> 10) & 31 : (pixel >> 11) & 31;
  const int g = format == GL_PIXELS_555 ? (pixel >> 5) & 31 : (pixel >> 5) & 63;
  glClearColor(w.channel[0][r] / 255.0f, w.channel[1][g] / 255.0f, w.channel[2][pixel & 31] / 255.0f, 1.0f);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DrawFrameTexture(int32_t width, int32_t height);

bool BeginOnWorker(int32_t width, int32_t height, const void* pixels, int32_t pitch, GlPixelFormat format, bool filled,
                   uint16_t fill) {
  if (!layer.started || width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
  if (pixels && pitch < width * 2) return false;
  if (!SizeTarget(width, height)) return false;
  layer.inFrame = true;
  layer.readAhead = false;
  SetDepthTest(false);
  SetBlend(false);
  glDepthMask(GL_TRUE);
  if (filled) {
    ClearToPixel(fill, format);
    return true;
  }
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!pixels) return true;
  // The picture as it is goes in as a texture drawn over the whole target.
  if (!layer.frameTexture) glGenTextures(1, &layer.frameTexture);
  BindTexture(layer.frameTexture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 2);
  GLenum glFormat, glType;
  PixelTransfer(format, &glFormat, &glType);
  layer.f.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGB, width, height, 1, 0, glFormat, glType, pixels);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  DrawFrameTexture(width, height);
  return true;
}

// Draws the frame texture over the whole target, texel for pixel.
void DrawFrameTexture(int32_t width, int32_t height) {
  GlDrawState copy;
  copy.colourOp = GL_COLOUR_TEXTURE;
  copy.alphaOp = GL_ALPHA_ONE;
  copy.texture = 1;
  copy.wrap = false;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const LayeredVertex quad[4] = {{{0, 0, 1, 1, 1, 1, 0, 0, 0}, 0},
                                 {{w, 0, 1, 1, 1, 1, 1, 0, 0}, 0},
                                 {{w, h, 1, 1, 1, 1, 1, 1, 0}, 0},
                                 {{0, h, 1, 1, 1, 1, 0, 1, 0}, 0}};
  if (!ApplyState(copy, layer.frameTexture)) return;
  layer.f.glBindBuffer(GL_ARRAY_BUFFER, 0);
  PointAttributes(quad);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  ++layer.drawCalls;
}

// Drivers widen a texel's 5- or 6-bit channel to the target's 8 bits each their own way (by
// rounding, or by repeating the top bits): a row of every channel value of each format is
// uploaded as a frame once, and what the target holds is the clear colour of that value.
void MeasureWidening() {
  for (int format = 0; format < 2; ++format) {
    Widening& w = layer.widening[format];
    const int greenValues = format == 0 ? 64 : 32;
    for (int c = 0; c < 64; ++c) {  // rounding, until measured
      w.channel[0][c] = w.channel[2][c] = static_cast<uint8_t>((std::min(c, 31) * 255 + 15) / 31);
      w.channel[1][c] =
          static_cast<uint8_t>((std::min(c, greenValues - 1) * 255 + (greenValues - 1) / 2) / (greenValues - 1));
    }
    uint16_t row[64];
    for (int i = 0; i < 64; ++i) {
      const int rb = i & 31, g = i & (greenValues - 1);
      row[i] = static_cast<uint16_t>(format == 0 ? rb << 11 | g << 5 | rb : rb << 10 | g << 5 | rb);
    }
    const GlPixelFormat pixels = format == 0 ? GL_PIXELS_565 : GL_PIXELS_555;
    if (!BeginOnWorker(64, 1, row, sizeof row, pixels, false, 0)) continue;
    uint8_t rgba[64 * 4];
    glReadPixels(0, 0, 64, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    layer.inFrame = false;
    if (glGetError() != GL_NO_ERROR) continue;
    for (int i = 0; i < 64; ++i) {
      if (i < 32) {
        w.channel[0][i] = rgba[4 * i];
        w.channel[2][i] = rgba[4 * i + 2];
      }
      if (i < greenValues) w.channel[1][i] = rgba[4 * i + 1];
    }
  }
}

// A row of every 8-bit value is drawn into the target and read back as it is and as 16-bit pixels
// of each format; what each value became is its narrowing. Left unmeasured where the target does
// not hold the row exactly or a read fails.
void MeasureNarrowing() {
  uint8_t row[256 * 4];
  for (int i = 0; i < 256; ++i) {
    row[4 * i] = row[4 * i + 1] = row[4 * i + 2] = static_cast<uint8_t>(i);
    row[4 * i + 3] = 255;
  }
  if (!BeginOnWorker(256, 1, nullptr, 0, GL_PIXELS_565, false, 0)) return;
  BindTexture(layer.frameTexture);
  layer.f.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, 256, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, row);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
  DrawFrameTexture(256, 1);
  layer.inFrame = false;
  uint8_t held[256 * 4];
  glReadPixels(0, 0, 256, 1, GL_RGBA, GL_UNSIGNED_BYTE, held);
  if (glGetError() != GL_NO_ERROR || std::memcmp(held, row, sizeof row) != 0) return;
  for (int format = 0; format < 2; ++format) {
    Narrowing& n = layer.narrowing[format];
    const bool five55 = format == 1;
    GLenum glFormat, glType;
    PixelTransfer(five55 ? GL_PIXELS_555 : GL_PIXELS_565, &glFormat, &glType);
    uint16_t pixels[256];
    glReadPixels(0, 0, 256, 1, glFormat, glType, pixels);
    if (glGetError() != GL_NO_ERROR) continue;
    bool truncates = true, rounds = true;
    for (int v = 0; v < 256; ++v) {
      const uint16_t p = pixels[v];
      n.channel[0][v] = static_cast<uint8_t>(five55 ? (p >> 10) & 31 : p >> 11);
      n.channel[1][v] = static_cast<uint8_t>(five55 ? (p >> 5) & 31 : (p >> 5) & 63);
      n.channel[2][v] = static_cast<uint8_t>(p & 31);
      for (int c = 0; c < 3; ++c) {
        const int top = c == 1 && !five55 ? 63 : 31;
        truncates = truncates && n.channel[c][v] == (top == 63 ? v >> 2 : v >> 3);
        rounds = rounds && n.channel[c][v] == (v * top + 127) / 255;
      }
    }
    n.rule = truncates ? NARROW_TRUNCATE : rounds ? NARROW_ROUND : NARROW_TABLE;
    n.measured = true;
  }
}

#if defined(__SSE2__)
// One channel of eight pixels (16-bit lanes of 0..255) narrowed to 0..top: `Rule`'s formula, where
// floor(x / 255) is ((x + 1) * 257) >> 16 for every x the rounding makes (x < 65535).
template <int32_t Rule, int Top>
__m128i NarrowLanes(__m128i c) {
  if constexpr (Rule == NARROW_TRUNCATE) return _mm_srli_epi16(c, Top == 63 ? 2 : 3);
  const __m128i x1 = _mm_add_epi16(_mm_mullo_epi16(c, _mm_set1_epi16(Top)), _mm_set1_epi16(127 + 1));
  return _mm_mulhi_epu16(x1, _mm_set1_epi16(257));
}
// The pixel's channel at `shift` of eight RGBA pixels (two lanes of four) as 16-bit lanes.
inline __m128i ChannelLanes(__m128i low, __m128i high, int shift) {
  const __m128i byte = _mm_set1_epi32(255);
  return _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(low, shift), byte),
                         _mm_and_si128(_mm_srli_epi32(high, shift), byte));
}
#endif

// Narrows rows of the target's RGBA bytes into 16-bit pixels as OpenGL's read would.
template <int32_t Rule, bool Five55>
void NarrowRows(const uint8_t* rgba, int32_t width, int32_t height, void* pixels, int32_t pitch, const Narrowing& n) {
  constexpr uint32_t greenTop = Five55 ? 31 : 63;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* in = rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    auto* out = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
    int32_t x = 0;
#if defined(__SSE2__)
    if constexpr (Rule != NARROW_TABLE) {
      for (; x + 8 <= width; x += 8, in += 32) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16));
        const __m128i r = NarrowLanes<Rule, 31>(ChannelLanes(low, high, 0));
        const __m128i g = NarrowLanes<Rule, greenTop>(ChannelLanes(low, high, 8));
        const __m128i b = NarrowLanes<Rule, 31>(ChannelLanes(low, high, 16));
        const __m128i packed =
            _mm_or_si128(_mm_or_si128(_mm_slli_epi16(r, Five55 ? 10 : 11), _mm_slli_epi16(g, 5)), b);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), packed);
      }
    }
#endif
    for (; x < width; ++x, in += 4) {
      uint32_t r, g, b;
      if constexpr (Rule == NARROW_TRUNCATE) {
        r = in[0] >> 3u;
        g = in[1] >> (Five55 ? 3u : 2u);
        b = in[2] >> 3u;
      } else if constexpr (Rule == NARROW_ROUND) {
        r = (in[0] * 31u + 127u) / 255u;
        g = (in[1] * greenTop + 127u) / 255u;
        b = (in[2] * 31u + 127u) / 255u;
      } else {
        r = n.channel[0][in[0]];
        g = n.channel[1][in[1]];
        b = n.channel[2][in[2]];
      }
      out[x] = static_cast<uint16_t>(Five55 ? r << 10 | g << 5 | b : r << 11 | g << 5 | b);
    }
  }
}

void ClearOnWorker(uint32_t rgb) {
  if (!layer.inFrame) return;
  glClearColor(((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1.0f);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Draws a batch: its vertices go to the buffer in one upload, then its steps in order. `alone`:
// the whole state is set again for every step (the plain way).
void RunBatch(const Batch& batch, bool alone) {
  if (!layer.inFrame || batch.Empty()) return;
  layer.readAhead = false;
  Functions& f = layer.f;
  f.glBindBuffer(GL_ARRAY_BUFFER, layer.vertexBuffer);
  f.glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.vertices.size() * sizeof(LayeredVertex)),
                 batch.vertices.data(), GL_STREAM_DRAW);
  PointAttributes(nullptr);
  for (const Command& c : batch.commands) {
    if (c.clear) {
      ClearOnWorker(c.rgb);
      continue;
    }
    if (alone) layer.applied.known = false;
    const GlDrawState& state = batch.states[static_cast<size_t>(c.state)];
    if (!ApplyState(state, ArrayName(state.texture))) continue;
    if (c.primitive == GL_PRIM_FAN) {
      if (c.fans == 1)
        glDrawArrays(GL_TRIANGLE_FAN, batch.fanFirst[c.fanStart], batch.fanCount[c.fanStart]);
      else
        f.glMultiDrawArrays(GL_TRIANGLE_FAN, &batch.fanFirst[c.fanStart], &batch.fanCount[c.fanStart],
                            static_cast<GLsizei>(c.fans));
    } else {
      glDrawArrays(c.primitive == GL_PRIM_TRIANGLES ? GL_TRIANGLES : GL_LINES, c.first, c.count);
    }
    ++layer.drawCalls;
  }
}

// The target's own bytes into readBack.
void ReadTarget() {
  layer.readBack.resize(static_cast<size_t>(layer.width) * static_cast<size_t>(layer.height) * 4);
  glReadPixels(0, 0, layer.width, layer.height, GL_RGBA, GL_UNSIGNED_BYTE, layer.readBack.data());
}

// Reads the target into `pixels`: its bytes narrowed here, or (`driverRead`, or unmeasured) read
// as 16-bit pixels by OpenGL.
void EndOnWorker(void* pixels, int32_t pitch, GlPixelFormat format, bool driverRead) {
  if (!layer.inFrame) return;
  layer.inFrame = false;
  const bool ahead = layer.readAhead;
  layer.readAhead = false;
  if (!pixels || pitch < layer.width * 2) return;
  const bool five55 = format == GL_PIXELS_555;
  const Narrowing& n = layer.narrowing[five55 ? 1 : 0];
  if (n.measured && !driverRead) {
    if (!ahead) ReadTarget();
    const uint8_t* rgba = layer.readBack.data();
    const int32_t w = layer.width, h = layer.height;
    if (n.rule == NARROW_TRUNCATE)
      five55 ? NarrowRows<NARROW_TRUNCATE, true>(rgba, w, h, pixels, pitch, n)
             : NarrowRows<NARROW_TRUNCATE, false>(rgba, w, h, pixels, pitch, n);
    else if (n.rule == NARROW_ROUND)
      five55 ? NarrowRows<NARROW_ROUND, true>(rgba, w, h, pixels, pitch, n)
             : NarrowRows<NARROW_ROUND, false>(rgba, w, h, pixels, pitch, n);
    else
      five55 ? NarrowRows<NARROW_TABLE, true>(rgba, w, h, pixels, pitch, n)
             : NarrowRows<NARROW_TABLE, false>(rgba, w, h, pixels, pitch, n);
    return;
  }
  GLenum glFormat, glType;
  PixelTransfer(format, &glFormat, &glType);
  glPixelStorei(GL_PACK_ROW_LENGTH, pitch / 2);
  glReadPixels(0, 0, layer.width, layer.height, glFormat, glType, pixels);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  if (format == GL_PIXELS_555) {
    // The read gives alpha in bit 15; the display's 5-5-5 pixels keep it clear.
    for (int y = 0; y < layer.height; ++y) {
      auto* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch);
      for (int x = 0; x < layer.width; ++x) row[x] &= 0x7FFF;
    }
  }
}

// Makes an array texture of `capacity` layers of width x height texels (no texels yet).
GLuint MakeArrayTexture(int32_t width, int32_t height, int32_t capacity) {
  GLuint t = 0;
  glGenTextures(1, &t);
  if (!t) return 0;
  BindTexture(t);
  layer.f.glTexImage3D(GL_TEXTURE_2D_ARRAY, 0, GL_RGBA8, width, height, capacity, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                       nullptr);
  glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAX_LEVEL, 0);
  layer.textureParameters.erase(t);
  return t;
}

// A free layer of an array of width x height texels: one given back, a new one, or one of a
// grown or a new array. False when OpenGL has no more.
bool TakeLayer(int32_t width, int32_t height, TexturePlace* place) {
  TextureArray* grow = nullptr;
  uint32_t growNumber = 0;
  for (size_t i = 0; i < layer.arrays.size(); ++i) {
    TextureArray& a = layer.arrays[i];
    if (a.width != width || a.height != height) continue;
    const uint32_t number = static_cast<uint32_t>(i + 1);
    if (!a.freeLayers.empty()) {
      *place = TexturePlace{number, a.freeLayers.back()};
      a.freeLayers.pop_back();
      return true;
    }
    if (a.used < a.capacity) {
      *place = TexturePlace{number, a.used++};
      return true;
    }
    if (a.capacity < layer.maxLayers) {
      grow = &a;
      growNumber = number;
    }
  }
  if (grow) {
    // Twice the layers, the old ones copied over; the array keeps its number.
    const int32_t capacity = std::min(grow->capacity * 2, layer.maxLayers);
    const GLuint bigger = MakeArrayTexture(width, height, capacity);
    if (!bigger) return false;
    layer.f.glCopyImageSubData(grow->name, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0, bigger, GL_TEXTURE_2D_ARRAY, 0, 0, 0, 0,
                               width, height, grow->used);
    GLuint old = grow->name;
    glDeleteTextures(1, &old);
    layer.textureParameters.erase(old);
    grow->name = bigger;
    grow->capacity = capacity;
    *place = TexturePlace{growNumber, grow->used++};
    return true;
  }
  TextureArray a;
  a.width = width;
  a.height = height;
  a.capacity = std::min(kFirstLayers, layer.maxLayers);
  a.name = MakeArrayTexture(width, height, a.capacity);
  if (!a.name) return false;
  a.used = 1;
  layer.arrays.push_back(std::move(a));
  *place = TexturePlace{static_cast<uint32_t>(layer.arrays.size()), 0};
  return true;
}

void GiveBackLayer(const TexturePlace& place) {
  if (place.array >= 1 && place.array <= layer.arrays.size())
    layer.arrays[place.array - 1].freeLayers.push_back(place.layer);
}

// Texels of the rectangle (x, y, width, height) of a texture's layer, rows `rowTexels` apart in
// `rgba` (nullptr: transparent black).
void SendTexels(const TexturePlace& place, int32_t x, int32_t y, int32_t width, int32_t height, int32_t rowTexels,
                const uint8_t* rgba) {
  std::vector<uint8_t> none;
  if (!rgba) {
    none.assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    rgba = none.data();
    rowTexels = width;
  }
  BindTexture(ArrayName(place.array));
  glPixelStorei(GL_UNPACK_ROW_LENGTH, rowTexels);
  layer.f.glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, x, y, place.layer, width, height, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

bool SizeAllowed(int32_t width, int32_t height) { return width > 0 && height > 0 && width <= 4096 && height <= 4096; }

uint32_t CreateTextureOnWorker(int32_t width, int32_t height, const uint8_t* rgba, TexturePlace* place) {
  if (!layer.started || !SizeAllowed(width, height)) return 0;
  if (!TakeLayer(width, height, place)) return 0;
  SendTexels(*place, 0, 0, width, height, width, rgba);
  if (++layer.lastHandle == 0) ++layer.lastHandle;
  layer.textures[layer.lastHandle] = *place;
  ++layer.liveTextures;
  return layer.lastHandle;
}

void UpdateTextureOnWorker(uint32_t texture, int32_t x, int32_t y, int32_t width, int32_t height, int32_t rowTexels,
                           const uint8_t* rgba) {
  auto it = layer.textures.find(texture);
  if (!layer.started || it == layer.textures.end() || !rgba || width <= 0 || height <= 0) return;
  SendTexels(it->second, x, y, width, height, rowTexels, rgba);
}

// A texture of a new size moves to a layer of that size. Its place, or none when it is not there.
TexturePlace ResizeTextureOnWorker(uint32_t texture, int32_t width, int32_t height, const uint8_t* rgba) {
  auto it = layer.textures.find(texture);
  if (!layer.started || it == layer.textures.end() || !rgba || !SizeAllowed(width, height)) return {};
  TexturePlace place;
  if (!TakeLayer(width, height, &place)) return it->second;
  GiveBackLayer(it->second);
  it->second = place;
  SendTexels(place, 0, 0, width, height, width, rgba);
  return place;
}

void DeleteTextureOnWorker(uint32_t texture) {
  auto it = layer.textures.find(texture);
  if (!layer.started || it == layer.textures.end()) return;
  GiveBackLayer(it->second);
  layer.textures.erase(it);
  --layer.liveTextures;
}

// ---- The worker: every OpenGL call runs on a thread of its own, so the context never meets
// another context of the program's main thread (a window's renderer, for one). Calls that answer
// wait for the worker; the rest is queued with copies of what it needs.
//
// A frame left open without a primitive gathered for kIdleBeforeDrawing is taken by the worker
// and drawn while the caller goes on, as a card draws what it was sent while the program does
// something else. A device whose frame ends only at its swap (the Glide window) would otherwise
// have its whole frame drawn in the swap whenever the program does not sleep before it: a frame
// over its time then leaves no sleep to the next one, whose swap draws it all again, and so on.
constexpr std::chrono::microseconds kIdleBeforeDrawing{200};
uint64_t PrimitivesGathered();
// The open frame's gathered primitives, drawn on the worker when nothing was posted before them.
// False when the worker has tasks to run first.
bool DrawIdleFrame();

struct Worker {
  std::mutex mutex;
  std::condition_variable wake, done;
  std::deque<std::function<void()>> queue;
  uint64_t queued = 0, finished = 0;
  bool running = false;
  bool openPrimitives = false;  // the caller gathered primitives into an open frame since the worker last looked

  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        while (queue.empty()) {
          if (!openPrimitives) {
            wake.wait(lock);
            continue;
          }
          const uint64_t seen = PrimitivesGathered();
          if (wake.wait_for(lock, kIdleBeforeDrawing, [&] { return !queue.empty(); })) break;
          if (PrimitivesGathered() != seen) continue;  // still drawing: the frame waits for its end or a pause
          openPrimitives = false;
          lock.unlock();
          const bool drawn = DrawIdleFrame();
          lock.lock();
          if (!drawn) openPrimitives = true;
        }
        task = std::move(queue.front());
        queue.pop_front();
      }
      task();
      {
        std::lock_guard<std::mutex> lock(mutex);
        ++finished;
      }
      done.notify_all();
    }
  }
  // Queues a task; its ticket is the number of tasks queued so far, itself included.
  uint64_t Post(std::function<void()> task) {
    if (!running) {
      running = true;
      std::thread([this] { Loop(); }).detach();
    }
    uint64_t ticket;
    {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(std::move(task));
      ticket = ++queued;
    }
    wake.notify_one();
    return ticket;
  }
  // Waits until the task of `ticket` and every one before it ran.
  void WaitFor(uint64_t ticket) {
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return finished >= ticket; });
  }
  void Run(std::function<void()> task) { WaitFor(Post(std::move(task))); }
};
Worker& TheWorker() {
  static Worker* worker = new Worker;  // lives as long as its thread
  return *worker;
}

// ---- The caller's side: the frame being gathered, the pictures known to be filled, the texels
// each texture was last given ----

struct FilledPicture {
  uintptr_t start = 0;
  int32_t width = 0, height = 0, pitch = 0;
  uint16_t pixel = 0;
};

struct TextureCopy {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> rgba;
  TexturePlace place;
};

// `batch`, `inFrame` and `alone` are the caller's; `mutex` guards them where they change, and
// wherever the worker reads them (when it takes an idle frame's batch).
struct Caller {
  std::mutex mutex;
  bool inFrame = false;
  // The worker's ticket of the last frame read back into memory that may not be there yet (0: none).
  std::atomic<uint64_t> pictureTicket{0};
  std::atomic<std::thread::id> thread{};  // the thread that began the last frame
  bool alone = false;
  std::shared_ptr<Batch> batch = std::make_shared<Batch>();
  std::atomic<uint64_t> gathered{0};  // primitives gathered so far (the worker sees a pause by it)
  std::vector<FilledPicture> filled;  // a few: the surfaces of one display
  std::unordered_map<uint32_t, TextureCopy> textures;
};
Caller caller;

// A batch of the sizes of the last one, so a frame's arrays grow once.
std::shared_ptr<Batch> FreshBatch(const Batch& like) {
  auto b = std::make_shared<Batch>();
  b->vertices.reserve(like.vertices.size());
  b->states.reserve(like.states.size());
  b->commands.reserve(like.commands.size());
  b->fanFirst.reserve(like.fanFirst.size());
  b->fanCount.reserve(like.fanCount.size());
  return b;
}

// Hands the gathered primitives to the worker (before anything that must come after them).
// `rasterise`: the driver is told to draw them now rather than when the frame is read.
void Flush(bool rasterise = false) {
  std::lock_guard<std::mutex> hold(caller.mutex);
  if (caller.batch->Empty()) return;
  std::shared_ptr<Batch> b = std::move(caller.batch);
  caller.batch = FreshBatch(*b);
  const bool alone = caller.alone;
  // Posted under the caller's lock: the worker never takes a later batch before this one.
  TheWorker().Post([b, alone, rasterise] {
    RunBatch(*b, alone);
    if (rasterise && layer.inFrame) glFlush();
  });
}

uint64_t PrimitivesGathered() { return caller.gathered.load(std::memory_order_relaxed); }

bool DrawIdleFrame() {
  std::shared_ptr<Batch> b;
  {
    std::lock_guard<std::mutex> hold(caller.mutex);
    if (!caller.inFrame || caller.alone || caller.batch->Empty()) return true;
    {
      // What was posted was gathered before this batch (or is the caller's to order): it runs first.
      std::lock_guard<std::mutex> queue(TheWorker().mutex);
      if (!TheWorker().queue.empty()) return false;
    }
    b = std::move(caller.batch);
    caller.batch = FreshBatch(*b);
  }
  RunBatch(*b, false);
  if (!layer.inFrame) return true;
  // The frame is likely to end as it is now (the caller stopped drawing): its target is read
  // while the caller goes on, so the end's wait is only for what comes after. Anything drawn
  // later reads it again.
  bool more;
  {
    std::lock_guard<std::mutex> hold(caller.mutex);
    more = !caller.batch->Empty();
  }
  if (more || !layer.narrowing[0].measured) {
    glFlush();
    return true;
  }
  ReadTarget();
  layer.readAhead = true;
  return true;
}

// The batch has its first step since it was handed over: the worker starts watching for a pause.
// Called with the caller's lock held.
void NoteOpenPrimitives() {
  if (caller.alone) return;
  Worker& w = TheWorker();
  {
    std::lock_guard<std::mutex> lock(w.mutex);
    w.openPrimitives = true;
  }
  w.wake.notify_one();
}

// The filled picture that holds the frame width x height at `pixels` with rows `pitch` apart.
const FilledPicture* FilledAt(const void* pixels, int32_t width, int32_t height, int32_t pitch) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(pixels);
  for (const FilledPicture& f : caller.filled) {
    if (f.pitch != pitch || at < f.start) continue;
    const uintptr_t offset = at - f.start;
    const uintptr_t row = offset / static_cast<uintptr_t>(pitch), column = offset % static_cast<uintptr_t>(pitch);
    if (column % 2 == 0 && column / 2 + static_cast<uintptr_t>(width) <= static_cast<uintptr_t>(f.width) &&
        row + static_cast<uintptr_t>(height) <= static_cast<uintptr_t>(f.height))
      return &f;
  }
  return nullptr;
}

void ForgetFilled(const void* pixels) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(pixels);
  auto& list = caller.filled;
  for (size_t i = 0; i < list.size();) {
    const FilledPicture& f = list[i];
    const uintptr_t end = f.start + static_cast<uintptr_t>(f.pitch) * static_cast<uintptr_t>(f.height);
    if (at >= f.start && at < end)
      list.erase(list.begin() + static_cast<ptrdiff_t>(i));
    else
      ++i;
  }
}

// Appends a primitive to the frame, merged into the last run when it has the same state and kind.
void Gather(const GlDrawState& state, GlPrimitive primitive, const GlVertex* vertices, int32_t count) {
  if (primitive == GL_PRIM_FAN && count < 3) return;
  if (primitive == GL_PRIM_FAN && state.cull != 0) {
    const float area = FanArea(vertices, count);
    if ((state.cull == 1 && area < 0.0f) || (state.cull == 2 && area > 0.0f)) return;
  }
  // Only whole triangles and whole lines: a run's next primitive starts where this one ends.
  if (primitive == GL_PRIM_TRIANGLES) count -= count % 3;
  if (primitive == GL_PRIM_LINES) count -= count % 2;
  if (count <= 0) return;
  // The texture as the worker knows it: its array (in the state, so pages of one array share a
  // run) and its layer (with each vertex).
  GlDrawState drawn = state;
  float layerOfTexture = 0;
  if (state.texture) {
    auto it = caller.textures.find(state.texture);
    drawn.texture = it != caller.textures.end() ? it->second.place.array : kNoArray;
    if (it != caller.textures.end()) layerOfTexture = static_cast<float>(it->second.place.layer);
  }
  std::lock_guard<std::mutex> hold(caller.mutex);
  Batch& b = *caller.batch;
  if (b.Empty()) NoteOpenPrimitives();
  caller.gathered.fetch_add(1, std::memory_order_relaxed);
  const GLint first = static_cast<GLint>(b.vertices.size());
  for (int32_t i = 0; i < count; ++i) b.vertices.push_back(LayeredVertex{vertices[i], layerOfTexture});
  if (!state.smooth) {
    for (size_t i = static_cast<size_t>(first) + 1; i < b.vertices.size(); ++i) {
      GlVertex& v = b.vertices[i].v;
      v.r = vertices[0].r;
      v.g = vertices[0].g;
      v.b = vertices[0].b;
      v.a = vertices[0].a;
    }
  }
  Command* last = b.commands.empty() ? nullptr : &b.commands.back();
  const bool merge = !caller.alone && last && !last->clear && last->primitive == primitive &&
                     b.states[static_cast<size_t>(last->state)] == drawn;
  if (!merge) {
    Command c;
    c.primitive = primitive;
    c.state = static_cast<int32_t>(b.states.size());
    b.states.push_back(drawn);
    c.first = first;
    c.fanStart = b.fanFirst.size();
    b.commands.push_back(c);
    last = &b.commands.back();
  }
  if (primitive == GL_PRIM_FAN) {
    b.fanFirst.push_back(first);
    b.fanCount.push_back(count);
    ++last->fans;
  } else {
    last->count += count;
  }
}

}  // namespace

extern "C" {

// The software renderer takes the memory of a frame's binned work anew for every frame and gives
// it back at the frame's end. The C library's default hands the top of the OpenGL thread's heap
// back to the system each time (above 128 KB free), so every frame faulted all those pages in
// again: at 1024 x 768 most of the OpenGL thread's time, and on two cores enough to push a frame
// that ends only at its swap (the Glide window) past its ticks. Free memory is kept instead.
constexpr int kKeptFreeBytes = 512 << 20;

bool GlStart(void) {
  if (layer.tried) return layer.started;
  mallopt(M_TRIM_THRESHOLD, kKeptFreeBytes);
  bool ok = false;
  TheWorker().Run([&] { ok = StartOnWorker(); });
  // The program does not end while a frame is still coming into memory it may free at its exit.
  if (ok) std::atexit([] { GlFinishPictures(); });
  return ok;
}

bool GlStarted(void) { return layer.started; }

const char* GlRendererName(void) { return layer.renderer.c_str(); }

bool GlBeginFrame(int32_t width, int32_t height, const void* pixels, int32_t pitch, GlPixelFormat format) {
  if (!layer.started) return false;
  // What an unended frame gathered is drawn into it before the new frame clears the target.
  Flush();
  const FilledPicture* f = pixels && !caller.alone ? FilledAt(pixels, width, height, pitch) : nullptr;
  const bool filled = f != nullptr;
  const uint16_t fill = f ? f->pixel : 0;
  bool ok = false;
  TheWorker().Run([&] { ok = BeginOnWorker(width, height, pixels, pitch, format, filled, fill); });
  std::lock_guard<std::mutex> hold(caller.mutex);
  caller.inFrame = ok;
  caller.thread = std::this_thread::get_id();
  return ok;
}

void GlDrawOpenFrame(void) {
  if (caller.thread.load() != std::this_thread::get_id() || !layer.started || !caller.inFrame) return;
  Flush(true);
}

void GlClear(uint32_t rgb) {
  if (!layer.started || !caller.inFrame) return;
  Command c;
  c.clear = true;
  c.rgb = rgb;
  {
    std::lock_guard<std::mutex> hold(caller.mutex);
    if (caller.batch->Empty()) NoteOpenPrimitives();
    caller.batch->commands.push_back(c);
  }
  if (caller.alone) Flush();
}

void GlDraw(const GlDrawState* state, GlPrimitive primitive, const GlVertex* vertices, int32_t count) {
  if (!layer.started || !caller.inFrame || !state || !vertices || count <= 0 || count > 4096) return;
  Gather(*state, primitive, vertices, count);
  if (caller.alone) Flush();
}

void GlEndFrame(void* pixels, int32_t pitch, GlPixelFormat format) {
  if (!layer.started) return;
  std::unique_lock<std::mutex> hold(caller.mutex);
  std::shared_ptr<Batch> b = std::move(caller.batch);
  caller.batch = FreshBatch(*b);
  const bool alone = caller.alone;
  const uint64_t ticket = TheWorker().Post([b, pixels, pitch, format, alone] {
    RunBatch(*b, alone);
    EndOnWorker(pixels, pitch, format, alone);
  });
  caller.inFrame = false;
  hold.unlock();
  if (pixels) caller.pictureTicket = ticket;
  if (pixels) ForgetFilled(pixels);
}

void GlFinishPictures(void) {
  const uint64_t ticket = caller.pictureTicket.load();
  if (ticket == 0) return;
  TheWorker().WaitFor(ticket);
  uint64_t expected = ticket;
  caller.pictureTicket.compare_exchange_strong(expected, 0);
}

void GlNotePictureFilled(const void* pixels, int32_t width, int32_t height, int32_t pitch, uint16_t pixel) {
  if (!pixels) return;
  ForgetFilled(pixels);
  if (width <= 0 || height <= 0 || pitch < width * 2) return;
  auto& list = caller.filled;
  if (list.size() >= 8) list.erase(list.begin());
  list.push_back(FilledPicture{reinterpret_cast<uintptr_t>(pixels), width, height, pitch, pixel});
}

void GlNotePictureWritten(const void* pixels) {
  if (pixels && !caller.filled.empty()) ForgetFilled(pixels);
}

void GlDrawEachAlone(bool alone) {
  Flush();
  std::lock_guard<std::mutex> hold(caller.mutex);
  caller.alone = alone;
}

uint32_t GlCreateTexture(int32_t width, int32_t height, const uint8_t* rgba) {
  if (!layer.started) return 0;
  Flush();
  uint32_t t = 0;
  TexturePlace place;
  TheWorker().Run([&] { t = CreateTextureOnWorker(width, height, rgba, &place); });
  if (t) {
    TextureCopy& copy = caller.textures[t];
    copy.place = place;
    copy.width = width;
    copy.height = height;
    if (rgba)
      copy.rgba.assign(rgba, rgba + static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    else
      copy.rgba.clear();
  }
  return t;
}

void GlUpdateTexture(uint32_t texture, int32_t width, int32_t height, const uint8_t* rgba) {
  if (!layer.started || !texture || !rgba || width <= 0 || height <= 0 || width > 4096 || height > 4096) return;
  auto it = caller.textures.find(texture);
  const size_t row = static_cast<size_t>(width) * 4;
  if (it == caller.textures.end() || it->second.width != width || it->second.height != height ||
      it->second.rgba.empty()) {
    // A new size (or texels never known): the whole texture again.
    Flush();
    TexturePlace place;
    TheWorker().Run([&] { place = ResizeTextureOnWorker(texture, width, height, rgba); });
    if (it != caller.textures.end()) {
      it->second.place = place;
      it->second.width = width;
      it->second.height = height;
      it->second.rgba.assign(rgba, rgba + row * static_cast<size_t>(height));
    }
    return;
  }
  // Only the rectangle of texels that changed goes to the texture.
  TextureCopy& copy = it->second;
  int32_t top = height, bottom = -1, left = width, right = -1;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* now = rgba + static_cast<size_t>(y) * row;
    const uint8_t* was = copy.rgba.data() + static_cast<size_t>(y) * row;
    if (std::memcmp(now, was, row) == 0) continue;
    top = std::min(top, y);
    bottom = y;
    int32_t x0 = 0, x1 = width - 1;
    while (std::memcmp(now + 4 * x0, was + 4 * x0, 4) == 0) ++x0;
    while (std::memcmp(now + 4 * x1, was + 4 * x1, 4) == 0) --x1;
    left = std::min(left, x0);
    right = std::max(right, x1);
  }
  if (bottom < 0) return;
  const int32_t w = right - left + 1, h = bottom - top + 1;
  auto area = std::make_shared<std::vector<uint8_t>>(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
  for (int32_t y = 0; y < h; ++y) {
    const size_t from = static_cast<size_t>(top + y) * row + static_cast<size_t>(left) * 4;
    std::memcpy(area->data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4, rgba + from,
                static_cast<size_t>(w) * 4);
    std::memcpy(copy.rgba.data() + from, rgba + from, static_cast<size_t>(w) * 4);
  }
  Flush();
  TheWorker().Post(
      [texture, left, top, w, h, area] { UpdateTextureOnWorker(texture, left, top, w, h, w, area->data()); });
}

void GlDeleteTexture(uint32_t texture) {
  if (!layer.started) return;
  Flush();
  caller.textures.erase(texture);
  TheWorker().Post([texture] { DeleteTextureOnWorker(texture); });
}

int32_t GlLiveTextures(void) { return layer.liveTextures; }

int64_t GlDrawCalls(void) {
  // Counted as the worker draws: what was handed to it so far is drawn first.
  if (layer.started) TheWorker().Run([] {});
  return layer.drawCalls;
}

void GlSetScreenHook(GlScreenHook hook) { layer.screenHook = hook; }

void GlShowOnScreen(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitch, GlPixelFormat format) {
  if (layer.screenHook && pixels && width > 0 && height > 0 && pitch >= width * 2)
    layer.screenHook(pixels, width, height, pitch, format);
}

}  // extern "C"
