// The keyboard type query of the window system.
#pragma once

// 0: the type (4, an enhanced keyboard); 1: the maker's subtype (HostSetKeyboardSubtype, 0 unless
// set); 2: the number of function keys (12). Other arguments give 0.
int GetKeyboardType(int typeFlag);

// The subtype the keyboard reports; HeadlessReset sets it back to 0.
void HostSetKeyboardSubtype(int subtype);
