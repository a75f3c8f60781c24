#include "fuzz/seeds.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "game/frontend/save_slots.h"
#include "game/shell/net_game.h"
#include "game/shell/startup.h"
#include "host/dplay/wire.h"
#include "tests/fixtures/console_menu_data.h"
#include "tests/fixtures/data_set.h"
#include "tests/fixtures/frontend_data.h"
#include "tests/fixtures/mgl_encoder.h"
#include "tests/fixtures/tims_writer.h"
#include "tests/fixtures/track_writer.h"
#include "tests/fixtures/wave_writer.h"

namespace {
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes WithPrefix(std::initializer_list<uint8_t> prefix, const Bytes& rest) {
  Bytes b(prefix);
  b.insert(b.end(), rest.begin(), rest.end());
  return b;
}

Bytes Words(std::initializer_list<int32_t> words) {
  Bytes b;
  for (int32_t w : words) Put32(b, static_cast<uint32_t>(w));
  return b;
}

// savedata.dat as the game lays it out: slots 0 and 3 in use (best times with initials, axis
// set-ups, progress, a vehicle roster and its index), the others free with their first names.
Bytes MakeSaveData() {
  Bytes file(kSaveDataSize, 0);
  for (int n = 0; n < kSaveSlotCount; ++n) {
    const size_t s = static_cast<size_t>(n) * kSaveSlotSize;
    std::string name = "SAVE GAME " + std::to_string(n + 1);
    std::copy(name.begin(), name.end(), file.begin() + s + kSlotName);
    for (int t = 0; t < 16; ++t)
      for (size_t e : {0, 12, 24, 48}) {
        Poke32(file, s + kSlotRecords + 60 * t + e, 0xFFFFFFFFu);
        if (e < 36) Poke32(file, s + kSlotRecords + 60 * t + 36 + e / 3, 0xFFFFFFFFu);
      }
    for (int p = 0; p < 16; ++p) file[s + kSlotRoster + p] = file[s + kSlotRosterIndex + p] = 0xFF;
    if (n != 0 && n != 3) continue;
    Poke32(file, s + kSlotInUse, 1);
    const std::string player = n == 0 ? "DESERT FOX" : "DUNES";
    std::fill(file.begin() + s + kSlotName, file.begin() + s + kSlotName + 16, 0);
    std::copy(player.begin(), player.end(), file.begin() + s + kSlotName);
    Poke32(file, s + kSlotScreenX, static_cast<uint32_t>(n == 0 ? -3 : 16));
    Poke32(file, s + kSlotScreenY, static_cast<uint32_t>(n == 0 ? 8 : -4));
    Poke32(file, s + kSlotEffects, 200);
    Poke32(file, s + kSlotMusic, n == 0 ? 256 : 0);
    Poke32(file, s + kSlotMusicOrder, n == 0 ? 1 : 0);
    Poke32(file, s + kSlotLanguage, n == 0 ? 2 : 5);
    for (int t = 0; t < 16; t += 3) {
      const size_t r = s + kSlotRecords + 60 * t;
      Poke32(file, r, 61234 + t);
      Poke32(file, r + 4, 7);
      std::copy_n("ABC", 3, file.begin() + r + 8);
      Poke32(file, r + 48, 20111 + t);
      std::copy_n("Z9!", 3, file.begin() + r + 56);
    }
    file[s + kSlotRecordsExtra] = 0x5A;
    for (int a = 0; a < 4; ++a) {
      Poke32(file, s + kSlotAxisSetups + 12 * a, static_cast<uint32_t>(a == 0 ? -128 : 128));
      Poke32(file, s + kSlotAxisSetups + 12 * a + 4, 10 + a);
      Poke32(file, s + kSlotAxisSetups + 12 * a + 8, 255);
    }
    for (int i = 0; i < kSwitchProgressSaved; i += 5) file[s + kSlotSwitchProgress + i] = static_cast<uint8_t>(i);
    for (int i = 0; i < kSceneProgressSaved; i += 3) file[s + kSlotSceneProgress + i] = 1;
    // Vehicles 2, 5 and 9 in roster places 0, 1 and 2.
    const int vehicles[3] = {2, 5, 9};
    for (int p = 0; p < 3; ++p) {
      file[s + kSlotRoster + p] = static_cast<uint8_t>(vehicles[p]);
      file[s + kSlotRosterIndex + vehicles[p]] = static_cast<uint8_t>(p);
    }
  }
  return file;
}

// One datagram of the session service for the net sessions target: source byte, length, bytes.
void PutDatagram(Bytes& out, uint8_t source, const WirePacket& packet) {
  Bytes bytes = WireEncode(packet);
  Put8(out, source);
  Put16(out, static_cast<uint32_t>(bytes.size()));
  PutBytes(out, bytes.data(), bytes.size());
}

WirePacket SessionAnswer(uint32_t instance, const std::string& name, uint32_t current, uint32_t max) {
  WirePacket p;
  p.header.kind = WireKind::Session;
  p.session.instance.Data1 = instance;
  p.session.application = kDunexApplication;
  p.session.flags = 0x24;
  p.session.maxPlayers = max;
  p.session.currentPlayers = current;
  p.session.user[0] = 3;
  p.session.user[2] = 2 << 8 | 4;
  p.session.port = static_cast<uint16_t>(40000 + instance);
  p.session.name = name;
  return p;
}
}  // namespace

