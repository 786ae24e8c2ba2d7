// The loader's states and their texts, the time budget, the clamps of the
// requested configuration, scheme and direction, and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <limits>
#include <utility>
#include <vector>

#include "core/config.h"
#include "world/lodmeshobject.h"
#include "world/strip.h"
#include "world/tests/worldfixture.h"
#include "world/tests/worldfloatcases.h"
#include "world/trackobject.h"
#include "tools/testing/simobservers.h"

namespace {

// Steps the loader and records the status after each call, the finishing one included. What Open
// itself sets is not in the list. The limit of 100 calls keeps a loader that never reports done
// from hanging the test.
std::vector<std::string> Statuses(World* world) {
  std::vector<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    int done = world->LoadStep();
    // The text is copied into a string here, so a later step that changes statusText leaves the
    // recorded entry alone.
    seen.push_back(world->statusText);
    if (done) break;
  }
  return seen;
}

// Loads the same world twice, without and with custom textures, and compares the full sequence of
// status texts. Each step shows the text of the state it leaves the loader in, so a state added to
// the loader needs its text in this list.
TEST(WorldLoader, StatusTextsInOrder) {
  WorldFolder folder;
  World source;
  BuildFixtureWorld(&source, 0);
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, 250, 0));
  const std::vector<std::string> head = {"Colours", "Duplicators", "Light schemes", "Reading objects", "Lighting info",
                                         "Bump textures", "Initialising colours", "Check points", "Extra data",
                                         "Start objects", "Map squares", "Path initialisation"};
  for (int custom = 0; custom < 2; ++custom) {
    Config.customTextures = custom;
    World world;
    ASSERT_EQ(world.Open("Ashgrove", "As", 0, 0, 1, 0, 0), 1);
    // Open already shows the first text, before any LoadStep, which is why "Paths" is missing from
    // the expected list.
    EXPECT_STREQ(world.statusText, "Paths");
    EXPECT_TRUE(world.IsLoading());
    std::vector<std::string> expected = head;
    // Custom textures add one state between path initialisation and texture loading: 12 + 3 = 15
    // texts without them, 16 with them.
    if (custom) expected.push_back("Average colours");
    for (const char* s : {"Loading textures", "Path adjustment", "FINISHED"}) expected.push_back(s);
    EXPECT_EQ(Statuses(&world), expected) << custom;
    EXPECT_EQ(world.loaderState, 0);
    EXPECT_FALSE(world.IsLoading());
    // A preload after a display change is state 17, which is not loading.
    world.BeginPreload();
    EXPECT_EQ(world.loaderState, 17);
    EXPECT_EQ(world.rebuildState, 5);
    // IsLoading stays false during a preload although LoadStep still has to be called until it
    // reports done, so it cannot serve as the sign that nothing is left to do.
    EXPECT_FALSE(world.IsLoading());
    EXPECT_GT(LoadAll(&world), 0);
    EXPECT_STREQ(world.statusText, "FINISHED");
  }
}

// Shows that one LoadStep reads objects until its time is used up and that the next call continues
// where it stopped. The fake clock moves only through the hook, which makes the number of objects
// in a slice exact.
TEST(WorldLoader, BudgetEndsBetweenObjects) {
  WorldFolder folder;
  Config.customTextures = 0;
  World source;
  BuildFixtureWorld(&source, 0);
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, 250, 0));
  World world;
  ASSERT_EQ(world.Open("Ashgrove", "As", 0, 0, 1, 0, 0), 1);
  // Four steps take the loader through its first four states, up to the reading of objects, which
  // is state 5.
  for (int i = 0; i < 4; ++i) world.LoadStep();
  ASSERT_EQ(world.loaderState, 5);
  // Each object takes 30 ms: a slice of 50 ms takes two.
  LoaderObjectHook = [] { SysAdvanceFakeClock(30); };
  // After the first object 30 ms have passed, less than 50, so a second is read; at 60 ms the
  // slice ends with two objects done.
  world.LoadStep();
  EXPECT_EQ(world.loadPosition, 2);
  EXPECT_STREQ(world.statusText, "Reading objects");
  world.LoadStep();
  EXPECT_EQ(world.loadPosition, 4);
  EXPECT_EQ(world.objects[3]->TypeId(), 4);
  // Objects 0 to 3 are read and the fifth slot is still empty, so the slice ended between two
  // objects and not inside one.
  EXPECT_EQ(world.objects[4], nullptr);
  while (world.loaderState == 5) world.LoadStep();
  // The hook is global; left in place it would advance the clock in later tests too.
  LoaderObjectHook = nullptr;
  EXPECT_EQ(world.objectCount, source.objectCount);
  EXPECT_STREQ(world.statusText, "Lighting info");
  // States 6 to 13 are eight calls, 15 and 16 two more. State 14, the average colours, is left out
  // because customTextures is 0.
  EXPECT_EQ(LoadAll(&world), 10);   // states 6-13, 15 and 16
}

