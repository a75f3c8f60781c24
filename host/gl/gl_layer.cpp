#include "host/gl/gl_layer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Entry points above OpenGL 1.1 come through EGL, so nothing depends on what libGL exports.
#define GL_LAYER_FUNCTIONS(X)                                            \
  X(PFNGLCREATESHADERPROC, glCreateShader)                               \
  X(PFNGLSHADERSOURCEPROC, glShaderSource)                               \
  X(PFNGLCOMPILESHADERPROC, glCompileShader)                             \
  X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                 \
  X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                       \
  X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                             \
  X(PFNGLATTACHSHADERPROC, glAttachShader)                               \
  X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation)                   \
  X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                 \
  X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                               \
  X(PFNGLUSEPROGRAMPROC, glUseProgram)                                   \
  X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                   \
  X(PFNGLUNIFORM1IPROC, glUniform1i)                                     \
  X(PFNGLUNIFORM1FPROC, glUniform1f)                                     \
  X(PFNGLUNIFORM2FPROC, glUniform2f)                                     \
  X(PFNGLUNIFORM4FVPROC, glUniform4fv)                                   \
  X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                 \
  X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)         \
  X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                         \
  X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                         \
  X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)         \
  X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)           \
  X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                       \
  X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                       \
  X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                 \
  X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)

struct Functions {
#define GL_LAYER_FIELD(type, name) type name = nullptr;
  GL_LAYER_FUNCTIONS(GL_LAYER_FIELD)
#undef GL_LAYER_FIELD
};

struct Layer {
  bool tried = false;
  bool started = false;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  EGLSurface surface = EGL_NO_SURFACE;
  std::string renderer;
  Functions f;
  GLuint program = 0;
  GLint uSize = -1, uTextured = -1, uColourOp = -1, uAlphaOp = -1, uConstant = -1, uAlphaTest = -1,
        uAlphaRef = -1, uKey = -1, uSampler = -1;
  GLuint framebuffer = 0, colourBuffer = 0, depthBuffer = 0;
  int width = 0, height = 0;
  GLuint frameTexture = 0;
  bool inFrame = false;
  std::atomic<int> liveTextures{0};
  std::atomic<int64_t> drawCalls{0};
  GlScreenHook screenHook = nullptr;
};
Layer layer;

const char* kVertexShader = R"(#version 120
uniform vec2 size;
attribute vec2 position;
attribute vec4 colour;
attribute vec2 texel;
attribute float depth;
varying vec4 vColour;
varying vec2 vTexel;
void main() {
  vColour = colour;
  vTexel = texel;
  gl_Position = vec4(position.x / size.x * 2.0 - 1.0, position.y / size.y * 2.0 - 1.0, 1.0 - 2.0 * depth, 1.0);
}
)";

const char* kFragmentShader = R"(#version 120
uniform sampler2D sampler;
uniform int textured;
uniform int colourOp;
uniform int alphaOp;
uniform vec4 konst;
uniform int alphaTest;
uniform float alphaRef;
uniform int textureKey;
varying vec4 vColour;
varying vec2 vTexel;
void main() {
  vec4 t = textured != 0 ? texture2D(sampler, vTexel) : vec4(1.0);
  if (textured != 0 && textureKey != 0 && t.a < 0.5) discard;
  vec3 c = vColour.rgb;
  if (colourOp == 1) c = t.rgb * vColour.rgb;
  else if (colourOp == 2) c = t.rgb * (vec3(1.0) - vColour.rgb);
  else if (colourOp == 3) c = vColour.rgb * vColour.rgb;
  else if (colourOp == 4) c = t.rgb;
  else if (colourOp == 5) c = konst.rgb;
  float a = vColour.a;
  if (alphaOp == 1) a = t.a * vColour.a;
  else if (alphaOp == 2) a = t.a;
  else if (alphaOp == 3) a = konst.a;
  else if (alphaOp == 4) a = vColour.a * (1.0 - vColour.a);
  else if (alphaOp == 5) a = 1.0;
  if (alphaTest != 0 && !(a > alphaRef)) discard;
  gl_FragColor = vec4(c, a);
}
)";

