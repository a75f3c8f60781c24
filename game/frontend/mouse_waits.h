// Waits of the menus for a mouse button to come up.
#pragma once

// While the mouse button is held, pumps the window messages and reads the mouse again; then
// clears mouseLeftClick / mouseRightClick.
void WaitLeftButtonUp();
void WaitRightButtonUp();