// The first three values are requests to Open, and reversible is what the file's path permits. The
// wanted configuration counts from 1 and the scheme from 0, so with two of each a request of 3 and
// 5 ends as 2 and 1.
struct ClampCase {
  int config, scheme, reverse, reversible;
  int wantConfig, wantScheme, wantReversed;
};

TEST(WorldLoader, RequestsAreClamped) {
  WorldFolder folder;
  const ClampCase cases[] = {
      {0, 0, 0, 1, 1, 0, 0},  {-1, -1, 0, 1, 1, 0, 0}, {3, 5, 0, 1, 2, 1, 0},
      {1, 1, 1, 0, 1, 1, 0},  // reverse asked on a path that may not be driven reversed
      {1, 0, 1, 1, 1, 0, 1},
  };
  for (const ClampCase& c : cases) {
    World source;
    BuildFixtureWorld(&source, 0);
    // The flag is cleared on configs[0], which is configuration 1, the one requested by the case
    // with reversible 0.
    if (!c.reversible) source.configs[0].path.flags &= ~PATH_REVERSIBLE;
    ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, 250, 0));
    World world;
    // Open takes the direction before the scheme, unlike the order of the fields in ClampCase.
    ASSERT_EQ(world.Open("Ashgrove", "As", 0, 0, c.config, c.reverse, c.scheme), 1);
    ASSERT_GT(LoadAll(&world), 0);
    ASSERT_EQ(world.configCount, 2);
    EXPECT_EQ(world.config, c.wantConfig) << c.config;
    EXPECT_EQ(world.lightScheme, c.wantScheme) << c.scheme;
    EXPECT_EQ(world.reversed, c.wantReversed) << c.reverse;
    const TrackPath& loaded = world.configs[world.config - 1].path;
    const TrackPath& written = source.configs[world.config - 1].path;
    int last = written.nodeCount - 1;
    // Driving in reverse turns the node order around, so the first loaded node must be the last
    // one written; forward, it stays the first.
    EXPECT_EQ(loaded.nodes[0].position.x, written.nodes[c.wantReversed ? last : 0].position.x);
  }
}

// Offset of the first run of the bytes in the file, or -1.
long Find(const std::vector<unsigned char>& bytes, const std::vector<unsigned char>& what) {
  auto at = std::search(bytes.begin(), bytes.end(), what.begin(), what.end());
  // The -1 for a missing pattern is caught by Patch, which then leaves the file alone.
  return at == bytes.end() ? -1 : at - bytes.begin();
}

// The bytes of a 32-bit value as the file stores it, lowest first: 257 gives 1, 1, 0, 0.
std::vector<unsigned char> Int32(int32_t v) {
  return {(unsigned char)v, (unsigned char)(v >> 8), (unsigned char)(v >> 16), (unsigned char)(v >> 24)};
}

// A world with an object record of a type that has no class.
class TypeTwelve : public TrackObject {
 public:
  int TypeId() override { return 12; }
};

