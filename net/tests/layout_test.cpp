/*
 * Tests track layouts: how placed objects pack into 8-byte records, how edits and timing markers
 * change the world, and how layouts travel through files and packets. LayoutWorld sets up a small
 * world and resets the global state the layout code works on, so one must exist before a call that
 * touches the world. Tests add records directly with Add or through edit and chunk packets, then
 * read the world back with Records and compare byte for byte. The sending test captures outgoing
 * packets with Sent and replays them with Apply on fresh worlds, which must all end up alike.
 */
#include "world/layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/messages.h"
#include "core/texts.h"
#include "audio/sound.h"
#include "net/session.h"
#include "state/racesession.h"
#include "state/gamestate.h"
#include "net/packetbundle.h"
#include "state/racesettings.h"
#include "tools/datakit/layoutwriter.h"
#include "tools/testing/physicsbodies.h"
#include "tools/testing/testutil.h"
#include "world/placedobject.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;


// A flat world of ground at a height, room for every object, template 0 a
// cone allowed in layouts.
class LayoutWorld {
 public:
  explicit LayoutWorld(float groundHeight = 0.0f) {
    BuildTrigTables();
    ResetIdentityFrame();
    ResetTranslations();
    InitNamedColours();
    ResetMessageLines();
    TrackObject* ground = new FlatGround(1000.0f, groundHeight, 0);
    world = MakeWorld(1000.0f, 1, &ground);
    // The array is replaced by a zeroed one with WORLD_MAX_OBJECTS slots, as objects added later
    // need room. The ground keeps slot 0, so the first layout object lands in slot 1.
    delete[] world->objects;
    world->objects = new TrackObject*[WORLD_MAX_OBJECTS]{};
    world->objects[0] = ground;
    world->duplicators[0].flagBytes[2] = 1;
    world->BuildMapSquares();
    CurrentWorld = world;
    // Mode, name and markers are global and would otherwise carry over from the world before.
    LayoutState = LayoutStatus();
    LessonState = 0;
  }
  ~LayoutWorld() {
    // Cleared before the delete so that the global does not point at a freed world.
    CurrentWorld = nullptr;
    delete world;
  }
  // The layout objects packed, in world order.
  std::vector<LayoutObjectRecord> Records() const {
    std::vector<LayoutObjectRecord> out;
    // Layout objects sit at the end of the world's array. With the ground and three cones,
    // objectCount is 4 and layoutObjectCount 3, so the loop runs from 1 to 3.
    for (int i = world->objectCount - world->layoutObjectCount; i < world->objectCount; ++i) {
      LayoutObjectRecord r;
      PackLayoutObject(&r, static_cast<PlacedObject*>(world->objects[i]));
      out.push_back(r);
    }
    return out;
  }
  World* world;
};

// Takes plain ints and narrows them to the record's fields. x and y count 1/16 m and z counts 1/4
// m. Heading 128 is zero radians, and a full turn has 256 steps. Flag 0x80 makes the record a
// marker.
LayoutObjectRecord Record(int x, int y, int z, int flags, int templateIndex, int heading) {
  return {(int16_t)x, (int16_t)y, (int8_t)z, (uint8_t)flags, (uint8_t)templateIndex, (uint8_t)heading};
}

// The fields add up to exactly 8 bytes without padding, so comparing memory compares every field.
bool Same(const LayoutObjectRecord& a, const LayoutObjectRecord& b) { return memcmp(&a, &b, 8) == 0; }

// Each line with text replaces the one before it, so the last in array order remains, or "" when
// none holds text.
std::string LastLine() {
  std::string last;
  for (const MessageLine& line : CurrentLines)
    if (line.text[0]) last = line.text;
  return last;
}

// Returns the pointer itself, so a test can check which named colour was used and not merely an
// equal one. Null when no line holds text.
const Colour* LastColour() {
  const Colour* last = nullptr;
  for (const MessageLine& line : CurrentLines)
    if (line.text[0]) last = line.colour;
  return last;
}

