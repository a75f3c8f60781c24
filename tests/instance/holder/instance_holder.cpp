// Stands in for a first copy of the game that is still starting: it holds a window of the game's
// blank class and title until the file named by its argument disappears (20 seconds at most).
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "host/win/window.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* blank = "                 ";
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = blank;
  RegisterClassA(&wc);
  HWND w = CreateWindowExA(0, blank, blank, WS_OVERLAPPEDWINDOW, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  if (!w) return 3;
  std::ofstream(std::string(argv[1]) + ".ready") << "ready";
  struct stat st;
  for (int i = 0; i < 2000 && ::stat(argv[1], &st) == 0; ++i) ::usleep(10000);
  DestroyWindow(w);
  return 0;
}
