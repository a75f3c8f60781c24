#include "fuzz/seeds.h"

#include "tests/fixtures/mgl_encoder.h"
#include "tests/fixtures/tims_writer.h"
#include "tests/fixtures/track_writer.h"

std::vector<Bytes> FuzzSeeds(const std::string& target) {
  std::vector<Bytes> seeds;
  if (target == "fuzz_decompress_picture") {
    Bytes picture = MakeTestPicture(64, 32, 1);
    seeds.push_back(EncodePicture(picture.data(), picture.size()));
    seeds.push_back({0x02, 10, 20, 0x40, 0x04, 100, 0, 90, 0, 0x50, 0x61, 0x71, 0xC5, 0x02, 0xE1, 0x01, 0x03, 0x00});
  } else if (target == "fuzz_texture_set") {
    seeds.push_back(WriteTimsPim(MakeTrackTextureImages(0)));
    seeds.push_back(WriteTimsPim({{2, false, {}, MakeTimBlock(0, 0, 4, 4, 1)}}));
  } else if (target == "fuzz_track_layout") {
    seeds.push_back(WriteMapFile(MakeTrackLayout(0, 0)));
    seeds.push_back(WriteMapFile(MakeTrackLayout(1, 3)));
  } else if (target == "fuzz_track_models") {
    seeds.push_back(WriteObjectsPin(MakeTrackModels(0)));
  }
  return seeds;
}