// Returns 1 when the object was added and 0 when it was refused. By default the intersection test
// is off, so objects may be put on top of each other.
int Add(const LayoutObjectRecord& r, int test = 0, int rebuild = 0) {
  int needsBody = 0;
  return AddLayoutObject(r, test, rebuild, &needsBody);
}

TEST(LayoutRecord, HeadingsHeightsAndMarkers) {
  struct Heading {
    double radians;
    int byte;
    double readBack;
  } headings[] = {
      {0.0, 128, 0.0},
      {PI - 0.02, 255, PI - 2 * PI / 256},
      {PI - 0.01, 0, -PI},
      {PI, 0, -PI},
      {-PI, 0, -PI},
  };
  // A step is 2 pi / 256, about 0.0245 rad, and the nearest one is taken. pi - 0.02 is 127.2 steps
  // and gives 127 + 128 = 255. pi - 0.01 is 127.6 steps, which rounds to 128, and 128 + 128 = 256
  // wraps to 0, read back as -pi.
  for (const Heading& h : headings) {
    uint8_t b = LayoutHeadingByte((float)h.radians);
    EXPECT_EQ(b, h.byte) << h.radians;
    EXPECT_NEAR(LayoutHeadingFromByte(b), h.readBack, 1e-5) << h.radians;
  }
  EXPECT_NEAR(LayoutHeadingFromByte(255), 3.1170, 1e-4);

  struct Height {
    float metres;
    int z;
    bool added;
  } heights[] = {{40.0f, -96, false}, {-32.0f, -128, true}, {31.75f, 127, true}, {0.0f, 0, true}};
  // A signed byte of quarter metres reaches from -32 m to 31.75 m. 40 m would be 160, which wraps
  // to -96 and reads as -24 m. That record is refused in a world whose ground lies at 40 m.
  for (const Height& h : heights) {
    LayoutWorld w(h.metres);
    PlacedObject cone(MetresToFixed(3.0f), MetresToFixed(-2.0f));
    cone.templateIndex = 0;
    cone.height = h.metres;
    LayoutObjectRecord r;
    PackLayoutObject(&r, &cone);
    EXPECT_EQ(r.z, h.z) << h.metres;
    // 3 m and -2 m in sixteenths of a metre.
    EXPECT_EQ(r.x, 48);
    EXPECT_EQ(r.y, -32);
    EXPECT_EQ(Add(r), h.added ? 1 : 0) << h.metres;
    if (h.added) {
      auto* added = static_cast<PlacedObject*>(w.world->objects[1]);
      EXPECT_FLOAT_EQ(added->height, h.metres);
      EXPECT_EQ(added->templateIndex, 0);
    }
  }

  LayoutWorld w;
  // With 0x80 set, the low two bits hold the checkpoint number and the bits above them the size.
  // 0x80 alone, without a size, is a start position. 0x80 + 4 * 6 + 1 is checkpoint 1 with size 6.
  // A size with number 0 is the finish line.
  ASSERT_EQ(Add(Record(0, 0, 0, 0x80, 0, 128)), 1);
  ASSERT_EQ(Add(Record(16, 0, 0, 0x80 + 4 * 6 + 1, 0, 128)), 1);
  auto* start = static_cast<PlacedObject*>(w.world->objects[1]);
  auto* line = static_cast<PlacedObject*>(w.world->objects[2]);
  EXPECT_EQ(LayoutMarkerKind(start), 1);
  EXPECT_EQ(start->flags, (uint32_t)PLACED_MARKER);
  EXPECT_EQ(LayoutMarkerKind(line), 3);
  EXPECT_EQ(line->markerSize * 2, 12);
  // A marker has no template in the world, yet it packs back to template byte 0, as the comparison
  // below shows.
  EXPECT_EQ(line->templateIndex, -1);
  EXPECT_TRUE(LayoutHasStart());
  EXPECT_TRUE(Same(w.Records()[1], Record(16, 0, 0, 0x80 + 4 * 6 + 1, 0, 128)));

  // The old form: a 16-bit height in 1/16 m, no flags.
  const uint8_t old[] = {'Z', 'V', 'R', 'L', 'Y', 'T', 0, 245, 16, 0, 0xE0, 0xFF, 40, 0, 3, 128};
  DataFile stream;
  int headerByte = 0, version = 0;
  ASSERT_TRUE(stream.OpenMemory(old, &headerByte, &version, sizeof old));
  LayoutObjectRecord r;
  ReadLayoutRecord(&stream, &r, version);
  // Height 40 in sixteenths is 2.5 m, which is 10 in quarter metres. The bytes E0 FF are -32, and
  // the flags the old form lacks become 0.
  EXPECT_TRUE(Same(r, Record(16, -32, 10, 0, 3, 128)));
}

