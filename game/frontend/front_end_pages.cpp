#include "game/frontend/front_end_pages.h"

void SelectLanguage() {
  // PLACEHOLDER(SelectLanguage)
  // The language stays as it is (0, English).
}
