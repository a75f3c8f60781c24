// What the fuzz targets of file readers share: a private folder, made current once, where each
// input is written under the name the reader opens. It lies in /dev/shm when that is there, so the
// writes (and the flushes of the readers that save) cost no disk.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The folder; the first call makes it, makes it current, points the registry and the window list
// into it and starts the headless driver.
const std::string& FuzzFolder();
// Writes the bytes as the file `name` of the folder: a relative name, '/' or, as the game names
// its files, '\\' between folders.
void FuzzWriteFile(const std::string& name, const uint8_t* data, size_t size);
void FuzzRemoveFile(const std::string& name);  // the same names
// Reads every byte of [p, p + n) in a way the sanitizer checks whole (a copy), without a branch
// per byte in the harness: a reader that hands out a range it does not own is caught.
void FuzzTouch(const void* p, size_t n);
// Binds the software back-end (swraster.so beside the program, the module the game loads for its
// software renderer) into the renderer's entry points, drawing into a 640 x 480 back buffer and a
// video-memory copy in plain memory, as the game hands them over after loading it, with one
// drawing thread. Once per run; false when the module is not there.
bool FuzzUseSoftwareBackEnd();
// Splits an input at its first byte: the byte, and the rest.
inline uint8_t FuzzSelector(const uint8_t*& data, size_t& size) {
  if (size == 0) return 0;
  --size;
  return *data++;
}
