// The game's start-up.
#pragma once

// Never returns.
[[noreturn]] void GameMain();
