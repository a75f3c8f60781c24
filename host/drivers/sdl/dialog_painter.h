// Drawing of a dialog in the live driver: the control table of the running dialog
// (host/dialog/dialog_model.h) drawn with the look of the platform's 3-D controls, in the host's
// bitmap font, onto an SDL renderer whose logical size is the dialog's client area.
#pragma once
#include <SDL.h>

#include <string>
#include <vector>

#include "host/dialog/dialog_model.h"

// Draws the whole dialog; `pressedId` is the push button held down under the mouse (0: none).
void HostSdlPaintDialog(SDL_Renderer* renderer, const HostDialogView& view, int pressedId);
// The enabled push button under a point of the client area, or 0.
int HostSdlDialogButtonAt(const HostDialogView& view, int x, int y);
// A control's text as shown: "&x" marks a mnemonic and is drawn as "x", "&&" as "&".
std::string HostSdlShownText(const std::string& text);
// Breaks a text into lines no wider than `width` pixels, at spaces where it can and inside words
// that are wider than a line. Line breaks in the text are kept.
std::vector<std::string> HostSdlWrapText(const std::string& text, int width);
// Frees what was made for a renderer (before the renderer goes).
void HostSdlReleaseDialogPainter();