// What one damaged world should lead to. The two kinds of failure differ in when they show: Open
// gives 0 at once, or it gives 1 and a later LoadStep gives up.
struct Failure {
  const char* name;
  const char* message;   // the last message line, "" none
  int openFails;         // Open refuses; else LoadStep fails the load
};

// Writes the fixture, lets the case damage it, and opens and loads it.
void ExpectFailure(const WorldFolder& folder, const Failure& f, void (*prepare)(World*),
                   void (*damage)(const WorldFolder&), const char* track = "Ashgrove") {
  SCOPED_TRACE(f.name);
  World source;
  BuildFixtureWorld(&source, 0);
  if (prepare) prepare(&source);
  // The lighting file is written for one case alone, chosen by its name, so renaming "missing lgh"
  // would leave nothing for that case to remove.
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, 250, std::string(f.name) == "missing lgh"));
  // The two hooks work on different sides of the writing: prepare changes the world and so yields
  // a well-formed file with bad content, while damage changes the finished files on disk.
  if (damage) damage(folder);
  // Cleared after the writing and just before Open, so that the message checked at the end comes
  // from this load.
  ClearMessageLines();
  Config.customTextures = 0;
  World* world = new World;
  int opened = world->Open(track, "As", 0, 0, 1, 0, 0);
  if (f.openFails) {
    EXPECT_EQ(opened, 0);
  } else {
    ASSERT_EQ(opened, 1);
    // A failed load still has to report done; afterwards the world is empty, idle and has closed
    // its file.
    EXPECT_GT(LoadAll(world), 0);
    EXPECT_EQ(world->objectCount, 0);
    EXPECT_EQ(world->configCount, 0);
    EXPECT_EQ(world->loaderState, 0);
    EXPECT_FALSE(world->worldFile.IsOpen());
  }
  EXPECT_EQ(LastMessage(), f.message);
  delete world;
}

// Overwrites bytes in place and keeps the file's length. A negative offset, such as Find's -1, is
// a test failure and nothing is written.
void Patch(const WorldFolder& folder, long offset, const std::vector<unsigned char>& bytes) {
  auto file = ReadWholeFile(folder.path("Ashgrove.wld"));
  ASSERT_GE(offset, 0);
  std::copy(bytes.begin(), bytes.end(), file.begin() + offset);
  WriteWholeFile(folder.path("Ashgrove.wld"), file);
}

// A load that fails a check is refused with the file's name.
constexpr const char* CUT = "Corrupted file data\\wld\\Ashgrove.wld";