enum Attribute { ATTR_POSITION = 0, ATTR_COLOUR = 1, ATTR_TEXEL = 2, ATTR_DEPTH = 3 };

void Complain(const char* what) {
  std::fprintf(stderr, "OpenGL layer: %s\n", what);
}

GLuint Compile(GLenum kind, const char* source) {
  GLuint s = layer.f.glCreateShader(kind);
  layer.f.glShaderSource(s, 1, &source, nullptr);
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

bool MakeProgram() {
  GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader), fs = Compile(GL_FRAGMENT_SHADER, kFragmentShader);
  if (!vs || !fs) return false;
  GLuint p = layer.f.glCreateProgram();
  layer.f.glAttachShader(p, vs);
  layer.f.glAttachShader(p, fs);
  layer.f.glBindAttribLocation(p, ATTR_POSITION, "position");
  layer.f.glBindAttribLocation(p, ATTR_COLOUR, "colour");
  layer.f.glBindAttribLocation(p, ATTR_TEXEL, "texel");
  layer.f.glBindAttribLocation(p, ATTR_DEPTH, "depth");
  layer.f.glLinkProgram(p);
  GLint ok = 0;
  layer.f.glGetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    Complain("shader program does not link");
    return false;
  }
  layer.program = p;
  layer.f.glUseProgram(p);
  layer.uSize = layer.f.glGetUniformLocation(p, "size");
  layer.uTextured = layer.f.glGetUniformLocation(p, "textured");
  layer.uColourOp = layer.f.glGetUniformLocation(p, "colourOp");
  layer.uAlphaOp = layer.f.glGetUniformLocation(p, "alphaOp");
  layer.uConstant = layer.f.glGetUniformLocation(p, "konst");
  layer.uAlphaTest = layer.f.glGetUniformLocation(p, "alphaTest");
  layer.uAlphaRef = layer.f.glGetUniformLocation(p, "alphaRef");
  layer.uKey = layer.f.glGetUniformLocation(p, "textureKey");
  layer.uSampler = layer.f.glGetUniformLocation(p, "sampler");
  layer.f.glUniform1i(layer.uSampler, 0);
  for (GLuint a : {ATTR_POSITION, ATTR_COLOUR, ATTR_TEXEL, ATTR_DEPTH}) layer.f.glEnableVertexAttribArray(a);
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
  layer.f.glUniform2f(layer.uSize, static_cast<float>(width), static_cast<float>(height));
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

// ---- What the worker thread runs ----

void DrawOnWorker(const GlDrawState& state, GlPrimitive primitive, const GlVertex* vertices, int32_t count);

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
  // The context stays until the process ends: ending it at exit would unload the driver while
  // the leak checker still walks its memory.
  layer.started = true;
  return true;
}

bool BeginOnWorker(int32_t width, int32_t height, const void* pixels, int32_t pitch, GlPixelFormat format) {
  if (!layer.started || width <= 0 || height <= 0 || width > 4096 || height > 4096) return false;
  if (pixels && pitch < width * 2) return false;
  if (!SizeTarget(width, height)) return false;
  layer.inFrame = true;
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  glClearColor(0, 0, 0, 1);
  glClearDepth(1.0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (!pixels) return true;
  // The picture as it is goes in as a texture drawn over the whole target.
  if (!layer.frameTexture) glGenTextures(1, &layer.frameTexture);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, layer.frameTexture);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitch / 2);
  GLenum glFormat, glType;
  PixelTransfer(format, &glFormat, &glType);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, glFormat, glType, pixels);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  GlDrawState copy;
  copy.colourOp = GL_COLOUR_TEXTURE;
  copy.alphaOp = GL_ALPHA_ONE;
  copy.texture = layer.frameTexture;
  copy.wrap = false;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  const GlVertex quad[4] = {{0, 0, 1, 1, 1, 1, 0, 0, 0}, {w, 0, 1, 1, 1, 1, 1, 0, 0},
                            {w, h, 1, 1, 1, 1, 1, 1, 0}, {0, h, 1, 1, 1, 1, 0, 1, 0}};
  DrawOnWorker(copy, GL_PRIM_FAN, quad, 4);
  return true;
}

