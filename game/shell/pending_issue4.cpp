/*
 * Counts ticks for the frame loop, which reads and zeroes the counter, and clears the pending blit
 * flag.
 */
#include "game/shell/pending_issue4.h"

#include "port/console_graphics.h"

int32_t frameTickCounter = 0;
int32_t netNextSlot = 0;

void TickCallback() {
  // PLACEHOLDER(TickCallback)
  frameTickCounter += 1;
}

void NetReceiveMessages() {
  // PLACEHOLDER(NetReceiveMessages)
}

void BlitUploadedImage() {
  // PLACEHOLDER(BlitUploadedImage)
  imageBlitPending = 0;
}
