// The pages of the PC front end, and the language page at start-up.
#pragma once

void SelectLanguage();
