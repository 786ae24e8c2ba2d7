// The helmet model data\hmn\helmet.qze: a rounded shell with a visor, in
// three levels of detail. Its skin materials are model-prefixed (the helmet
// skin's name goes into them), its colour slots "M1" to "M4" sit in row 0.
//
// The figure code puts the helmet on the head turned half a turn about x, so
// the shell is made upside down and facing back in its own space: crown
// toward -z, visor toward -y, the origin at the neck.
#include <cmath>
#include <vector>

#include "tools/datakit/datakit.h"
#include "tools/datakit/objectmodelwriter.h"

namespace {

const float Pi = 3.14159265f;

struct HelmetLevel {
  std::vector<float> rings;   // polar angles in degrees from the crown
  int steps;                  // segments from the front to the back of one side
};

const HelmetLevel HelmetLevels[3] = {
    {{15, 35, 55, 75, 95, 110}, 8},
    {{25, 55, 85, 110}, 6},
    {{45, 90, 110}, 4},
};

// Upright: crown at +z, face toward +y; turned over when stored.
ModelVec ShellPoint(float polar, float azimuth) {
  const float rx = .13f, ry = .15f, rz = .15f, centre = .13f;
  float t = polar * Pi / 180, p = azimuth * Pi / 180;
  ModelVec v = {rx * std::sin(t) * std::sin(p), ry * std::sin(t) * std::cos(p), centre + rz * std::cos(t)};
  return {v.x < 1e-5f ? 0.0f : v.x, -v.y, -v.z};
}

}  // namespace

ObjectNode* MakeHelmetModel() {
  ModelMaker m("helmet", 0);
  m.SetLods({5.0f, 20.0f, 80.0f});
  m.SetPartName(0, "main");
  int skin = m.AddMaterial(1, "DEFAULT");
  int plain = m.AddMaterial(0, "");
  int skinSurface = m.AddSurface(skin);
  int plainSurface = m.AddSurface(plain);
  // The picture stands upright on the turned-over shell: its top at the crown.
  int skinMapping = m.AddMapping("skin", 3, .15f, -.15f, 0.0f, -.29f, skinSurface, skinSurface);
  int plainMapping = m.AddMapping("plain", 0, 0, 0, 0, 0, plainSurface, plainSurface);
  const int shell = m.AddSlot("M1", 180, 180, 180, skinMapping);
  const int trim = m.AddSlot("M2", 180, 180, 180, plainMapping);
  const int lining = m.AddSlot("M3", 180, 180, 180, plainMapping);
  m.AddSlot("M4", 180, 180, 180, plainMapping);
  const int visor = m.AddSlot("G_visor", 30, 35, 45, plainMapping);
  m.AddSlot("E1", 72, 72, 72, plainMapping);

  ModelVec inside = {0, 0, -.13f};
  for (int level = 0; level < 3; ++level) {
    const HelmetLevel& l = HelmetLevels[level];
    int crown = m.Point(ShellPoint(0, 0));
    std::vector<std::vector<int>> ring;
    for (float polar : l.rings) {
      std::vector<int> points;
      for (int s = 0; s <= l.steps; ++s) points.push_back(m.Point(ShellPoint(polar, 180.0f * s / l.steps)));
      ring.push_back(points);
    }
    for (int s = 0; s < l.steps; ++s) m.Triangle(level, shell, R(crown), R(ring[0][s]), R(ring[0][s + 1]), inside);
    for (size_t r = 0; r + 1 < ring.size(); ++r)
      for (int s = 0; s < l.steps; ++s) {
        float polar = l.rings[r + 1], azimuth = 180.0f * (s + .5f) / l.steps;
        int slot = shell;
        if (r + 2 == ring.size()) slot = trim;
        if (polar > 50 && polar <= 95 && l.rings[r] >= 35 && azimuth < 65) slot = visor;
        m.Quad(level, slot, R(ring[r][s]), R(ring[r + 1][s]), R(ring[r + 1][s + 1]), R(ring[r][s + 1]), inside);
      }
    // The neck opening is closed by the lining.
    const std::vector<int>& rim = ring.back();
    int neck = m.Point({0, 0, -(.13f + .15f * std::cos(l.rings.back() * Pi / 180) + .01f)});
    for (int s = 0; s < l.steps; ++s) m.Triangle(level, lining, R(neck), R(rim[s]), R(rim[s + 1]), {0, 0, -.3f});
  }
  return m.Finish();
}

int WriteHelmetModel(const std::string& path, std::string* error) {
  ObjectNode* model = MakeHelmetModel();
  int ok = WriteObjectModel(path, *model);
  FreeObjectModel(model);
  delete model;
  if (!ok) *error = "cannot write " + path;
  return ok;
}
