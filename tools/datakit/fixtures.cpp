// Small files of every kind the program reads that the default data folder
// does not hold (or holds only large): the starting inputs of the file
// readers' fuzzing and of tests that want a small file of a kind.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "core/config.h"
#include "core/fixedmath.h"
#include "graphics/ddsfile.h"
#include "net/admission.h"
#include "net/connectionslots.h"
#include "net/framing.h"
#include "net/insimpackets.h"
#include "net/masterlink.h"
#include "net/packetbundle.h"
#include "net/synccheck.h"
#include "net/bans.h"
#include "platform/graphicsdevice.h"
#include "race/ainames.h"
#include "state/gamestate.h"
#include "race/pospacket.h"
#include "race/racecontrol.h"
#include "state/racesession.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/fixtures.h"
#include "tools/datakit/fontwriter.h"
#include "tools/datakit/worldwriter.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

// The program's own writers name their files from the working folder.
class InFolder {
 public:
  explicit InFolder(const fs::path& root) {
    std::error_code ec;
    previous_ = fs::current_path(ec);
    entered_ = !ec && chdir(root.c_str()) == 0;
  }
  ~InFolder() {
    if (entered_ && chdir(previous_.c_str()) != 0) perror("zvr-datakit: chdir");
  }
  bool entered() const { return entered_; }

 private:
  fs::path previous_;
  bool entered_ = false;
};

int Fail(std::string* error, const std::string& what) {
  if (error) *error = "could not write the fixture " + what;
  return 0;
}

// Bans of both kinds, a race of three drivers, the AI names and the quick
// messages, through the program's own writers.
int WriteMiscFixtures(std::string* error) {
  BanTableSet savedBans = BanTables;
  ClearBans();
  BanAddress(0x0A000001u, 1);
  BanAddress(0xC0A80102u, 2);
  BanName("Banned Driver", 3);
  BanName("Another", 1);
  const int bans = SaveBans();
  BanTables = savedBans;
  if (!bans) return Fail(error, "data/misc/bans.ban");

  RaceSession* saved = CurrentRaceSession;
  RaceSession* session = new RaceSession();
  snprintf(session->trackName, sizeof session->trackName, "%s", "Ashgrove");
  session->config = 1;
  session->raceLengthCode = 5;
  for (int i = 0; i < 3; ++i) {
    PlayerInfo info = {};
    snprintf(info.name, sizeof info.name, "Driver %c", 'A' + i);
    memcpy(info.plate, info.name, 8);
    info.kind = i == 0 ? PLAYER_LOCAL_HUMAN : PLAYER_LOCAL_AI;
    info.flags = i == 0 ? 0 : PLAYER_AI_FLAGS;
    info.playerId = (uint8_t)(i + 1);
    session->AddSlot(info);
  }
  const int race = session->SaveConfig("data\\misc\\cfg.rac", nullptr);
  delete session;
  CurrentRaceSession = saved;
  if (!race) return Fail(error, "data/misc/cfg.rac");

  ResetAiNames();
  if (!SaveAiNames("data\\misc\\drv.nam")) return Fail(error, "data/misc/drv.nam");
  for (int i = 0; i < QUICK_MESSAGE_COUNT; ++i)
    snprintf(QuickMessages[i], QUICK_MESSAGE_BYTES, "%s", BuiltInQuickMessages[i]);
  if (!SaveQuickMessages("data\\misc\\fkeys.msg")) return Fail(error, "data/misc/fkeys.msg");
  return 1;
}

// Pre-converted texture copies of each form: a plain DXT1 and DXT3 with
// their mip levels, and a small uncompressed cube.
int WriteDdsFixtures(const fs::path& folder, std::string* error) {
  std::vector<uint8_t> rgba(16 * 16 * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = (uint8_t)(i * 37 + (i >> 6) * 11);
  const struct {
    const char* name;
    int side, cube;
    uint32_t format;
  } files[] = {{"fixture_dxt1.dds", 16, 0, FMT_DXT1},
               {"fixture_dxt3.dds", 8, 0, FMT_DXT3},
               {"fixture_cube.dds", 4, 1, FMT_A8R8G8B8}};
  for (const auto& f : files)
    if (!WriteDdsPicture((folder / f.name).string(), f.side, rgba.data(), f.cube, f.format, 0))
      return Fail(error, std::string("data/dds/") + f.name);
  return 1;
}

// A font of a handful of glyphs and one code-page table: the reader's every
// record in a file of a few kilobytes.
int WriteSmallFont(const fs::path& path, std::string* error) {
  const FontSource full = MakeDefaultFont();
  FontSource small;
  for (int g : {0, 33, 34, 65, 66, 97, 120})
    if (g < FONT_GLYPHS) small.glyphs[(size_t)g] = full.glyphs[(size_t)g];
  if (!full.tables.empty()) small.tables.push_back(full.tables.front());
  if (!WriteFontFile(path.string(), small)) return Fail(error, "data/abc/small.abc");
  return 1;
}

int WriteBytes(const fs::path& path, const uint8_t* bytes, size_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  const bool ok = fwrite(bytes, 1, size, f) == size;
  return fclose(f) == 0 && ok;
}

int WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  return WriteBytes(path, bytes.data(), bytes.size());
}