TEST(LayoutEdits, AddDeleteClearAndLimits) {
  LayoutWorld w;
  // Builds an edit packet as it arrives from the network: type, sub-code, two zero bytes, then the
  // record from byte 4. Unlike Add with its defaults, an add made this way is tested for
  // intersections.
  auto edit = [](int subCode, const LayoutObjectRecord& r) {
    uint8_t packet[12] = {PACKET_LAYOUT_EDIT, (uint8_t)subCode};
    memcpy(packet + 4, &r, 8);
    ApplyLayoutEdit(packet, 12);
  };
  // b stands 10 m from a, well clear of it.
  const LayoutObjectRecord a = Record(0, 0, 0, 0, 0, 128), b = Record(160, 0, 0, 0, 0, 100);
  edit(LAYOUT_EDIT_ADD, a);
  EXPECT_EQ(w.world->layoutObjectCount, 1);
  // The same place again: the cones intersect.
  LastPlayedSample = PlayedSample{-1, 0, 0};
  edit(LAYOUT_EDIT_ADD, a);
  EXPECT_EQ(w.world->layoutObjectCount, 1);
  EXPECT_EQ(LastLine(), "Can't add... intersecting object");
  EXPECT_EQ(LastColour(), &ColourPaleBlue);
  EXPECT_EQ(LastPlayedSample.sample, 14);
  EXPECT_FLOAT_EQ(LastPlayedSample.left, 0.5f);
  EXPECT_FLOAT_EQ(LastPlayedSample.right, 0.5f);
  // A guest hears nothing of a refused edit; the host does.
  for (int host : {0, 1}) {
    MultiplayerActive = 1;
    MultiplayerHostFlag = host;
    LastPlayedSample = PlayedSample{-1, 0, 0};
    edit(LAYOUT_EDIT_ADD, a);
    EXPECT_EQ(LastPlayedSample.sample, host ? 14 : -1) << host;
  }
  // These globals outlive the test's world, so they are put back by hand.
  MultiplayerActive = MultiplayerHostFlag = 0;
  // Two identical objects without the test: a delete takes the first only.
  ASSERT_EQ(Add(b), 1);
  ASSERT_EQ(Add(a), 1);
  edit(LAYOUT_EDIT_DELETE, a);
  // The world held a, b and a again. One a is gone, so b and a single a remain.
  ASSERT_EQ(w.world->layoutObjectCount, 2);
  int left = 0;
  for (const LayoutObjectRecord& r : w.Records()) left += Same(r, a);
  EXPECT_EQ(left, 1);
  edit(LAYOUT_EDIT_DELETE, Record(1, 1, 0, 0, 0, 0));   // matches nothing
  EXPECT_EQ(w.world->layoutObjectCount, 2);
  // A second finish line is refused silently.
  ResetMessageLines();
  ASSERT_EQ(Add(Record(320, 0, 0, 0x80 + 4 * 5, 0, 128)), 1);
  EXPECT_EQ(Add(Record(480, 0, 0, 0x80 + 4 * 5, 0, 128)), 0);
  EXPECT_EQ(LastLine(), "");
  // The clear also clears the session's results.
  RaceSession session;
  // Filled with results first, so that the zeros checked below must come from the clear.
  session.resultCount = 2;
  session.results[0].laps = 7;
  CurrentRaceSession = &session;
  edit(LAYOUT_EDIT_CLEAR, Record(0, 0, 0, 0, 0, 0));
  // The session is a local variable, so the global must let go of it before the test ends.
  CurrentRaceSession = nullptr;
  EXPECT_EQ(session.resultCount, 0);
  EXPECT_EQ(session.results[0].laps, 0);
  EXPECT_EQ(w.world->layoutObjectCount, 0);
  // The clear leaves the track's own object, the ground, in place.
  EXPECT_EQ(w.world->objectCount, 1);
  // 512 layout objects at most.
  for (int k = 0; k < LAYOUT_MAX_OBJECTS; ++k) ASSERT_EQ(Add(Record(k % 32 * 32, k / 32 * 32, 0, 0, 0, 128)), 1);
  // The 512 cones stand in 16 rows of 32, 2 m apart, from the origin outwards. This one is 50 m
  // away on the other side, so the limit is what refuses it and not a cone in its place.
  EXPECT_EQ(Add(Record(-800, -800, 0, 0, 0, 128)), 0);
  EXPECT_EQ(w.world->layoutObjectCount, LAYOUT_MAX_OBJECTS);
}

