// The lessons of the product: eight exercises of rising difficulty on
// Tarnfield, with their list, cone layouts, texts and pictures, all in
// data\lesson.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/cartables.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/layoutwriter.h"
#include "tools/datakit/lessonwriter.h"
#include "tools/datakit/trackart.h"
#include "tools/datakit/trackbuilder.h"
#include "core/detmath.h"
#include "world/layout.h"
#include "world/world.h"

namespace {

constexpr double PI = 3.14159265358979323846;

// Tarnfield's configurations: 1 the open area, 4 the perimeter road.
constexpr int OPEN_AREA = 1;
constexpr int PERIMETER = 4;

// Layout objects along the open area's road, placed by distance along it
// and metres to its right; lines face the way the road is driven.
struct CourseMaker {
  const Centreline* line;
  std::vector<LayoutObjectRecord> records;
  int cone = 0, tyre = 0;

  void Add(double s, double lateral, int flags, int templateIndex) {
    CentreSample c = line->At(s);
    double x = c.x + DetSin(c.angle) * lateral, y = c.y - DetCos(c.angle) * lateral;
    LayoutObjectRecord r = {};
    r.x = (int16_t)std::lround(x * 16.0);
    r.y = (int16_t)std::lround(y * 16.0);
    r.z = (int8_t)(RoundToInt((c.z + c.slope * lateral) * 65536.0) >> 14);
    r.flags = (uint8_t)flags;
    r.templateIndex = (uint8_t)templateIndex;
    double heading = std::fmod(c.angle - PI / 2 + 3 * PI, 2 * PI) - PI;
    r.heading = LayoutHeadingByte((float)heading);
    records.push_back(r);
  }
  // A timing line across the road: index 0 the finish, 1-3 checkpoints.
  void Line(double s, int halfWidth, int index) { Add(s, 0.0, 0x80 | (halfWidth << 2 & 0x3C) | (index & 3), 0); }
  void Start(double s) { Add(s, 0.0, 0x80, 0); }
  // Cones either side of the road from s1 to s2, every step metres.
  void Lane(double s1, double s2, double halfWidth, double step) {
    for (double s = s1; s <= s2; s += step) {
      Add(s, -halfWidth, 0, cone);
      Add(s, halfWidth, 0, cone);
    }
  }
};

struct KitLesson {
  const char* name;
  int difficulty;
  LessonRecord record;
  const char* layout;
  const char* text;
  unsigned char colour[3];   // the picture's main colour
};

LessonRecord Record(int type, int config, uint32_t pro, uint32_t quick, uint32_t ok, int car, const char* layout,
                    const char* picture) {
  LessonRecord r = {};
  r.type = type;
  r.config = config;
  r.count = 1;
  r.proTime = pro;
  r.quickTime = quick;
  r.okTime = ok;
  snprintf(r.carName, sizeof r.carName, "%s", CarNames[car]);
  snprintf(r.trackName, sizeof r.trackName, "%s", LESSON_TRACK_NAME);
  snprintf(r.layoutName, sizeof r.layoutName, "%s", layout);
  snprintf(r.pictureName, sizeof r.pictureName, "%s", picture);
  return r;
}

// Texts: objective \ purpose \ tips.
const char* const TestdriveText =
    "Drive one lap of the perimeter road at your own pace: you have an hour.\\"
    "Get used to the controls before the timed lessons: how the car answers the steering, how hard it brakes and "
    "how it pulls away.\\"
    "The lap completes the test drive. Press Shift+X or Escape to stop sooner: the drive then counts as not "
    "finished. Try looking around with the mouse or the view keys.";
const char* const StraightText =
    "Drive down the lane of cones, through the checkpoint and over the finish line within the OK time.\\"
    "Learn to hold a straight line at speed and to judge where the car is between the cones.\\"
    "Look far ahead, not at the cones beside the car. Small steering corrections keep the car steady. Every cone "
    "you hit adds two seconds.";
const char* const CornerText =
    "Drive the lane, turn round the tyres at its end and come back to the finish within the OK time.\\"
    "Learn to brake before a tight turn and to feed the throttle in as the car straightens.\\"
    "Brake in a straight line, then turn. A slow entry gives a fast exit. Do not hit the cones on the way back.";
const char* const SlalomText =
    "Weave through the line of cones, passing each on alternate sides, and reach the finish within the OK time.\\"
    "Learn the rhythm of changing direction and how the weight of the car moves from side to side.\\"
    "Start each turn early. Keep the speed even rather than braking for every cone. Smooth hands are fast hands.";
const char* const StopText =
    "Drive through the checkpoint at speed and bring the car to a stop in the box at the end of the lane.\\"
    "Learn how far the car needs to stop from speed and how to brake hard without locking the wheels.\\"
    "Stay at full throttle until the checkpoint. Brake hard at once, then ease off as the car slows so that it "
    "stops inside the box.";
const char* const LapText =
    "Drive one lap of the perimeter road within the OK time.\\"
    "Put everything together on a real road: braking points, turning in, and using all of the road.\\"
    "Brake before each corner, touch the inside at its middle and let the car run wide on the way out.";
const char* const GateText =
    "Drive the longer course of lanes and gates and reach the finish within the OK time without hitting a cone.\\"
    "Learn to link corners together and to place the car exactly where you want it.\\"
    "Plan where each turn ends before you start it. Losing a little time is better than hitting a cone.";
const char* const RaceText =
    "Race one lap of the perimeter road against three AI drivers and finish in the top three.\\"
    "Learn to drive fast with other cars around you and to overtake cleanly.\\"
    "A clean start is worth more than a risky first corner. Avoid contact: a collision fails the lesson.";

std::vector<KitLesson> KitLessons() {
  // Kit cars: the hatch for the first lessons, sportier cars later.
  // Target times: the lane's and the stop's PRO times are scripted
  // reference runs rounded up to the second; the perimeter lap's three are
  // the race lesson's AI drivers PRO, QUICK and OK on the same lap. The
  // corner, slalom and gates courses have no reference run: their times are
  // estimates.
  return {
      {"Testdrive", 0, Record(LESSON_TEST_DRIVE, PERIMETER, 0, 0, TEST_DRIVE_TIME, 0, "", "lsn_drive"), "",
       TestdriveText, {60, 120, 200}},
      {"Straight_lane", 0, Record(LESSON_COURSE, OPEN_AREA, 1600, 1900, 2500, 0, "lsn_lane", "lsn_lane"), "lsn_lane",
       StraightText, {220, 140, 40}},
      {"Turn_round", 0, Record(LESSON_COURSE, OPEN_AREA, 2400, 2800, 3600, 0, "lsn_turn", "lsn_turn"), "lsn_turn",
       CornerText, {200, 80, 60}},
      {"Slalom", 1, Record(LESSON_COURSE, OPEN_AREA, 2000, 2400, 3200, 1, "lsn_slalom", "lsn_slalom"), "lsn_slalom",
       SlalomText, {60, 170, 90}},
      {"Brake_and_stop", 1, Record(LESSON_STOP, OPEN_AREA, 1700, 2000, 2400, 1, "lsn_stop", "lsn_stop"), "lsn_stop",
       StopText, {180, 40, 40}},
      {"Gates", 1, Record(LESSON_COURSE, OPEN_AREA, 3600, 4200, 5400, 2, "lsn_gates", "lsn_gates"), "lsn_gates",
       GateText, {140, 80, 180}},
      {"Perimeter_lap", 2, Record(LESSON_COURSE, PERIMETER, 8000, 8500, 9300, 2, "", "lsn_lap"), "", LapText,
       {80, 140, 160}},
      {"Race", 2, Record(LESSON_RACE, PERIMETER, 0, 0, 0, 2, "", "lsn_race"), "", RaceText, {200, 170, 40}},
  };
}

// The stop lesson's limit and least speed.
void SetStopLimits(LessonRecord* r) {
  r->stopLimit = 2400;
  r->leastSpeed = 15.0f;
}

std::vector<LayoutObjectRecord> Course(const char* layout, const TrackArt& art, const Centreline& line) {
  CourseMaker m{&line, {}};
  m.cone = art.templates[TM_CONE];
  m.tyre = art.templates[TM_TYRE];
  const std::string name = layout;
  // The first corner with a long straight before it, for the courses that
  // take a corner.
  int corner = 0;
  while (corner + 1 < line.CornerCount() && line.CornerStart(corner) < 280.0) ++corner;
  const double cornerIn = line.CornerStart(corner), cornerOut = line.CornerEnd(corner);
  if (name == "lsn_lane") {
    m.Start(20.0);
    m.Lane(50.0, 330.0, 5.0, 20.0);
    m.Line(180.0, 7, 1);
    m.Line(340.0, 7, 0);
  } else if (name == "lsn_turn") {
    // Down the straight and round the first corner, tyres on its inside.
    const double apex = (cornerIn + cornerOut) / 2;
    const double inside = line.At(apex).curvature > 0 ? -1.0 : 1.0;
    m.Start(cornerIn - 260.0);
    m.Lane(cornerIn - 200.0, cornerIn - 40.0, 5.0, 20.0);
    m.Line(cornerIn - 100.0, 7, 1);
    for (int k = -1; k <= 1; ++k) m.Add(apex + 2.0 * k, inside * 7.5, 0, m.tyre);
    m.Line(cornerOut + 60.0, 8, 0);
  } else if (name == "lsn_slalom") {
    m.Start(20.0);
    for (int i = 0; i < 10; ++i) m.Add(80.0 + 25.0 * i, 0.0, 0, m.cone);
    m.Line(200.0, 8, 1);
    m.Line(380.0, 8, 0);
  } else if (name == "lsn_stop") {
    m.Start(20.0);
    m.Lane(50.0, 250.0, 5.0, 25.0);
    m.Line(200.0, 7, 1);
    // The stop box: cones round it, its line at its far end.
    m.Lane(300.0, 330.0, 6.0, 5.0);
    m.Line(330.0, 7, 0);
  } else if (name == "lsn_gates") {
    // Round the first corner and on, through gates that swing across the road.
    m.Start(cornerIn - 260.0);
    m.Lane(cornerIn - 200.0, cornerIn - 60.0, 5.0, 20.0);
    m.Line(cornerIn - 120.0, 7, 1);
    for (int i = 0; i < 6; ++i) {
      const double s = cornerOut + 20.0 + 30.0 * i, shift = (i % 2 ? 2.5 : -2.5);
      m.Add(s, shift - 5.0, 0, m.cone);
      m.Add(s, shift + 5.0, 0, m.cone);
    }
    m.Line(cornerOut + 60.0, 8, 2);
    m.Line(cornerOut + 220.0, 8, 0);
  }
  return m.records;
}

// A picture of a course seen from above: the lesson's colour as a band,
// cones as orange dots, on grey tarmac. 256 x 256.
int WritePicture(const std::string& path, const unsigned char colour[3], int seed) {
  const int side = 256;
  std::vector<unsigned char> rgb((size_t)side * side * 3);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      unsigned char* p = &rgb[((size_t)y * side + x) * 3];
      const int grain = ((x * 73 + y * 151 + seed * 17) % 23) - 11;
      int r = 90 + grain, g = 92 + grain, b = 96 + grain;
      const int band = y - 128 - (int)(40.0 * std::sin((x + seed * 31) * 0.03));
      if (band > -24 && band < 24) {
        r = colour[0];
        g = colour[1];
        b = colour[2];
      }
      const int cx = (x + seed * 11) % 32 - 16, cy = (y % 64) - 32;
      if (cx * cx + cy * cy < 16) {
        r = 250;
        g = 130;
        b = 20;
      }
      p[0] = (unsigned char)(r < 0 ? 0 : r > 255 ? 255 : r);
      p[1] = (unsigned char)(g < 0 ? 0 : g > 255 ? 255 : g);
      p[2] = (unsigned char)(b < 0 ? 0 : b > 255 ? 255 : b);
    }
  }
  return WriteJpeg(path, side, side, rgb.data(), 85);
}

}  // namespace