TEST(WorldLoader, DamagedAndMissingFiles) {
  WorldFolder folder;
  ExpectFailure(folder, {"unknown name", "Unknown track", 1}, nullptr, nullptr, "Nowhere");
  // "Bramwell" gets past the name check that stops "Nowhere", but no file was written for it,
  // hence the other message.
  ExpectFailure(folder, {"missing file", "Track not found", 1}, nullptr, nullptr, "Bramwell");
  // The byte at offset 7 is the version, directly behind the magic and inside the 8 bytes that
  // Open needs.
  ExpectFailure(folder, {"version 248", "Obsolete track", 1}, nullptr,
                [](const WorldFolder& f) { Patch(f, 7, {248}); });
  // A file that is there but opens as no world file names itself.
  ExpectFailure(folder, {"wrong magic", CUT, 1}, nullptr,
                [](const WorldFolder& f) { Patch(f, 0, {'Q', 'Z', 'W', 'O', 'R', 'X'}); });
  ExpectFailure(folder, {"empty file", CUT, 1}, nullptr,
                [](const WorldFolder& f) { WriteWholeFile(f.path("Ashgrove.wld"), {}); });
  ExpectFailure(folder, {"version 251", "File was created by a later version : data\\wld\\Ashgrove.wld", 1},
                nullptr, [](const WorldFolder& f) { Patch(f, 7, {251}); });
  // The world is written with a lighting file, which is then deleted. Open still succeeds, as the
  // lack is noticed only during loading.
  ExpectFailure(folder, {"missing lgh", "WLD : MISSING FILE", 0}, nullptr,
                [](const WorldFolder& f) { std::filesystem::remove(f.path("As.lgh")); });
  // Offset 8 + 48 = 56 holds the number of configurations in two bytes, lowest first. The fixture
  // has 2; 16 and, in the next case, 0 are refused.
  ExpectFailure(folder, {"16 configurations", CUT, 0}, nullptr,
                [](const WorldFolder& f) { Patch(f, 8 + 48, {16, 0}); });
  ExpectFailure(folder, {"0 configurations", CUT, 0}, nullptr,
                [](const WorldFolder& f) { Patch(f, 8 + 48, {0, 0}); });
  ExpectFailure(folder, {"unknown type", CUT, 0},
                [](World* w) { w->objects[w->objectCount++] = new TypeTwelve; }, nullptr);
  ExpectFailure(folder, {"257 camera points", CUT, 0}, nullptr, [](const WorldFolder& f) {
    // The count 3 alone could match many places in the file, so the search takes the two
    // coordinates behind it as well, 12 bytes together. Patching the count then leaves those
    // coordinates untouched.
    std::vector<unsigned char> count = Int32(3), first = Int32(MetresToFixed(-100.0f));
    count.insert(count.end(), first.begin(), first.end());
    count.insert(count.end(), first.begin(), first.end());
    Patch(f, Find(ReadWholeFile(f.path("Ashgrove.wld")), count), Int32(257));
  });
  // Index 8 exists but is the tree, so this tests the type of the object at a strip's end and not
  // the range of the index.
  ExpectFailure(folder, {"strip end names a tree", CUT, 0},
                [](World* w) { static_cast<StripObject*>(w->objects[2])->endIndices[1] = 8; }, nullptr);
  // There are three camera points, numbered 0 to 2, so 3 is the first index past them.
  ExpectFailure(folder, {"camera triangle point", CUT, 0}, [](World* w) { w->cameraTriangles[0].points[1] = 3; },
                nullptr);
  ExpectFailure(folder, {"strip texture", CUT, 0},
                [](World* w) { static_cast<StripObject*>(w->objects[2])->surfaces[0].texture = 3; }, nullptr);
}

// Floats that no sound world holds: each refused with the file's name.
TEST(WorldLoader, FloatsOutOfTheirRangesAreRefused) {
  WorldFolder folder;
  constexpr float NOT_A_NUMBER = std::numeric_limits<float>::quiet_NaN();
  constexpr float INFINITE = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    void (*prepare)(World*);
  };
  const Case cases[] = {
      {"first node all NaN",
       [](World* w) {
         PathNode& n = w->configs[0].path.nodes[0];
         for (float* v : {&n.direction[0], &n.direction[1], &n.direction[2], &n.leftLimit, &n.rightLimit,
                          &n.leftEdge, &n.rightEdge})
           *v = NOT_A_NUMBER;
       }},
      {"node direction zero",
       [](World* w) {
         for (float& d : w->configs[1].path.nodes[3].direction) d = 0.0f;
       }},
      {"node direction huge", [](World* w) { w->configs[0].path.nodes[2].direction[0] = 3e9f; }},
      {"node limit infinite", [](World* w) { w->configs[0].path.nodes[4].rightLimit = INFINITE; }},
      {"node edge 2 km out", [](World* w) { w->configs[0].path.nodes[1].leftEdge = -2000.0f; }},
      {"node limits crossed",
       [](World* w) { std::swap(w->configs[0].path.nodes[1].leftLimit, w->configs[0].path.nodes[1].rightLimit); }},
      {"texture parameter NaN", [](World* w) { w->textureParameters[11] = NOT_A_NUMBER; }},
      {"texture parameter 100", [](World* w) { w->textureParameters[0] = 100.0f; }},
      {"sun intensity NaN", [](World* w) { w->lightSchemes[1].sunIntensity = NOT_A_NUMBER; }},
      {"ambient intensity below 0", [](World* w) { w->lightSchemes[0].ambientIntensity = -1.0f; }},
      {"view range infinite", [](World* w) { w->lightSchemes[0].viewRange = INFINITE; }},
      {"sun heading 1e30", [](World* w) { w->lightSchemes[1].sunHeading = 1e30f; }},
      {"dome height NaN", [](World* w) { w->domeHeight = NOT_A_NUMBER; }},
      {"camera area height infinite", [](World* w) { w->cameraTriangles[0].height = -INFINITE; }},
      {"decoration density NaN", [](World* w) { w->decorationDensity = NOT_A_NUMBER; }},
      {"mesh lighting value NaN",
       [](World* w) { static_cast<LodMeshObject*>(w->objects[2])->lighting[1].value = NOT_A_NUMBER; }},
  };
  // These worlds are changed before they are written, so the file is complete and its structure
  // sound; Open accepts it and the refusal has to come from the value checks while loading.
  for (const Case& c : cases) ExpectFailure(folder, {c.name, CUT, 0}, c.prepare, nullptr);
}

