// Compressed pictures (.MGL): the decoder, and the routines that put a decoded or uploaded picture
// on the screen.
#pragma once
#include <cstddef>
#include <cstdint>

#include "port/console_graphics.h"
#include "port/console_sound.h"
#include "port/frame_timing.h"
#include "port/input_mapping.h"
#include "port/packet_arena.h"
#include "port/renderer.h"
#include "port/sound_startup.h"
#include "port/upcalls.h"
#include "port/video_memory.h"

// Decodes a compressed picture of `compressedSize` bytes into `output`, which has room for
// `outputCapacity` bytes. Returns the number of bytes written, or -1 when the stream is damaged:
// it ends without its end code, refers back before the start of the output, or would write past
// the output's end (what was written until then stays in the output).
int32_t DecompressPicture(const uint8_t* compressed, size_t compressedSize, uint8_t* output, size_t outputCapacity);

// Converts a decoded 640 x 480 picture into work-space page 0 and stretches it into the rectangle.
int32_t ShowStillPicture(const ConsoleRect* rect, const uint16_t* picture);
// BlitUploadedImage, which the console graphics call after an upload, is declared in port/upcalls.h.
void PresentIfPending();
void PresentPictureIfPending();