void ClearOnWorker(uint32_t rgb) {
  if (!layer.inFrame) return;
  glClearColor(((rgb >> 16) & 255) / 255.0f, ((rgb >> 8) & 255) / 255.0f, (rgb & 255) / 255.0f, 1.0f);
  glClearDepth(1.0);
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DrawOnWorker(const GlDrawState& stateRef, GlPrimitive primitive, const GlVertex* vertices, int32_t count) {
  const GlDrawState* state = &stateRef;
  if (!layer.inFrame || !vertices || count <= 0 || count > 4096) return;
  if (primitive == GL_PRIM_FAN && count < 3) return;
  if (primitive == GL_PRIM_FAN && state->cull != 0) {
    const float area = FanArea(vertices, count);
    if ((state->cull == 1 && area < 0.0f) || (state->cull == 2 && area > 0.0f)) return;
  }
  std::vector<GlVertex> flat;
  const GlVertex* v = vertices;
  if (!state->smooth) {
    flat.assign(vertices, vertices + count);
    for (GlVertex& f : flat) {
      f.r = vertices[0].r;
      f.g = vertices[0].g;
      f.b = vertices[0].b;
      f.a = vertices[0].a;
    }
    v = flat.data();
  }
  Functions& f = layer.f;
  const bool textured = state->texture != 0;
  f.glUniform1i(layer.uTextured, textured ? 1 : 0);
  f.glUniform1i(layer.uColourOp, state->colourOp);
  f.glUniform1i(layer.uAlphaOp, state->alphaOp);
  f.glUniform4fv(layer.uConstant, 1, state->constant);
  f.glUniform1i(layer.uAlphaTest, state->alphaTest ? 1 : 0);
  f.glUniform1f(layer.uAlphaRef, state->alphaReference);
  f.glUniform1i(layer.uKey, state->textureKey ? 1 : 0);
  if (textured) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, state->texture);
    const GLint filter = state->linearFilter ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    const GLint wrap = state->wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  }
  if (state->blend) {
    glEnable(GL_BLEND);
    glBlendFunc(Factor(state->sourceFactor), Factor(state->destFactor));
  } else {
    glDisable(GL_BLEND);
  }
  if (state->depthTest) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
  } else {
    glDisable(GL_DEPTH_TEST);
  }
  const GLsizei stride = sizeof(GlVertex);
  f.glVertexAttribPointer(ATTR_POSITION, 2, GL_FLOAT, GL_FALSE, stride, &v[0].x);
  f.glVertexAttribPointer(ATTR_COLOUR, 4, GL_FLOAT, GL_FALSE, stride, &v[0].r);
  f.glVertexAttribPointer(ATTR_TEXEL, 2, GL_FLOAT, GL_FALSE, stride, &v[0].u);
  f.glVertexAttribPointer(ATTR_DEPTH, 1, GL_FLOAT, GL_FALSE, stride, &v[0].depth);
  const GLenum mode = primitive == GL_PRIM_FAN ? GL_TRIANGLE_FAN : primitive == GL_PRIM_TRIANGLES ? GL_TRIANGLES : GL_LINES;
  glDrawArrays(mode, 0, count);
  ++layer.drawCalls;
}

void EndOnWorker(void* pixels, int32_t pitch, GlPixelFormat format) {
  if (!layer.inFrame) return;
  layer.inFrame = false;
  if (!pixels || pitch < layer.width * 2) return;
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

uint32_t CreateTextureOnWorker(int32_t width, int32_t height, const uint8_t* rgba) {
  if (!layer.started || width <= 0 || height <= 0 || width > 4096 || height > 4096) return 0;
  GLuint t = 0;
  glGenTextures(1, &t);
  if (!t) return 0;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, t);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  ++layer.liveTextures;
  return t;
}

void UpdateTextureOnWorker(uint32_t texture, int32_t width, int32_t height, const uint8_t* rgba) {
  if (!layer.started || !texture || !rgba || width <= 0 || height <= 0 || width > 4096 || height > 4096) return;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
}

