// The race HUD: panels, prompts, the screen fade and the loading pictures of a race run.
#pragma once
#include <cstdint>

struct RaceView;

// 0 clear .. 4096 black.
extern int32_t screenFade;
// Non-zero while the save offer of a save point is open.
extern int32_t saveOfferOpen;
extern int32_t lapTimeDisplayTimer;
// The two one-shot jingles of the power-up panel.
extern int32_t powerUpJingles[2];

// Kind 4 the chosen vehicle, 7 and 8 the scenes' level pictures, 1-3 the picture of the track.
void ShowLoadingPicture(int32_t kind);
void DrawBlinkPrompt(RaceView* view, int32_t player);
void DrawScreenFade();
void UpdateVolumeFade();
void DrawSelectPrompts(int32_t n);
void DrawSelectPrompt();
void DrawPowerUpPanel(RaceView* view);
void DrawLapCounter(RaceView* view);
void DrawPointsPanel(RaceView* view);
void DrawProgressMarkers(int32_t view);
void DrawTimesPanel(RaceView* view);
void CheckSavePoint();
// Sprite `number` of sprite model `model` with a packet of the frame block; 0 when the sprite or
// the room is missing.
int32_t DrawGlyph(int32_t number, int32_t x, int32_t y, uint32_t colour, uint32_t pageFlag, int32_t scaleX,
                  int32_t scaleY, int32_t slant, int32_t align, int32_t model);
struct RacerSlot;
void AddRacePoints(RacerSlot* racer);
