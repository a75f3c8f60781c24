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
  } else if (target == "fuzz_net_messages") {
    // A session answer of the service's wire format: header, then the session record.
    Bytes answer = {'D', 'N', 'X', 'P', 1, 2, 63, 0};
    answer.resize(36 + 63, 0);
    answer[36 + 32 + 8] = 4;       // four players at most
    answer[36 + 32 + 12 + 16 + 2] = 0;  // an empty name
    answer.resize(36 + 63);
    answer[6] = static_cast<uint8_t>(answer.size() - 36);
    seeds.push_back(answer);
    // Game messages: a role byte, a sender byte, then one 528-byte block each of a join request,
    // a vehicle state and a countdown report.
    for (uint8_t type : {101, 103, 120}) {
      Bytes m(2 + 528, 0);
      m[0] = 0x13;  // host, racing, joins open, two racers
      m[1] = 1;
      m[2 + 4] = type;
      m[2 + 16] = 1;
      seeds.push_back(m);
    }
  }
  return seeds;
}