// The widest values of every range load as they were written.
TEST(WorldLoader, FloatsAtTheEdgesOfTheirRangesLoad) {
  // The counterpart of the refusals above: it pins the limits as inclusive, so a range narrowed by
  // mistake fails here. Edges of 1000 load while 2000 is refused, and texture parameters of -16
  // and 16 load while 100 is refused.
  WorldFolder folder;
  World source;
  BuildFixtureWorld(&source, 0);
  PathNode& node = source.configs[0].path.nodes[0];
  node.leftLimit = node.leftEdge = -1000.0f;
  node.rightLimit = node.rightEdge = 1000.0f;
  source.textureParameters[1] = -16.0f;
  source.textureParameters[2] = 16.0f;
  LightScheme& s = source.lightSchemes[0];
  s.sunIntensity = 16.0f;
  s.ambientIntensity = 0.0f;
  s.viewRange = 1e6f;
  s.sunHeading = -100.0f;
  s.fogRange = 0.0f;
  source.domeRadius = 1e6f;
  source.decorationDensity = 100.0f;
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, 250, 0));
  Config.customTextures = 0;
  World world;
  ASSERT_EQ(world.Open("Ashgrove", "As", 0, 0, 1, 0, 0), 1);
  ASSERT_GT(LoadAll(&world), 0);
  ASSERT_FALSE(world.refused);
  ASSERT_EQ(world.configCount, 2);
  EXPECT_EQ(world.configs[0].path.nodes[0].rightLimit, 1000.0f);
  EXPECT_EQ(world.textureParameters[1], -16.0f);
  EXPECT_EQ(world.lightSchemes[0].viewRange, 1e6f);
  EXPECT_EQ(world.decorationDensity, 100.0f);
}

// Loads the fixture world changed by set; 1 when it loaded, 0 when it was
// refused with the file named once.
int LoadChangedFixture(const WorldFolder& folder, const std::function<void(World*)>& set) {
  // The callers' set may be a lambda with captures, as the float test needs for its case and
  // value. EXPECTs are used throughout because ASSERT works only in functions that return void.
  World source;
  BuildFixtureWorld(&source, 0);
  set(&source);
  EXPECT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, 250, 0));
  ResetMessageLines();
  Config.customTextures = 0;
  World world;
  EXPECT_EQ(world.Open("Ashgrove", "As", 0, 0, 1, 0, 0), 1);
  EXPECT_GT(LoadAll(&world), 0);
  int named = 0;
  // All lines are searched, not just the last, since the file must be named exactly once on a
  // refusal and not at all on success.
  for (const MessageLine& line : CurrentLines) named += std::string(line.text) == CUT;
  if (world.refused) {
    EXPECT_EQ(named, 1);
    EXPECT_EQ(world.objectCount, 0);
    return 0;
  }
  EXPECT_EQ(named, 0);
  // A load that was not refused must also be complete; stopping early with fewer objects does not
  // count as loaded.
  EXPECT_EQ(world.objectCount, source.objectCount);
  return 1;
}