void DeleteTextureOnWorker(uint32_t texture) {
  if (!layer.started || !texture) return;
  GLuint t = texture;
  glDeleteTextures(1, &t);
  --layer.liveTextures;
}

// ---- The worker: every OpenGL call runs on a thread of its own, so the context never meets
// another context of the program's main thread (a window's renderer, for one). Calls that answer
// wait for the worker; drawing is queued with copies of what it draws.
struct Worker {
  std::mutex mutex;
  std::condition_variable wake, done;
  std::deque<std::function<void()>> queue;
  uint64_t queued = 0, finished = 0;
  bool running = false;

  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return !queue.empty(); });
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
  void Post(std::function<void()> task) {
    if (!running) {
      running = true;
      std::thread([this] { Loop(); }).detach();
    }
    {
      std::lock_guard<std::mutex> lock(mutex);
      queue.push_back(std::move(task));
      ++queued;
    }
    wake.notify_one();
  }
  void Run(std::function<void()> task) {
    Post(std::move(task));
    std::unique_lock<std::mutex> lock(mutex);
    const uint64_t mine = queued;
    done.wait(lock, [&] { return finished >= mine; });
  }
};
Worker& TheWorker() {
  static Worker* worker = new Worker;  // lives as long as its thread
  return *worker;
}

}  // namespace

extern "C" {

bool GlStart(void) {
  if (layer.tried) return layer.started;
  bool ok = false;
  TheWorker().Run([&] { ok = StartOnWorker(); });
  return ok;
}

bool GlStarted(void) { return layer.started; }

const char* GlRendererName(void) { return layer.renderer.c_str(); }

bool GlBeginFrame(int32_t width, int32_t height, const void* pixels, int32_t pitch, GlPixelFormat format) {
  if (!layer.started) return false;
  bool ok = false;
  TheWorker().Run([&] { ok = BeginOnWorker(width, height, pixels, pitch, format); });
  return ok;
}

void GlClear(uint32_t rgb) {
  if (layer.started) TheWorker().Post([rgb] { ClearOnWorker(rgb); });
}

void GlDraw(const GlDrawState* state, GlPrimitive primitive, const GlVertex* vertices, int32_t count) {
  if (!layer.started || !state || !vertices || count <= 0 || count > 4096) return;
  std::vector<GlVertex> copy(vertices, vertices + count);
  const GlDrawState s = *state;
  TheWorker().Post([s, primitive, v = std::move(copy)] { DrawOnWorker(s, primitive, v.data(), static_cast<int32_t>(v.size())); });
}

void GlEndFrame(void* pixels, int32_t pitch, GlPixelFormat format) {
  if (layer.started) TheWorker().Run([&] { EndOnWorker(pixels, pitch, format); });
}

uint32_t GlCreateTexture(int32_t width, int32_t height, const uint8_t* rgba) {
  if (!layer.started) return 0;
  uint32_t t = 0;
  TheWorker().Run([&] { t = CreateTextureOnWorker(width, height, rgba); });
  return t;
}

void GlUpdateTexture(uint32_t texture, int32_t width, int32_t height, const uint8_t* rgba) {
  if (layer.started) TheWorker().Run([&] { UpdateTextureOnWorker(texture, width, height, rgba); });
}

void GlDeleteTexture(uint32_t texture) {
  if (layer.started) TheWorker().Post([texture] { DeleteTextureOnWorker(texture); });
}

int32_t GlLiveTextures(void) { return layer.liveTextures; }

int64_t GlDrawCalls(void) { return layer.drawCalls; }

void GlSetScreenHook(GlScreenHook hook) { layer.screenHook = hook; }

void GlShowOnScreen(const uint16_t* pixels, int32_t width, int32_t height, int32_t pitch, GlPixelFormat format) {
  if (layer.screenHook && pixels && width > 0 && height > 0 && pitch >= width * 2)
    layer.screenHook(pixels, width, height, pitch, format);
}

}  // extern "C"