// One message of each kind the network code takes in, as this program's
// own writers build them, each alone in its file (the fuzzing script puts
// them into each target's framing):
//   game/      game packets as a bundle carries them (type byte first)
//   frames/    stream frames with their length byte: a bundle of those
//              packets, handshakes, replies to queries
//   positions/ a datagram of two position records
//   insim/     InSim packets a client sends
//   master/    master-server link frames (without their length byte)
//   skin/      a skin server's reply with a small JPEG
//   commands/  typed host commands, one line a file
int WritePacketFixtures(const fs::path& folder, std::string* error) {
  std::error_code ec;
  for (const char* sub : {"game", "frames", "positions", "insim", "master", "skin", "commands"})
    fs::create_directories(folder / sub, ec);

  // Game packets.
  PlayerInfo info = {};
  snprintf(info.name, sizeof info.name, "%s", "Driver A");
  memcpy(info.plate, "DRIVER A", 8);
  info.kind = PLAYER_REMOTE_HUMAN;
  info.playerId = 2;
  info.connectionIndex = 1;
  std::vector<std::vector<uint8_t>> packets;
  {
    std::vector<uint8_t> p(PLAYER_INFO_PACKET_BYTES);
    BuildPlayerInfoPacket(info, p.data());
    packets.push_back(p);
  }
  {
    CarSetupBlock block = {};
    block.BuildForAi(0);
    std::vector<uint8_t> p(CAR_SETUP_PACKET_BYTES);
    BuildCarSetupPacket(info, block, 0x1234u, p.data());
    packets.push_back(p);
  }
  {
    std::vector<uint8_t> p(68);
    BuildKnownMessagePacket(p.data(), 1);
    packets.push_back(p);
  }
  {
    std::vector<uint8_t> p(SYNC_RECORD_BYTES);
    BuildSyncRecord(0x5A5A1234u, p.data());
    packets.push_back(p);
  }
  const char* gameNames[] = {"player.bin", "setup.bin", "message.bin", "sync.bin"};
  for (size_t i = 0; i < packets.size(); ++i)
    if (!WriteBytes(folder / "game" / gameNames[i], packets[i])) return Fail(error, gameNames[i]);

  // A bundle frame of those packets that fit one: the bundle's own writer
  // adds each, the header as the frame's sender writes it (type, stamp,
  // timing word).
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  for (const std::vector<uint8_t>& p : packets)   // no more than one bundle holds
    if (PacketBundle[0] + 1 + (int)p.size() <= PACKET_BUNDLE_SIZE) SendGamePacket(p.data(), (int)p.size());
  {
    const int used = PacketBundle[0];
    PacketWriter header(PacketBundle, PACKET_BUNDLE_SIZE, 1);
    header.U8(FT_BUNDLE);
    header.U16(1000);
    header.U16(0);
    std::vector<uint8_t> frame(PacketBundle, PacketBundle + used);
    frame[0] = (uint8_t)(used - 1);
    PacketBundle[0] = BUNDLE_HEADER_BYTES;
    if (!WriteBytes(folder / "frames" / "bundle.bin", frame)) return Fail(error, "frames/bundle.bin");
  }
  auto frame = [&](const char* name, const uint8_t* bytes, int length) {
    std::vector<uint8_t> f(1, (uint8_t)length);
    f.insert(f.end(), bytes, bytes + length);
    return WriteBytes(folder / "frames" / name, f);
  };
  for (int kind : {0, 3}) {
    uint8_t out[HANDSHAKE_LOG_IN_BYTES] = {};
    const int length = BuildHandshake(kind, 7, out);
    const std::string name = "handshake" + std::to_string(kind) + ".bin";
    if (length < 1 || !frame(name.c_str(), out, length)) return Fail(error, "frames/" + name);
  }
  {
    uint8_t ping[12], named[36];
    BuildPingReply(ping);
    BuildHostNameReply(named);
    if (!frame("ping.bin", ping, sizeof ping) || !frame("hostname.bin", named, sizeof named))
      return Fail(error, "frames/ping.bin");
  }
  {
    std::vector<uint8_t> typed(1, FT_PACKET);
    typed.insert(typed.end(), packets[2].begin(), packets[2].end());
    if (!frame("packet.bin", typed.data(), (int)typed.size())) return Fail(error, "frames/packet.bin");
  }

  // Two position records of cars of players 2 and 3.
  {
    std::vector<uint8_t> datagram(2 * PosPacket::SIZE);
    for (int i = 0; i < 2; ++i) {
      PosPacket p = {};
      p.stamp = 1000;
      p.playerId = (uint8_t)(2 + i);
      p.steering = 32768;
      p.throttle = 200;
      p.flags8 = 2;
      p.position[0] = MetresToFixed(40.0f);
      p.position[1] = MetresToFixed(100.0f + 10.0f * i);
      p.axisX[0] = 32767;
      p.axisY[1] = 32767;
      p.speed = 20.0f;
      p.angularSpeed = 0.01f;
      p.engineSpeed = 20000;
      for (uint8_t& c : p.compression) c = 100;
      WritePosPacket(p, datagram.data() + i * PosPacket::SIZE);
    }
    if (!WriteBytes(folder / "positions" / "two.bin", datagram)) return Fail(error, "positions/two.bin");
  }

  // InSim packets of a client.
  {
    uint8_t out[128];
    InSimPacket::Isi isi;
    InSimPacket::SetTag(isi.tag, "ISI");
    isi.replyPort = 29999;
    isi.interval = 1;
    InSimPacket::Tiny tiny;
    InSimPacket::SetTag(tiny.tag, "VER");
    InSimPacket::Mst mst;
    InSimPacket::SetTag(mst.tag, "MST");
    snprintf(mst.text, sizeof mst.text, "%s", "/laps 3");
    InSimPacket::Sch sch;
    InSimPacket::SetTag(sch.tag, "SCH");
    sch.character = 'T';
    auto write = [&](const char* name, int length) {
      return length > 0 && WriteBytes(folder / "insim" / name, out, (size_t)length);
    };
    if (!write("isi.bin", InSimPacket::Write(isi, out, sizeof out)) ||
        !write("ver.bin", InSimPacket::Write(tiny, out, sizeof out)) ||
        !write("mst.bin", InSimPacket::Write(mst, out, sizeof out)) ||
        !write("sch.bin", InSimPacket::Write(sch, out, sizeof out)))
      return Fail(error, "insim");
  }

  // The master-server link.
  {
    uint8_t request[MASTER_REQUEST_BYTES] = {}, info16[16] = {};
    BuildMasterRequest(0, request);
    BuildMasterHostInfo(info16);
    if (!WriteBytes(folder / "master" / "request.bin", request, sizeof request) ||
        !WriteBytes(folder / "master" / "hostinfo.bin", info16, sizeof info16))
      return Fail(error, "master/request.bin");
  }

  // A skin server's reply: a small picture after its header.
  {
    std::vector<unsigned char> rgb(16 * 16 * 3, 180);
    const fs::path picture = folder / "skin" / "picture.jpg";
    if (!WriteJpeg(picture.string(), 16, 16, rgb.data(), 80)) return Fail(error, "skin/picture.jpg");
    std::vector<uint8_t> body;
    if (FILE* f = fopen(picture.c_str(), "rb")) {
      int c;
      while ((c = fgetc(f)) != EOF) body.push_back((uint8_t)c);
      fclose(f);
    }
    fs::remove(picture, ec);
    char head[128];
    const int n = snprintf(head, sizeof head, "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: %zu\r\n\r\n",
                           body.size());
    std::vector<uint8_t> reply(head, head + n);
    reply.insert(reply.end(), body.begin(), body.end());
    if (body.empty() || !WriteBytes(folder / "skin" / "reply.bin", reply)) return Fail(error, "skin/reply.bin");
  }

  // Host commands.
  const char* commands[] = {"/laps 5",       "/qual 10",      "/wind 1",       "/track AS1R",
                            "/maxguests 4",  "/carsmax 8",    "/pps 4",        "/msg Welcome",
                            "/kick Driver A", "/ban Driver A 1", "/axlist AS1",  "/restart",
                            "/autokick ban", "/cars XFG+XRG", "/midrace no",   "/weather 2"};
  for (size_t i = 0; i < sizeof commands / sizeof commands[0]; ++i) {
    const std::string name = "command" + std::to_string(i) + ".txt";
    if (!WriteBytes(folder / "commands" / name, reinterpret_cast<const uint8_t*>(commands[i]), strlen(commands[i])))
      return Fail(error, "commands/" + name);
  }
  return 1;
}

}  // namespace

int WriteFixtures(const std::string& root, std::string* error) {
  const fs::path data = fs::path(root) / "data";
  std::error_code ec;
  for (const char* sub : {"misc", "dds", "wld", "abc"}) fs::create_directories(data / sub, ec);
  {
    InFolder in(root);
    if (!in.entered()) return Fail(error, root);
    if (!WriteMiscFixtures(error)) return 0;
  }
  if (!WriteDdsFixtures(data / "dds", error)) return 0;
  if (!WriteSmallFont(data / "abc" / "small.abc", error)) return 0;
  // A small track: the fixture world of every object type, no lighting file.
  BuildTrigTables();
  World* saved = CurrentWorld;
  World* world = new World;
  BuildFixtureWorld(world, 0);
  const int written = WriteWorldFiles(data.string(), "Fixture", *world, 250, 0);
  delete world;
  CurrentWorld = saved;
  if (!written) return Fail(error, "data/wld/Fixture.wld");
  return WritePacketFixtures(data / "packets", error);
}