int WriteKitLessons(const std::string& dataFolder, std::string* error) {
  const std::string folder = dataFolder + "/lesson/";
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  World scratch;
  TrackArt art;
  AddTrackArt(&scratch, &art);
  TrackSpec spec = DefaultTrackSpec(3);   // Tarnfield
  Centreline road;
  road.Build(spec.configs[OPEN_AREA - 1].corners, spec.configs[OPEN_AREA - 1].closed, spec.transition);
  std::vector<LessonListEntry> list;
  int seed = 0;
  for (KitLesson& lesson : KitLessons()) {
    LessonListEntry entry = {};
    snprintf(entry.name, sizeof entry.name, "%s", lesson.name);
    entry.difficulty = (uint8_t)lesson.difficulty;
    list.push_back(entry);
    if (lesson.record.type == LESSON_STOP) SetStopLimits(&lesson.record);
    if (!WriteLessonFile(folder + lesson.name + ".lsn", lesson.record)) {
      *error = std::string("cannot write the lesson ") + lesson.name;
      return 0;
    }
    if (lesson.layout[0] && !WriteLayoutFile(folder + lesson.layout + ".lyt", Course(lesson.layout, art, road), 1)) {
      *error = std::string("cannot write the lesson layout ") + lesson.layout;
      return 0;
    }
    std::ofstream text(folder + lesson.name + ".txt", std::ios::binary);
    text << lesson.text;
    if (!text.good()) {
      *error = std::string("cannot write the lesson texts of ") + lesson.name;
      return 0;
    }
    if (!WritePicture(folder + lesson.record.pictureName + ".jpg", lesson.colour, seed++)) {
      *error = std::string("cannot write the lesson picture ") + lesson.record.pictureName;
      return 0;
    }
  }
  if (!WriteLessonList(folder + "lessons.lll", list)) {
    *error = "cannot write the lesson list";
    return 0;
  }
  return 1;
}