// Every float of the file against NaN, the infinities and +-1e30: those the
// program computes with refuse the file, those it only keeps load.
TEST(WorldLoader, EveryFloatKindAgainstDamagedValues) {
  WorldFolder folder;
  for (const WorldFloatCase& c : WorldFloatCases()) {
    for (float v : DamagedFloats()) {
      SCOPED_TRACE(std::string(c.name) + " = " + std::to_string(v));
      // LoadChangedFixture gives 1 for a load and 0 for a refusal, so the expectation from
      // RefusesValue is turned around.
      EXPECT_EQ(LoadChangedFixture(folder, [&](World* w) { c.set(w, v); }), RefusesValue(c, v) ? 0 : 1);
    }
  }
}

// Counts no bytes of the file back: refused, or bounded where they are used
// (a billion palette rows without breakpoints load at once, black).
TEST(WorldLoader, CountsBeyondTheFileAreRefusedOrBounded) {
  WorldFolder folder;
  for (const WorldCountCase& c : WorldCountCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadChangedFixture(folder, c.set), c.refused ? 0 : 1);
  }
}

// The light scheme's last two floats are kept: a world whose scheme has
// any value there loads, and what the drawing takes of them is sane.
TEST(WorldLoader, TheSchemesKeptFloatsLoadAndDrawSanely) {
  WorldFolder folder;
  World source;
  BuildFixtureWorld(&source, 0);
  source.lightSchemes[0].skyHeading = std::numeric_limits<float>::quiet_NaN();
  source.lightSchemes[0].fogRange = -1.0f;
  source.lightSchemes[1].skyHeading = -1.0f;
  source.lightSchemes[1].fogRange = 1e30f;
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, 250, 0));
  Config.customTextures = 0;
  World world;
  ASSERT_EQ(world.Open("Ashgrove", "As", 0, 0, 1, 0, 0), 1);
  ASSERT_GT(LoadAll(&world), 0);
  ASSERT_FALSE(world.refused);
  // The raw field keeps what the file holds, and the limiting happens in SkyTurn and FogReach. NaN
  // becomes 0 and -1 stays for the turn, while both -1 and 1e30 give a fog reach of 0.
  EXPECT_EQ(world.lightSchemes[0].fogRange, -1.0f);   // kept as the file has it
  EXPECT_EQ(world.lightSchemes[0].SkyTurn(), 0.0f);
  EXPECT_EQ(world.lightSchemes[0].FogReach(), 0.0f);
  EXPECT_EQ(world.lightSchemes[1].SkyTurn(), -1.0f);
  EXPECT_EQ(world.lightSchemes[1].FogReach(), 0.0f);
}

TEST(WorldLoader, FileCutShortAnywhere) {
  WorldFolder folder;
  World source;
  BuildFixtureWorld(&source, 0);
  ASSERT_TRUE(WriteWorldFiles(folder.data(), "Ashgrove", source, 250, 0));
  auto whole = ReadWholeFile(folder.path("Ashgrove.wld"));
  // Starting at 8 keeps the header, so Open succeeds and the cut is met by LoadStep. A step of 7
  // puts the cuts at 8, 15, 22 and 29, which covers every position within a four-byte value, and
  // the full size is never reached.
  for (size_t size = 8; size < whole.size(); size += 7) {
    // The cut is taken from the copy in memory, because each round overwrites the file with a new
    // beginning of it.
    WriteWholeFile(folder.path("Ashgrove.wld"), std::vector<unsigned char>(whole.begin(), whole.begin() + size));
    World world;
    ASSERT_EQ(world.Open("Ashgrove", "As", 0, 0, 1, 0, 0), 1);
    // Cleared after Open, so the message checked below must come from the loading steps.
    ClearMessageLines();
    ASSERT_GT(LoadAll(&world), 0) << size;
    EXPECT_EQ(world.objectCount, 0) << size;
    EXPECT_EQ(world.configCount, 0) << size;
    EXPECT_TRUE(world.refused) << size;
    EXPECT_EQ(LastMessage(), CUT) << size;
  }
}

}  // namespace
