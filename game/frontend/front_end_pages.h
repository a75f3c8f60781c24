// The pages of the PC front end that RunFrontEnd chains (main, players, options, game type, best
// times, the graphics and game options, quit) and the language page at start-up. Each handler is
// called once per frame by RunFrontEndPage, draws the whole page and ends it through menuExitCode.
#pragma once
#include <cstdint>

// The track shown on the best-times page, 0..15.
extern int32_t bestTimesTrack;

void MainMenuPage();           // page 0
void PlayersPage();            // page 1
void OptionsPage();            // page 2
void GameTypePage();           // page 3
void BestTimesPage();          // page 5
void SpareChoicePage();        // page 8, which no transition reaches
void GraphicsOptionsPage();    // page 17
void GameOptionsPage();        // page 18
void GraphicsOptionsPage2();   // page 19
void QuitConfirmPage();        // page 20

// The renderer and resolution buttons of the graphics page, one click each.
void StepRendererChoice();
void StepResolution();

// The start-up language page: returns when a flag was clicked, with `language` set and
// menuExitCode 2.
void SelectLanguage();

void ResetFrontEndPagesState();
