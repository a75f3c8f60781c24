#include "platform/movie.h"

int32_t ExMovieOpen() {
  // PLACEHOLDER(ExMovieOpen)
  return 0;
}

void ExMovieClose() {
  // PLACEHOLDER(ExMovieClose)
}
