// Wind models and decoration figures on the recording device with a small
// figure table written by the data kit: the windsock turning to the mean
// wind and spinning its sock, crowds placed the same every time, and
// tables that cannot give what a row or figure asks for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/material.h"
#include "graphics/meshobject.h"
#include "state/gamestate.h"
#include "state/racesession.h"
#include "tools/datakit/worldwriter.h"
#include "tools/testing/testutil.h"
#include "world/decoration.h"
#include "world/duplicator.h"
#include "world/figureanim.h"
#include "world/potobject.h"
#include "world/softbody.h"
#include "world/tests/tracksidefixture.h"
#include "world/tests/worldfixture.h"
#include "world/trees.h"
#include "world/windmodel.h"

namespace {

// One shared record stands behind each texture lookup of these tests, so models can be built
// without texture files. Nothing here compares materials, so sharing it does no harm.
Material FakeMaterialRecord;
Material* FakeLookup(const char*, int, int, int, uint8_t*) { return &FakeMaterialRecord; }

// Template 0 is a model at scale 1.5 and template 1 a point set, so a test picks the case it wants
// by templateIndex. The templates and CurrentWorld are in place before sock.Setup runs. googletest
// builds a new fixture for each test, so spin and clock start afresh.
class WindModels : public RecordingView {
 protected:
  void SetUp() override {
    RecordingView::SetUp();
    // The lookup is a global pointer, so the old one is kept and TearDown puts it back; otherwise
    // later tests in the same program would still get the fake.
    savedLookup = ModelTextureLookup;
    ModelTextureLookup = FakeLookup;
    session = RaceSession();
    session.windSetting = 1;
    CurrentRaceSession = &session;
    world.duplicators = new Duplicator[2];
    world.duplicatorCount = 2;
    world.duplicators[0].kind = DUPLICATOR_MODEL;
    world.duplicators[0].scale = 1.5f;
    world.duplicators[0].model = MakeWindsockModel();
    world.duplicators[1].kind = DUPLICATOR_POT;
    world.duplicators[1].pot = new PotObject;
    CurrentWorld = &world;
    sock.templateIndex = 0;
    sock.height = 1.0f;
    sock.Setup();
  }
  void TearDown() override {
    CurrentRaceSession = nullptr;
    ModelTextureLookup = savedLookup;
    RecordingView::TearDown();
  }
  // Draws at a given step clock and returns the triangles of that draw alone, since the record is
  // emptied first. The spin follows the steps passed since the last draw, so the order and spacing
  // of the clocks in a test matter.
  int DrawAt(WindModelObject* w, uint32_t clock) {
    session.stepClock = clock;
    SysRecordedDraws().clear();
    w->Draw();
    return Triangles();
  }
  ModelTextureLookupFunction savedLookup = nullptr;
  RaceSession session;
  World world;
  WindModelObject sock{0, MetresToFixed(5.0f)};
};

TEST_F(WindModels, PointSetTemplateIsNeverShown) {
  WindModelObject points(0, MetresToFixed(5.0f));
  points.templateIndex = 1;
  points.Setup();
  EXPECT_EQ(points.radius, 0);
  EXPECT_EQ(DrawAt(&points, 3), 0);
  EXPECT_EQ(points.model, nullptr);
  // Only indices 0 and 1 exist here, so this one lies past the end of the templates.
  points.templateIndex = 7;   // no such template
  points.Setup();
  EXPECT_EQ(DrawAt(&points, 4), 0);
}

TEST_F(WindModels, SockSpinsBySquareRootOfMeanStrength) {
  world.SetWind(4.0f, 0.0f);
  // This first draw makes the model, which is why it is looked at only afterwards, and it sets the
  // clock from which the next draw counts its steps.
  EXPECT_GT(DrawAt(&sock, 0), 0);
  ASSERT_NE(sock.model, nullptr);
  ASSERT_GT(sock.model->childCount, 0u);
  const uint16_t before = sock.spinAngle;
  DrawAt(&sock, 3);   // three 10 ms steps: 0.01 x 6953.368 x 2 x 3 = 417.2
  // The angle falls as the sock spins and wraps at 65536, so the difference is cut to 16 bits.
  // From 100 it would go to 65219, and 100 - 65219 still comes out as 417.
  EXPECT_EQ((uint16_t)(before - sock.spinAngle), 417);
  FixedMatrix turn;
  FixedRotationY(&turn, sock.spinAngle);
  // The spin reaches the model through its first child's local frame, which must hold exactly the
  // rotation about y for the current angle.
  EXPECT_EQ(memcmp(&turn, &sock.model->children[0]->localFrame.matrix, sizeof turn), 0);
  // Out of view for long: four steps at most.
  const uint16_t at3 = sock.spinAngle;
  // 197 steps have passed, but only four count: 0.01 x 6953.368 x 2 x 4 = 556.3.
  DrawAt(&sock, 200);
  EXPECT_EQ((uint16_t)(at3 - sock.spinAngle), 556);
  // The root of no wind is zero, so the three steps that follow add no turn.
  world.SetWind(0.0f, 0.0f);
  const uint16_t still = sock.spinAngle;
  DrawAt(&sock, 203);
  EXPECT_EQ(sock.spinAngle, still);
}

TEST_F(WindModels, FacesTheMeanWindAtTheTemplatesScale) {
  world.SetWind(4.0f, 1.0f);
  world.windDirection = 1.5f;   // the gusts do not turn it
  DrawAt(&sock, 1);
  FixedMatrix expected;
  // 10430 is one radian in 65536ths of a turn (65536 / 6.28319 = 10430.4), the mean direction
  // given to SetWind and not the 1.5 set after it.
  FixedRotationZ(&expected, 10430);
  // The template's scale is part of the frame's matrix, so each element is multiplied by 1.5 and
  // rounded.
  for (Fixed& e : expected.m) e = RoundToInt(e * 1.5);
  EXPECT_EQ(memcmp(&expected, &sock.frame.matrix, sizeof expected), 0);
  EXPECT_EQ(sock.frame.origin.z, MetresToFixed(1.0f));
  // Its sphere about the origin holds everything drawn, turned either way.
  for (float direction : {1.0f, -2.5f}) {
    world.SetWind(9.0f, direction);
    // Clocks 2, 9, 16, 23, 30 and 37 give six draws for each direction, so the radius is tried
    // against several spin angles.
    for (uint32_t clock = 2; clock < 40; clock += 7) {
      ASSERT_GT(DrawAt(&sock, clock), 0);
      FixedVector origin;
      // Recorded vertices are in view space, so the sphere's centre is taken there too before
      // distances are measured. The extra millimetre below leaves room for fixed-point rounding.
      FixedFrameTransform(ViewFrame, sock.frame.origin, &origin);
      for (const RecordedDraw& d : SysRecordedDraws())
        for (const DrawnVertex& v : Vertices(d)) {
          const float dx = v.x - origin.x / 65536.0f, dy = v.y - origin.y / 65536.0f, dz = v.z - origin.z / 65536.0f;
          EXPECT_LE(std::sqrt(dx * dx + dy * dy + dz * dz), sock.radius / 65536.0f + 0.001f);
        }
    }
  }
}

TEST_F(WindModels, WorldReleasesTheModelBeforeADeviceReset) {
  world.SetWind(1.0f, 0.0f);
  world.objects = new TrackObject*[WORLD_MAX_OBJECTS]();
  // The fixture's own sock is not in the world's object list, so a second one is made and listed
  // for ReleaseMeshes to find. The draw after the release must build the model again.
  WindModelObject* w = new WindModelObject(0, MetresToFixed(5.0f));
  w->templateIndex = 0;
  world.objects[world.objectCount++] = w;
  w->Setup();
  DrawAt(w, 1);
  ASSERT_NE(w->model, nullptr);
  world.ReleaseMeshes();
  EXPECT_EQ(w->model, nullptr);
  EXPECT_GT(DrawAt(w, 2), 0);
  EXPECT_NE(w->model, nullptr);
}

// The row and the figure are on the heap so that a test can hand them to the world. It must then
// null the pointers here, or TearDown would delete them a second time.
class Decorations : public RecordingView {
 protected:
  void SetUp() override {
    RecordingView::SetUp();
    savedLookup = ModelTextureLookup;
    ModelTextureLookup = FakeLookup;
    CurrentWorld = &world;
  }
  void TearDown() override {
    // The row and figure go before the figure table from which their figures were placed.
    delete row;
    delete figure;
    HumanSystem::Free(&Humans);
    ModelTextureLookup = savedLookup;
    RecordingView::TearDown();
  }
  // With crowd 0 the table still loads, but holds no figure that a row or a lone decoration can
  // use.
  void LoadTable(bool crowd) {
    ASSERT_TRUE(WriteFigureTable(crowd));
    ASSERT_EQ(HumanSystem::Load(&Humans, nullptr), 1);
  }
  // Figure, origin, frame and poses of every placed figure.
  static std::vector<uint8_t> Placed(const DecorationRow& r) {
    std::vector<uint8_t> out;
    for (int i = 0; i < r.figureCount; ++i) {
      const FigureAnim& a = r.figures[i];
      // The pointer itself is copied, not what it points to, so two results can be compared only
      // while the same figure table stays loaded.
      const uint8_t* p = (const uint8_t*)&a.figure;
      out.insert(out.end(), p, p + sizeof a.figure);
      p = (const uint8_t*)&a.restFrame;
      out.insert(out.end(), p, p + sizeof a.restFrame);
      p = (const uint8_t*)a.partFrames;
      out.insert(out.end(), p, p + sizeof(FixedFrame) * (size_t)a.partCount);
    }
    return out;
  }
  ModelTextureLookupFunction savedLookup = nullptr;
  TempFolder folder;
  World world;
  DecorationRow* row = new DecorationRow(0, MetresToFixed(10.0f));
  DecorationObject* figure = new DecorationObject(0, MetresToFixed(10.0f));
};

TEST_F(Decorations, FiveMetreRowHasSixSlots) {
  LoadTable(true);
  row->length = 5.0f;
  row->Setup();
  // A density of zero or less fills no slot, while 1 fills all six.
  for (float none : {0.0f, -0.5f}) {
    row->PlaceRow(none);
    EXPECT_EQ(row->figureCount, 0) << none;
  }
  row->PlaceRow(1.0f);
  ASSERT_EQ(row->figureCount, 6);
  for (int i = 0; i < 6; ++i) {
    const FigureAnim& a = row->figures[i];
    ASSERT_NE(a.figure, nullptr);
    EXPECT_TRUE(a.figure->flags & BODY_CROWD_ROW);
    EXPECT_EQ(a.partCount, Humans.poses[a.figure->skeleton].partCount);
  }
  // Six equal slots along the row, centred on its position.
  const float slot = 5.0f / 6.0f;
  // Slot i has its centre at i x 0.8333 - 2.5 + 0.4167 m, so the first figure stands at -2.083 m
  // and the last at 2.083 m.
  EXPECT_EQ(row->figures[0].restFrame.origin.x, MetresToFixed(-2.5f + slot / 2.0f));
  EXPECT_EQ(row->figures[5].restFrame.origin.x, MetresToFixed(5.0f * slot - 2.5f + slot / 2.0f));
  EXPECT_EQ(row->figures[2].restFrame.origin.y, MetresToFixed(10.0f));
  SysRecordedDraws().clear();
  row->Draw();
  EXPECT_GT(Triangles(), 0);
}

TEST_F(Decorations, PlacingTwiceGivesTheSameCrowd) {
  LoadTable(true);
  row->length = 12.0f;
  row->heading = 0.7f;
  row->startLevel = 0.2f;
  row->endLevel = 0.8f;
  row->endHeight = 2.0f;
  row->Setup();
  WorldRandom = 4321;
  row->PlaceRow(0.6f);
  const std::vector<uint8_t> first = Placed(*row);
  const uint32_t after = WorldRandom;
  // Makes sure the comparisons below are not between empty crowds.
  ASSERT_GT(row->figureCount, 2);
  // Every slot moves the generator on once, filled or not.
  uint32_t expected = 4321;
  // The 12 m row has fifteen slots. From 4321 the generator goes to 21606, then to 108031, which
  // is cut to 16 bits as 42495.
  for (int s = 0; s < 15; ++s) expected = (expected * 5 + 1) & 0xFFFF;
  EXPECT_EQ(after, expected);
  WorldRandom = 9;   // anything else between
  // A thinner crowd in between shows that nothing of an earlier placement carries over into the
  // next.
  row->PlaceRow(0.2f);
  WorldRandom = 4321;
  row->PlaceRow(0.6f);
  EXPECT_EQ(Placed(*row), first);

  // The world's placement gives the same crowd each time and leaves the
  // wind's generator as it found it.
  world.objects = new TrackObject*[WORLD_MAX_OBJECTS]();
  world.objects[world.objectCount++] = row;
  world.objects[world.objectCount++] = figure;
  // The world owns both objects from here on.
  row = nullptr;
  figure = nullptr;
  DecorationRow* placed = static_cast<DecorationRow*>(world.objects[0]);
  DecorationObject* alone = static_cast<DecorationObject*>(world.objects[1]);
  world.decorationDensity = 0.6f;
  WorldRandom = 4321;
  world.PlaceDecorations();
  EXPECT_EQ(WorldRandom, 4321u);
  EXPECT_EQ(Placed(*placed), first);
  ASSERT_NE(alone->figure, nullptr);
  EXPECT_TRUE(alone->figure->figure->flags & BODY_STAND_ALONE);
  world.ReleaseDecorations();
  EXPECT_EQ(placed->figureCount, 0);
  EXPECT_EQ(alone->figure, nullptr);
}

TEST_F(Decorations, FigureBeyondItsLastSwitchDistanceIsNotDrawn) {
  LoadTable(true);
  // The kit's figures switch at 4, 15, 40 and 120 m.
  struct Case {
    float distance;
    bool drawn;
  } cases[] = {{10.0f, true}, {100.0f, true}, {119.0f, true}, {125.0f, false}, {400.0f, false}};
  for (const Case& c : cases) {
    // Distances count from y = -20 m, so 119 and 125 m fall just either side of the last switch.
    DecorationObject f(0, MetresToFixed(c.distance - 20.0f));
    f.Setup();
    f.PlaceFigure();
    ASSERT_NE(f.figure, nullptr);
    SysRecordedDraws().clear();
    f.Draw();
    EXPECT_EQ(Triangles() > 0, c.drawn) << c.distance;
  }
}

TEST_F(Decorations, TableWithoutTheWantedFigurePlacesNothing) {
  LoadTable(false);
  row->length = 5.0f;
  row->PlaceRow(1.0f);
  EXPECT_EQ(row->figureCount, 0);
  figure->PlaceFigure();
  EXPECT_EQ(figure->figure, nullptr);
  figure->Setup();
  // Drawing must cope with a row and a figure that hold nothing.
  figure->Draw();
  row->Draw();
  EXPECT_EQ(Triangles(), 0);
}

TEST_F(Decorations, PoseKindNoPoseHasTakesTheSavedPoses) {
  LoadTable(true);
  row->length = 5.0f;
  for (int kind : {5, 32, -1}) {
    row->poseKind = kind;
    row->PlaceRow(1.0f);
    ASSERT_EQ(row->figureCount, 6) << kind;
    for (int i = 0; i < 6; ++i) {
      const FigureAnim& a = row->figures[i];
      // SavePoses hands over a new array, which the caller deletes.
      PartPose* rest = Humans.poses[a.figure->skeleton].SavePoses();
      for (int p = 0; p < a.partCount; ++p) {
        EXPECT_EQ(memcmp(&a.partFrames[p].matrix, &rest[p].rotation, sizeof rest[p].rotation), 0);
        EXPECT_EQ(memcmp(&a.partFrames[p].origin, &rest[p].position, sizeof rest[p].position), 0);
      }
      delete[] rest;
    }
  }
}

TEST_F(Decorations, PoseTheGeneratorCannotReachIsNotWaitedFor) {
  LoadTable(true);
  // More poses than WorldRandom has values, the only fitting one beyond
  // them: no pick can land on it, so the figures keep the saved poses.
  for (int k = 0; k < Humans.skeletonCount; ++k) {
    Skeleton& s = Humans.skeletons[k];
    delete[] s.partItems;
    // WorldRandom runs from 0 to 65535, so index 65536 is one past the highest it can pick. A
    // search that waited for the fitting pose would not end.
    s.partItemCount = 65537;
    s.partItems = new PartItem[65537];
    s.partItems[65536].value = 1;
    s.partItems[65536].low = 0.0f;
  }
  row->length = 5.0f;
  row->heading = std::nanf("");   // a heading that is no number runs along x
  row->PlaceRow(1.0f);
  ASSERT_EQ(row->figureCount, 6);
  EXPECT_EQ(row->figures[0].restFrame.matrix.m[1], 0);
  EXPECT_EQ(row->figures[0].restFrame.origin.y, MetresToFixed(10.0f));
  // This heading is finite but far too large to be an angle; the figure stands unturned, as the
  // matrix's first element shows.
  figure->heading = 1e30f;
  figure->PlaceFigure();
  ASSERT_NE(figure->figure, nullptr);
  const FigureAnim& a = *figure->figure;
  EXPECT_EQ(a.restFrame.matrix.m[0], FIXED_ONE);
  PartPose* rest = Humans.poses[a.figure->skeleton].SavePoses();
  for (int p = 0; p < a.partCount; ++p)
    EXPECT_EQ(memcmp(&a.partFrames[p].origin, &rest[p].position, sizeof rest[p].position), 0);
  delete[] rest;
}

TEST_F(Decorations, TrackSideWorldLoadsPlacesAndDraws) {
  LoadTable(true);
  WorldFolder files;
  World source;
  BuildTrackSideFixtureWorld(&source);
  ASSERT_TRUE(WriteWorldFiles(files.data(), "Ashgrove", source, WORLD_VERSION, 0));
  World* loaded = new World;
  ASSERT_EQ(loaded->Open("Ashgrove", "As", 0, 0, 1, 0, 0), 1);
  ASSERT_GT(LoadAll(loaded), 0);
  ASSERT_EQ(loaded->duplicatorCount, 3);
  ASSERT_NE(loaded->duplicators[2].model, nullptr);
  EXPECT_EQ(loaded->duplicators[2].model->childCount, 1);
  RaceSession session = RaceSession();
  session.windSetting = 2;
  session.stepClock = 3;
  CurrentRaceSession = &session;
  loaded->SetWind(4.0f, 0.5f);
  loaded->wind[0] = 2.0f;
  loaded->wind[1] = 3.0f;
  WorldRandom = 77;
  loaded->PlaceDecorations();
  Look({0, MetresToFixed(-70.0f), MetresToFixed(20.0f)});
  // Comes after Look, because the crowns are prepared for the view just set.
  PrepareTreeCrownsForView();
  int drawn[16] = {}, placedFigures = 0;
  for (int i = 0; i < loaded->objectCount; ++i) {
    TrackObject* o = loaded->objects[i];
    // The type number decides the cast: 13 is a row, 6 a lone figure.
    if (o->TypeId() == 13) placedFigures += static_cast<DecorationRow*>(o)->figureCount;
    if (o->TypeId() == 6) placedFigures += static_cast<DecorationObject*>(o)->figure != nullptr;
    SysRecordedDraws().clear();
    o->Draw();
    if (o->TypeId() >= 0 && o->TypeId() < 16) drawn[o->TypeId()] += Triangles();
  }
  EXPECT_GT(placedFigures, 2);
  for (int type : {5, 6, 11, 13, 14}) EXPECT_GT(drawn[type], 0) << type;
  loaded->ReleaseDecorations();
  // The session is a local of this test, so the global pointer to it is cleared before it goes.
  CurrentRaceSession = nullptr;
  delete loaded;
}

}  // namespace