// Markers count as timing lines only when the set is complete: a finish line and checkpoints
// numbered from 1 without a gap. The count includes the finish, so two checkpoints give 3. In a
// lesson the lines count as usual but no message appears.
TEST(LayoutMarkers, Reports) {
  struct Case {
    const char* what;
    std::vector<int> flags;   // marker records
    int worldLines;
    int lesson;
    const char* line;         // the last message, "" none
    int count;
  } cases[] = {
      {"finish, checkpoints 1 and 3", {0x80 + 8, 0x80 + 8 + 1, 0x80 + 8 + 3}, 0, 0, "Checkpoint 2 not found", 0},
      {"a finish alone", {0x80 + 8}, 0, 0, "Finish line but no checkpoints", 0},
      {"a checkpoint alone", {0x80 + 8 + 1}, 0, 0, "No finish line - laps will not be timed", 0},
      {"a lone start, the track's own lines", {0x80}, 3, 0, "", 0},
      {"a lone start, no lines", {0x80}, 0, 0, "No checkpoints - laps will not be timed", 0},
      {"finish and two checkpoints", {0x80 + 8, 0x80 + 8 + 1, 0x80 + 8 + 2}, 0, 0, "Autocross : 2 checkpoints", 3},
      {"finish and one checkpoint", {0x80 + 8, 0x80 + 8 + 1}, 0, 0, "Autocross : 1 checkpoint", 2},
      {"during a lesson", {0x80 + 8, 0x80 + 8 + 1}, 0, 1, "", 2},
  };
  for (const Case& c : cases) {
    LayoutWorld w;
    w.world->timingLineCount = c.worldLines;
    int x = 0;
    // Markers are placed 4 m apart.
    for (int f : c.flags) ASSERT_EQ(Add(Record(x += 64, 0, 0, f, 0, 128)), 1) << c.what;
    // Emptied after the adds and before the rebuild, so the line checked comes from the rebuild
    // alone.
    ResetMessageLines();
    LessonState = c.lesson;
    RebuildLayoutMarkers(1);
    LessonState = 0;
    EXPECT_EQ(LastLine(), c.line) << c.what;
    EXPECT_EQ(LayoutState.timingLineCount, c.count) << c.what;
  }
  // The entries: heading pi/2 is crossed along -x.
  LayoutWorld w;
  // Heading byte 192 is 64 steps past 128, a quarter turn or pi/2.
  ASSERT_EQ(Add(Record(32, 16, 0, 0x80 + 4 * 3, 0, 192)), 1);
  RebuildLayoutMarkers(0);
  const LayoutMarkerEntry& finish = LayoutState.markers[0];
  // World positions have 65536 to the metre, so a sixteenth of a metre is 4096. Record x 32 is 2
  // m, or 131072. The normal and tangent use the same scale, 65536 being length 1.
  EXPECT_EQ(finish.position.x, 32 * 4096);
  EXPECT_EQ(finish.position.y, 16 * 4096);
  EXPECT_EQ(finish.normal.x, -65536);
  EXPECT_EQ(finish.normal.y, 0);
  EXPECT_EQ(finish.tangent.y, 65536);
  EXPECT_EQ(finish.size, 3 * 65536);
  ClearLayoutMarkers();
  EXPECT_EQ(LayoutState.markers[0].size, 0);

  // A start position: its place and heading, and the wrong-way check off.
  ASSERT_EQ(Add(Record(-64, 48, 8, 0x80, 0, 192)), 1);
  // Set beforehand so that the 0 below can only come from the rebuild.
  AutoKickArmed = 1;
  RebuildLayoutMarkers(0);
  EXPECT_EQ(AutoKickArmed, 0);
  EXPECT_EQ(LayoutState.startX, -64 * 4096);
  EXPECT_EQ(LayoutState.startY, 48 * 4096);
  EXPECT_NEAR(LayoutState.startHeading, PI / 2, 1e-5);
}

