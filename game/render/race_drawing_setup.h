// Per-race preparation of the loaded models and of the frame blocks' fixed packets.
#pragma once

// Tile point records, the constant face colour, the sky models' texture order and sky cells.
void PrepareRaceModels();
// The 14 texture-move packets and the split-screen divider packet of both frame blocks.
void InitFramePackets();
