/*
 * Unpacks compressed pictures and puts pictures on the screen through whichever renderer is
 * active. The decoder only fills the caller's buffer, while the drawing routines start from pixels
 * already decoded or uploaded. Blitting and presenting are separate steps: a blit for the PVR or
 * D3D renderer raises drawPending, and a later present call consumes it, so the blit has to come
 * first.
 */
#include "game/frontend/picture.h"

#include <cstring>

#include "platform/display.h"
#include "port/renderer.h"

namespace {
uint16_t WordAt(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
}  // namespace

int32_t DecompressPicture(const uint8_t* in, size_t inSize, uint8_t* out, size_t capacity) {
  size_t i = 0, o = 0;
  auto putWord = [&](uint16_t v) {
    out[o++] = static_cast<uint8_t>(v);
    out[o++] = static_cast<uint8_t>(v >> 8);
  };
  for (;;) {
    if (i >= inSize) return -1;
    uint8_t c = in[i++];
    if (c == 0) return static_cast<int32_t>(o);
    // Every command checks its whole output against room before writing, so o never passes
    // capacity and this subtraction cannot wrap.
    size_t room = capacity - o;
    if (c <= 0x3F) {
      if (inSize - i < c || room < c) return -1;
      std::memcpy(out + o, in + i, c);
      i += c;
      o += c;
    } else if (c <= 0x4F) {
      size_t n = (c & 15u) + 3;
      if (o < 2 || room < n) return -1;
      // Continues the ramp set by the last two bytes: after 10, 12 the code 0x40 gives n = 3 and
      // writes 14, 16, 18. Sums wrap at 8 bits.
      uint8_t v = out[o - 1];
      uint8_t d = static_cast<uint8_t>(v - out[o - 2]);
      for (size_t k = 0; k < n; ++k) out[o++] = v = static_cast<uint8_t>(v + d);
    } else if (c <= 0x5F) {
      size_t n = (c & 15u) + 2;
      if (o < 4 || room < 2 * n) return -1;
      // The same ramp over little-endian 16-bit words; casting back to int16_t at each step makes
      // the value wrap like a word.
      int32_t v = static_cast<int16_t>(WordAt(out + o - 2));
      int32_t d = v - static_cast<int16_t>(WordAt(out + o - 4));
      for (size_t k = 0; k < n; ++k) {
        v = static_cast<int16_t>(v + d);
        putWord(static_cast<uint16_t>(v));
      }
    } else if (c <= 0x6F) {
      size_t n = (c & 15u) + 3;
      if (o < 1 || room < n) return -1;
      std::memset(out + o, out[o - 1], n);
      o += n;
    } else if (c <= 0x7F) {
      size_t n = (c & 15u) + 2;
      if (o < 2 || room < 2 * n) return -1;
      uint16_t v = WordAt(out + o - 2);
      for (size_t k = 0; k < n; ++k) putWord(v);
    } else {
      // Longer codes reach further back: 0x80-0xBF copy 3 bytes from a distance of 3 to 66,
      // 0xC0-0xDF copy 4 to 11 bytes from up to 1026, and 0xE0-0xFF copy 5 to 260 bytes from up to
      // 8194.
      size_t length, distance;
      if (c <= 0xBF) {
        length = 3;
        distance = (c & 0x3Fu) + 3;
      } else if (c <= 0xDF) {
        if (inSize - i < 1) return -1;
        length = ((c >> 2) & 7u) + 4;
        distance = (c & 3u) * 256 + in[i++] + 3;
      } else {
        if (inSize - i < 2) return -1;
        distance = (c & 0x1Fu) * 256 + in[i] + 3;
        length = in[i + 1] + 5u;
        i += 2;
      }
      if (distance > o || room < length) return -1;
      // One byte at a time, so a copy that overlaps its own output repeats a pattern.
      for (size_t k = 0; k < length; ++k, ++o) out[o] = out[o - distance];
    }
  }
}

int32_t ShowStillPicture(const ConsoleRect* rect, const uint16_t* picture) {
  ConvertPicture15ToWorkSpace(picture);
  lastUploadRect[0] = rect->x;
  lastUploadRect[1] = rect->y;
  lastUploadRect[2] = rect->w;
  lastUploadRect[3] = rect->h;
  BlitWorkSpaceScaled(*rect);
  if (activeRenderer == RENDERER_PVR && frontEndMode == 0) ExPresent();
  return 0;
}

void BlitUploadedImage() {
  if (!imageBlitPending) return;
  ConsoleRect source{lastUploadRect[0], lastUploadRect[1], lastUploadRect[2], lastUploadRect[3]};
  ConsoleRect display{displayArea[0], displayArea[1], displayArea[2], displayArea[3]};
  switch (activeRenderer) {
    case RENDERER_3DFX:
      BlitFrontEndSurface3dfx(source, display);
      break;
    case RENDERER_PVR:
      BlitFrontEndSurfacePvr(source, display);
      drawPending = 1;
      break;
    case RENDERER_D3D:
      BlitFrontEndSurfaceD3D(source, display);
      drawPending = 1;
      break;
    default:
      BlitFrontEndSurfaceSoft(source, display);
      break;
  }
  // Cleared here so that one upload is blitted once, however often this is called.
  imageBlitPending = 0;
}

void PresentIfPending() {
  if (frontEndMode == 0 && drawPending) {
    PresentFrame();
    drawPending = 0;
  }
}

void PresentPictureIfPending() {
  if (frontEndMode != 0) return;
  // LoadTextures is optional: a renderer that leaves it null goes straight on to the present.
  if (rendererEntryPoints.LoadTextures) rendererEntryPoints.LoadTextures();
  PresentIfPending();
}