std::vector<Bytes> FuzzSeeds(const std::string& target) {
  std::vector<Bytes> seeds;
  if (target == "fuzz_decompress_picture") {
    // The first byte picks the use: a loading picture, a menu picture, an image file, the
    // decoder alone.
    Bytes picture = MakeTestPicture(64, 32, 1);
    const Bytes encoded = EncodePicture(picture.data(), picture.size());
    for (uint8_t use : {0x00, 0x61, 0x05, 0x03}) seeds.push_back(WithPrefix({use}, encoded));
    seeds.push_back({0x03, 0x02, 10, 20, 0x40, 0x04, 100, 0, 90, 0, 0x50, 0x61, 0x71, 0xC5, 0x02, 0xE1, 0x01, 0x03, 0x00});
    // Image files (a font image with its colour table; one of each pixel mode) compressed.
    Bytes font = MakeConsoleMenuFile("grabs\\charssm.tim");
    seeds.push_back(WithPrefix({0x02}, EncodePicture(font.data(), font.size())));
    for (uint8_t mode : {0, 1, 2}) {
      const TimBlockPlan palette = mode < 2 ? MakeTimBlock(0, 480, mode == 0 ? 16 : 256, 1, 5) : TimBlockPlan{};
      const Bytes image = WriteTimImage({mode, mode < 2, palette, MakeTimBlock(0, 0, 8, 4, 3)});
      seeds.push_back(WithPrefix({0x02}, EncodePicture(image.data(), image.size())));
    }
  } else if (target == "fuzz_texture_set") {
    // The data set's images with their pixel blocks cut to 4 x 4 (their palettes whole): the
    // reader's every road at a size that fuzzes fast. (The whole set, 138 KB, is uploaded in
    // hundreds of microseconds: from it the inputs stay that large and a run tries a tenth as many.)
    std::vector<TimImagePlan> images = MakeTrackTextureImages(0);
    for (TimImagePlan& image : images)
      image.pixels = MakeTimBlock(image.pixels.x, image.pixels.y, std::min<uint16_t>(image.pixels.w, 4),
                                  std::min<uint16_t>(image.pixels.h, 4), 9);
    seeds.push_back(WriteTimsPim(images));
    seeds.push_back(WriteTimsPim({{2, false, {}, MakeTimBlock(0, 0, 4, 4, 1)}}));
  } else if (target == "fuzz_track_layout") {
    seeds.push_back(WriteMapFile(MakeTrackLayout(0, 0)));
    seeds.push_back(WriteMapFile(MakeTrackLayout(1, 3)));
  } else if (target == "fuzz_track_models") {
    seeds.push_back(WriteObjectsPin(MakeTrackModels(0)));
  } else if (target == "fuzz_registry") {
    seeds.push_back(Text("; registry of the host\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillfort\\Dunex]\n"
                         "\"Language\"=dword:00000000\n"
                         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillfort\\Dunex\\Controls]\n"
                         "\"Control 0\"=dword:0000001e\n\"Control 1\"=dword:00000020\n"
                         "\"Control 2\"=dword:0000002a\n\"Control 3\"=dword:0000001d\n"
                         "\"Control 4\"=dword:00000011\n\"Control 5\"=dword:0000002d\n"
                         "\"Control 6\"=dword:00000038\n\"Control 7\"=dword:0000000e\n"
                         "\"Control 8\"=dword:00000024\n\"Control 9\"=dword:00000026\n"
                         "\"Control 10\"=dword:00000039\n\"Control 11\"=dword:00000036\n"
                         "\"Control 12\"=dword:00000017\n\"Control 13\"=dword:00000032\n"));
    seeds.push_back(Text("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillfort\\Dunex\\Controls]\r\n"
                         "\"Control 0\"=hex:1e,00,00,00\r\n\"Control 1\"=hex(4):20,00\r\n"
                         "\"Control 2\"=\"text \\\"quoted\\\"\"\r\n; a comment\r\nnot a value\r\n"
                         "[HKEY_CURRENT_USER\\Software\\Other]\r\n\"x\"=hex(7):41,00,00\r\n"));
  } else if (target == "fuzz_config_dat") {
    Bytes full = Words({0, 0, 256, 184, 0, 2, 0, 50, 0});
    full.resize(999, 0);
    for (size_t i = 36; i < full.size(); i += 7) full[i] = static_cast<uint8_t>(i);
    seeds.push_back(full);
    seeds.push_back(Words({3, 5, 0, 255, 1, 0, 1, 95, 1}));
  } else if (target == "fuzz_config_ini") {
    seeds.push_back(MakeConfigIni());
    seeds.push_back(Text("Installation=Minimum\nLanguage=FRE\nSourcePath=D:\\\\\nDestinationPath=C:\\Games\\Dunex\\\n"));
  } else if (target == "fuzz_wave_files") {
    seeds.push_back(WithPrefix({0, 0}, MakeToneWave(22050, 440, 20)));
    seeds.push_back(WithPrefix({0, 0}, WriteWaveFile(11025, 2, {0, 1000, -1000, 32767, -32768, 5})));
    // A bank: two waves one after the other, the second at offset 58 + its samples.
    Bytes first = MakeToneWave(11025, 300, 5), second = MakeToneWave(22050, 600, 5);
    Bytes bank = first;
    bank.insert(bank.end(), second.begin(), second.end());
    seeds.push_back(WithPrefix({static_cast<uint8_t>(first.size()), static_cast<uint8_t>(first.size() >> 8)}, bank));
  } else if (target == "fuzz_machine_profile") {
    seeds.push_back(Text("# two drivers\ndesktop 1024 768 16\nworkarea 0 0 1024 740\nformat16 555\nfullscreen yes\n"
                         "videomemory 4096\ndriver \"Primary Display Driver\" \"display\"\nmode 640 480 16\n"
                         "mode 320 200 8\nmode 800 600 32\ndevice3d \"OpenGL HAL\" \"hal\"\n"
                         "driver \"Second\" \"second\" guid\nmode 640 480 24\n"));
    seeds.push_back(Text("fullscreen no\ndriver \"A\" \"a\"\nmode 512 384 16\ndevice3d \"D\" \"d\" nozbuffer\n"));
  } else if (target == "fuzz_dialog_script") {
    seeds.push_back(WithPrefix({0}, Text("# Settings\nclick 1038\nwait 100\nkey 30 down\nkey 30 up\ntap 57\n"
                                         "joystick 0 connect\naxis 0 1 65535\nbutton 0 3 down\nminimise\n"
                                         "restore\nprint\nclick 1\n")));
    seeds.push_back(WithPrefix({1}, Text("wait 500\nframes 3\nmove 10 20\npress left\nrelease left\nclick 5 5\n"
                                         "rclick 6 6\nkey 28 down\ntap 1\nawait 640 480\nawait-not 320 200\n"
                                         "snap x.png\n")));
  } else if (target == "fuzz_startup_files") {
    // The file's number, two bytes of race-frame state, the file; the HUD's files also in a few
    // more states (the race's end, the vehicle choice in two languages, paused with the quit box
    // open); the fuzzer reaches the other situations by a byte.
    for (int i = 0; i < kStartupFileCount; ++i)
      seeds.push_back(WithPrefix({static_cast<uint8_t>(i), 0, 0}, MakeStartupFile(startupFiles[i].name)));
    for (int i = 9; i < kStartupFileCount; ++i)
      for (auto [a, b] : {std::pair<uint8_t, uint8_t>{0x21, 0x9B}, {0x52, 0x37}, {0x93, 0x64}, {0x0C, 0xC8}})
        seeds.push_back(WithPrefix({static_cast<uint8_t>(i), a, b}, MakeStartupFile(startupFiles[i].name)));
  } else if (target == "fuzz_debug_font") {
    std::string font;
    for (int i = 0; i < 1000; ++i) font += std::to_string((i * 37) % 32) + ",";
    seeds.push_back(Text(font));
    seeds.push_back(Text("1,2,3,\n4 ,5,1000,6"));
  } else if (target == "fuzz_window_list") {
    seeds.push_back(Text("5\nDunex\n34\nDunex V2: KT4R8NQ2XV7M - Ver: F1.0\n"));
    seeds.push_back(Text("4\nGame\n4\nGame\n"));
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
  } else if (target == "fuzz_net_race") {
    // The guest's vehicle state every frame, driving along the start line, then a countdown
    // report, a leave of its slot and a state of a finished vehicle; a second input of raw
    // datagrams (a keep-alive and a state with a stale sequence number).
    Bytes racing;
    auto state = [](int32_t frame, uint32_t controls) {
      NetVehicleState s{};
      s.controlWord = controls;
      s.slotNumber = 1;
      s.body.position[0] = 0x100000 * frame;
      s.body.position[2] = 0x300000;
      s.momentum[2] = 0x60000;
      s.velocity[2] = 0x18000;
      s.speed = 0x18000;
      s.lastMomentum[2] = 4096;
      s.lastMomentumLength = 0x60000;
      s.orientation[0] = s.orientation[4] = s.orientation[8] = 1 << 28;
      s.body.matrix[0] = s.body.matrix[4] = s.body.matrix[8] = 4096;
      s.lap = 0;
      Bytes m(kNetMessageBytes, 0);
      m[4] = NET_VEHICLE_STATE;
      m[16] = 1;
      EncodeNetVehicleState(s, m.data() + kNetPayloadOffset);
      return m;
    };
    auto record = [](Bytes& out, uint8_t flags, const Bytes& bytes) {
      Put8(out, flags);
      Put16(out, static_cast<uint32_t>(bytes.size()));
      PutBytes(out, bytes.data(), bytes.size());
    };
    for (int32_t f = 0; f < 4; ++f) record(racing, 0x81, state(f, 0x1));
    Bytes report(kNetMessageBytes, 0);
    report[4] = NET_COUNTDOWN_DONE;
    report[16] = 1;
    record(racing, 0x81, report);
    record(racing, 0x82, state(5, 0x100000 | 0x4000));
    Bytes leave(kNetMessageBytes, 0);
    leave[4] = NET_LEAVE;
    leave[16] = 1;
    record(racing, 0x81, leave);
    seeds.push_back(racing);
    Bytes raw;
    WirePacket alive;
    alive.header.kind = WireKind::Alive;
    record(raw, 1, WireEncode(alive));
    const Bytes m = state(1, 0x9);
    WirePacket stale;
    stale.header.kind = WireKind::Data;
    stale.header.sequence = 1;
    stale.data = m.data();
    stale.dataSize = m.size();
    record(raw, 2, WireEncode(stale));
    seeds.push_back(raw);
  } else if (target == "fuzz_raced_layout") {
    // The data set's layouts of its two tracks, as their map folders hold them.
    seeds.push_back(WriteMapFile(DataSetTrackLayout(0, 0)));
    seeds.push_back(WriteMapFile(DataSetTrackLayout(1, 3)));
  } else if (target == "fuzz_played_save") {
    // Slot 0 loads; with it not in use, slot 3 is the first that does.
    Bytes file = MakeSaveData();
    seeds.push_back(file);
    Poke32(file, kSlotInUse, 0);
    seeds.push_back(file);
  } else if (target == "fuzz_save_slots") {
    Bytes file = MakeSaveData();
    seeds.push_back(file);
    seeds.push_back(Bytes(file.begin(), file.begin() + 3 * kSaveSlotSize + 100));  // ends inside slot 4
  } else if (target == "fuzz_net_sessions") {
    // Searching: three hosts answer, one of them full and one with a name the page cannot draw.
    Bytes search = {0};
    PutDatagram(search, 0, SessionAnswer(1, "DESERT RACE", 1, 4));
    PutDatagram(search, 1, SessionAnswer(2, "full game", 4, 4));
    PutDatagram(search, 2, SessionAnswer(3, "tabs\tand \x7f ~{}", 2, 16));
    seeds.push_back(search);
    // Hosting: a guest joins, asks for a player, sends a message as it, drops the player; a
    // second guest joins, asks twice with one tag and leaves.
    Bytes hosting = {1};
    WirePacket join;
    join.header.kind = WireKind::Join;
    join.application = kDunexApplication;
    WirePacket ask;
    ask.header.kind = WireKind::PlayerRequest;
    ask.tag = 77;
    ask.shortName = "GUEST";
    ask.longName = "Dunex Player";
    WirePacket message;
    message.header.kind = WireKind::Data;
    message.header.sequence = 1;
    Bytes request(kNetMessageBytes, 0);
    request[4] = 101;  // a join request
    message.data = request.data();
    message.dataSize = request.size();
    WirePacket gone;
    gone.header.kind = WireKind::PlayerGone;
    WirePacket leave;
    leave.header.kind = WireKind::Leave;
    PutDatagram(hosting, 0x40, join);
    PutDatagram(hosting, 0x40, ask);
    PutDatagram(hosting, 0xC0, message);
    PutDatagram(hosting, 0x41, join);
    PutDatagram(hosting, 0x41, ask);
    PutDatagram(hosting, 0x41, ask);
    PutDatagram(hosting, 0x40, gone);
    PutDatagram(hosting, 0x41, leave);
    // A join that never echoes a challenge, and one that echoes a made-up token.
    PutDatagram(hosting, 2, join);
    join.token = 0x1234;
    PutDatagram(hosting, 3, join);
    seeds.push_back(hosting);
  } else if (target == "fuzz_front_end_files") {
    // The page picture: a slice of the data set's (the target repeats it to the page's size).
    Bytes page = MakeFrontEndPicture("grabs\\font.grb", 0);
    page.resize(4096);
    seeds.push_back(WithPrefix({0}, page));
    seeds.push_back(WithPrefix({1}, MakeCredits()));
    seeds.push_back(WithPrefix({2}, MakeConsoleMenuFile("grabs\\chars.tim")));
    seeds.push_back(WithPrefix({0x82}, MakeConsoleMenuFile("grabs\\charssm.tim")));
    seeds.push_back(WithPrefix({3}, MakeStartupFile("grabs\\backdnx2.mgl")));
    // The warning screen's image: a font image compressed (a picture that holds an image file).
    Bytes image = MakeConsoleMenuFile("grabs\\charssm.tim");
    seeds.push_back(WithPrefix({3}, EncodePicture(image.data(), image.size())));
    seeds.push_back(WithPrefix({4}, MakeConsoleMenuFile("grabs\\chars.tab")));
    seeds.push_back(WithPrefix({0x84}, MakeConsoleMenuFile("grabs\\charssm.tab")));
    seeds.push_back(WithPrefix({5}, MakeMenuMessages()));
  }
  return seeds;
}

int32_t FuzzPutDataSetStartupFile(int index, int32_t clear) {
  static std::vector<Bytes> files;
  if (files.empty())
    for (int i = 0; i < kStartupFileCount; ++i) files.push_back(MakeStartupFile(startupFiles[i].name));
  const StartupFile& file = startupFiles[index];
  std::memset(file.buffer, 0, static_cast<size_t>(std::clamp(clear, 0, file.capacity)));
  const int32_t size = std::min(static_cast<int32_t>(files[index].size()), file.capacity);
  std::memcpy(file.buffer, files[index].data(), static_cast<size_t>(size));
  if (file.loadedBytes) *file.loadedBytes = size;
  return size;
}
