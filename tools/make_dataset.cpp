// make-dataset <folder>: writes the project's own small data set into the folder, ending with the
// file ".complete" (tools/play makes the data set once and then runs the game in it).
#include <cstdio>

#include "tests/fixtures/data_set.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-dataset <folder>\n");
    return 2;
  }
  if (!WriteDataSet(argv[1])) {
    std::fprintf(stderr, "make-dataset: could not write the data set into %s\n", argv[1]);
    return 1;
  }
  return 0;
}