TEST(LayoutChunks, HostileChunksAndNames) {
  LayoutWorld w;
  // The count byte announces 200 records, but a full chunk of 132 bytes is a 4-byte head and 16
  // records of 8 bytes.
  uint8_t packet[132] = {PACKET_LAYOUT_CHUNK, 200, 1};
  ReceiveLayoutChunk(packet, 132, 1);
  EXPECT_EQ(w.world->layoutObjectCount, 0);
  // Three records announced, two arrived.
  std::vector<uint8_t> cut = {PACKET_LAYOUT_CHUNK, 3, 1, 0};
  for (int k = 0; k < 2; ++k) {
    LayoutObjectRecord r = Record(64 * k, 0, 0, 0, 0, 128);
    cut.insert(cut.end(), (uint8_t*)&r, (uint8_t*)&r + 8);
  }
  // Three records need 4 + 24 = 28 bytes and 20 arrive. The whole chunk is refused, including the
  // two records that are complete.
  ReceiveLayoutChunk(cut.data(), (int)cut.size(), 1);
  EXPECT_EQ(w.world->layoutObjectCount, 0);
  // The same bytes with a matching count are taken, which shows that the count was the reason for
  // the refusal.
  cut[1] = 2;
  ReceiveLayoutChunk(cut.data(), (int)cut.size(), 1);
  EXPECT_EQ(w.world->layoutObjectCount, 2);

  // Names with path separators or a colon, an empty name and one with a control character are
  // refused alike by saving, loading and lesson loading.
  for (const char* name : {"..\\x", "../x", "a:b", "", "bad\x01name"}) {
    EXPECT_EQ(SaveLayout(name, nullptr), 0) << name;
    EXPECT_EQ(LoadLayout(name, 0), 0) << name;
    EXPECT_EQ(LoadLessonLayout(name), 0) << name;
  }
}

TEST(LayoutFiles, SavedAndReadBack) {
  TempFolder folder;
  std::filesystem::create_directories("data/layout");
  std::vector<LayoutObjectRecord> saved;
  {
    LayoutWorld w;
    RaceLaps = 5;
    // Together with the start marker below, 34 records are saved. Positions and headings differ
    // from cone to cone, so a swapped or shifted record would show in the comparison.
    for (int k = 0; k < 33; ++k) ASSERT_EQ(Add(Record(k * 40, -k * 8, 0, 0, 0, 3 * k)), 1);
    ASSERT_EQ(Add(Record(-40, 0, 0, 0x80, 0, 128)), 1);
    saved = w.Records();
    ASSERT_EQ(SaveLayout("AS1_test", nullptr), 1);
    EXPECT_EQ(LayoutState.mode, 1);
    EXPECT_STREQ(LayoutState.name, "AS1_test");
  }
  // No temporary file may remain beside the layout once it has been saved.
  EXPECT_FALSE(std::filesystem::exists("data/layout/AS1_test.lyt.tmp~"));
  {
    LayoutWorld w;
    // Set to another value than the saved 5, so that the 5 checked below must come from the file.
    RaceLaps = 0;
    DataFile file;
    int headerByte = 0, version = 0;
    ASSERT_TRUE(file.Open(nullptr, "data\\layout\\AS1_test.lyt", LAYOUT_MAGIC, &headerByte, &version,
                          LAYOUT_FILE_VERSION));
    EXPECT_EQ(version, LAYOUT_FILE_VERSION);
    ASSERT_EQ(ReadLayoutBody(&file, version, 1, 1), 1);
    EXPECT_EQ(RaceLaps, 5);
    std::vector<LayoutObjectRecord> back = w.Records();
    ASSERT_EQ(back.size(), saved.size());
    // Compared index by index: the order must survive the file as well as the contents.
    for (size_t i = 0; i < back.size(); ++i) EXPECT_TRUE(Same(back[i], saved[i])) << i;
  }
  {
    // A count beyond the records the file holds is refused, nothing added.
    std::vector<unsigned char> bytes = ReadWholeFile("data/layout/AS1_test.lyt");
    // The count follows the 8-byte header. 40 is more than the 34 records saved.
    bytes[8] = 40;
    FILE* f = fopen("data/layout/AS1_short.lyt", "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
    LayoutWorld w;
    EXPECT_EQ(LoadLayout("AS1_short", 0), 0);
    EXPECT_EQ(LastLine(), "Corrupted file data\\layout\\AS1_short.lyt");
    EXPECT_EQ(LayoutState.mode, 0);
  }
}

// The game packets a call puts into the frame's bundle, in order (also when
// the call completes the bundle: its bytes stay in place).
template <typename F>
std::vector<std::vector<uint8_t>> Sent(F call) {
  // Zeroed so that a zero length byte marks the end of what the call wrote. Byte 0 holds the fill
  // position, which starts just after the bundle's header.
  memset(PacketBundle, 0, sizeof PacketBundle);
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  int start = BUNDLE_HEADER_BYTES;
  int before = PacketBundle[0];
  call();
  // A fill position that moved on marks the end of the new packets. If it did not, the bundle was
  // completed and reset during the call, or nothing was written. The scan then covers the whole
  // buffer and stops at the first zero length.
  int end = PacketBundle[0] > before ? PacketBundle[0] : PACKET_BUNDLE_SIZE;
  std::vector<std::vector<uint8_t>> out;
  for (int p = start; p < end && PacketBundle[p] != 0;) {
    // Each packet is stored as a length byte and then that many bytes, so the next one starts 1 +
    // n further on. A length that would run past the buffer ends the scan.
    int n = PacketBundle[p];
    if (p + 1 + n > PACKET_BUNDLE_SIZE) break;
    out.emplace_back(PacketBundle + p + 1, PacketBundle + p + 1 + n);
    p += 1 + n;
    if (PacketBundle[0] == BUNDLE_HEADER_BYTES) break;   // completed: one chunk went out
  }
  // Leaves the bundle empty for whatever runs next.
  PacketBundle[0] = BUNDLE_HEADER_BYTES;
  return out;
}

// Applies looped-back layout packets as the frame's handler will.
void Apply(const std::vector<uint8_t>& packet) {
  // Other packets, such as the race length sent with a layout, are passed over, so replaying
  // changes only the layout.
  if (packet[0] == PACKET_LAYOUT_EDIT) ApplyLayoutEdit(packet.data(), (int)packet.size());
  if (packet[0] == PACKET_LAYOUT_CHUNK) ReceiveLayoutChunk(packet.data(), (int)packet.size(), 1);
}

TEST(LayoutFiles, SentInChunksAndAppliedAlike) {
  TempFolder folder;
  std::filesystem::create_directories("data/layout");
  std::vector<LayoutObjectRecord> records;
  // 33 records are two full chunks of 16 and one left over, which exercises both full chunks and a
  // partly filled last one.
  for (int k = 0; k < 33; ++k) records.push_back(Record(k * 24 - 400, k % 5 * 40, 0, 0, 0, 7 * k));
  ASSERT_EQ(WriteLayoutFile("data/layout/EL1_cones.lyt", records, 0), 1);
  ASSERT_EQ(WriteLayoutFile("data/layout/EL1_empty.lyt", {}, 4), 1);

  std::vector<std::vector<uint8_t>> all;
  {
    LayoutWorld w;
    auto start = Sent([] { ASSERT_EQ(LoadLayout("EL1_cones", 0), 1); });
    ASSERT_EQ(start.size(), 2u);
    // The first packet is an edit that clears the layout, so the receivers start from nothing
    // before the chunks arrive.
    EXPECT_EQ(start[0], std::vector<uint8_t>({45, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(start[1], std::vector<uint8_t>({28, 0, 1, 0}));   // race length 0 goes as 1
    EXPECT_EQ(LayoutState.mode, 2);
    all = start;
    std::vector<int> counts, lasts;
    // Loading only queues the objects. Each SendLayoutChunk call sends the next chunk and lowers
    // objectsToSend until it reaches 0.
    while (LayoutState.objectsToSend > 0) {
      auto chunk = Sent([] { SendLayoutChunk(); });
      ASSERT_EQ(chunk.size(), 1u);
      // The packet keeps its full length even when it carries one record. The count in byte 1 says
      // how many are valid, and byte 2 marks the last chunk.
      ASSERT_EQ(chunk[0].size(), 132u);
      counts.push_back(chunk[0][1]);
      lasts.push_back(chunk[0][2]);
      all.push_back(chunk[0]);
    }
    EXPECT_EQ(counts, std::vector<int>({16, 16, 1}));
    EXPECT_EQ(lasts, std::vector<int>({0, 0, 1}));
    // With nothing left to send, a further call puts no packet into the bundle.
    EXPECT_TRUE(Sent([] { SendLayoutChunk(); }).empty());

    // An empty layout sends the clear and its stored race length, 4, but no chunks.
    auto none = Sent([] { ASSERT_EQ(LoadLayout("EL1_empty", 1), 1); });
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[1], std::vector<uint8_t>({28, 0, 4, 0}));
    EXPECT_EQ(LayoutState.objectsToSend, 0);
    EXPECT_EQ(LayoutState.mode, 1);

    // Loaded by the host itself with its track, a layout without a stored
    // race length leaves the race length alone.
    auto own = Sent([] { ASSERT_EQ(LoadLayout("EL1_cones", 1), 1); });
    ASSERT_EQ(own.size(), 1u);
    EXPECT_EQ(own[0][0], PACKET_LAYOUT_EDIT);
    while (LayoutState.objectsToSend > 0) Sent([] { SendLayoutChunk(); });
  }
  std::vector<LayoutObjectRecord> first;
  // Two fresh worlds stand in for two machines that receive the same packets. Both must hold the
  // file's records in the file's order.
  for (int machine = 0; machine < 2; ++machine) {
    LayoutWorld w;
    ASSERT_EQ(Add(Record(1000, 1000, 0, 0, 0, 128)), 1);   // cleared by the first packet
    for (const auto& packet : all) Apply(packet);
    std::vector<LayoutObjectRecord> got = w.Records();
    // Exactly 33 objects, so the cone placed beforehand did not survive the clear.
    ASSERT_EQ(got.size(), records.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], records[i])) << i;
    if (machine == 0) first = got;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(Same(got[i], first[i])) << i;
  }

  // A lesson layout is read straight into the world, without packets.
  std::filesystem::create_directories("data/lesson");
  ASSERT_EQ(WriteLayoutFile("data/lesson/first.lyt", records, 3), 1);
  LayoutWorld w;
  EXPECT_EQ(LoadLessonLayout("missing"), 0);
  // A lesson file that cannot be found leaves the layout mode untouched.
  EXPECT_EQ(LayoutState.mode, 0);
  EXPECT_EQ(LoadLessonLayout("first"), 1);
  EXPECT_EQ(w.world->layoutObjectCount, 33);
  // The race length stored in the lesson file is applied at once, together with its 33 objects.
  EXPECT_EQ(RaceLaps, 3);
  EXPECT_EQ(LayoutState.mode, 2);
  EXPECT_STREQ(LayoutState.name, "first");
}

}  // namespace
