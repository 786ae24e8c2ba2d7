// The car selection's thumbnails data\pic\x_<code>.jpg: each car type's
// body model seen from the side in its first colour scheme, drawn in code.
// The car fills the middle rows 0.3 to 0.7 of the picture, which are the
// rows the selection shows.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/app.h"
#include "core/cartables.h"
#include "graphics/carcolours.h"
#include "graphics/objectmodel.h"
#include "tools/datakit/datakit.h"
#include "tools/datakit/kitcars.h"

namespace {

constexpr int SIDE = 256;

struct Flat {
  float y[3], z[3];   // along the car and up, metres
  float depth;        // mean x: larger is nearer the viewer
  float light;
  Colour colour;
};

int SchemeIndex(const char* name) {
  if ((name[0] == 'M' || name[0] == 'm') && name[1] >= '1' && name[1] <= '4' && name[2] == 0) return name[1] - '1';
  return -1;
}

void Collect(const ObjectNode* node, float ox, float oy, float oz, const CarColours& scheme, std::vector<Flat>* out) {
  if (!node) return;
  const float px = ox + (float)node->position.x / 65536.0f, py = oy + (float)node->position.y / 65536.0f,
              pz = oz + (float)node->position.z / 65536.0f;
  for (int t = 0; t < node->triangleCount && node->triangles && node->points; ++t) {
    const ModelTriangle& tri = node->triangles[t];
    if (tri.lod < 0) continue;
    Flat f = {};
    float x[3];
    bool ok = true;
    for (int k = 0; k < 3; ++k) {
      const int p = tri.corners[k] & CORNER_POINT_MASK;
      if (p >= node->pointCount) ok = false;
      if (!ok) break;
      const FixedVector& v = node->points[p].position;
      const float sign = (tri.corners[k] & CORNER_TWIN) ? -1.0f : 1.0f;
      x[k] = px + sign * (float)v.x / 65536.0f;
      f.y[k] = py + (float)v.y / 65536.0f;
      f.z[k] = pz + (float)v.z / 65536.0f;
    }
    if (!ok) continue;
    f.depth = (x[0] + x[1] + x[2]) / 3.0f;
    // Faces turned toward the viewer are lit, edge-on ones darker.
    const float ay = f.y[1] - f.y[0], az = f.z[1] - f.z[0], ax = x[1] - x[0];
    const float by = f.y[2] - f.y[0], bz = f.z[2] - f.z[0], bx = x[2] - x[0];
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    const float length = std::sqrt(nx * nx + ny * ny + nz * nz);
    f.light = length > 0.0f ? 0.55f + 0.45f * std::fabs(nx) / length : 0.55f;
    f.colour = {120, 120, 125, 0};
    const StrideArray& slots = node->colourSlots;
    if (slots.slots && slots.rows > 0 && tri.colourSlot < slots.columns) {
      const ColourSlot* slot = slots.At(0, tri.colourSlot);
      char name[11] = {};
      for (int c = 0; c < 10; ++c) name[c] = slot->name[c];
      const int k = SchemeIndex(name);
      f.colour = k >= 0 ? scheme.body[k] : slot->colour;
    }
    out->push_back(f);
  }
  for (int c = 0; c < node->childCount && node->children; ++c) Collect(&node->children[c], px, py, pz, scheme, out);
}

// The wheels, which the body model only marks with the places of its
// "wheel_*" nodes (each at its axle, as high as the wheel's radius): a
// dark tyre and a grey rim on each.
void AddWheels(const ObjectNode* body, std::vector<Flat>* out) {
  if (!body) return;
  for (int c = 0; c < body->childCount && body->children; ++c) {
    const ObjectNode& n = body->children[c];
    if (strncmp(n.name, "wheel_", 6) != 0) continue;
    const float x = (float)n.position.x / 65536.0f, y = (float)(body->position.y + n.position.y) / 65536.0f,
                z = (float)(body->position.z + n.position.z) / 65536.0f;
    if (!(z > 0.0f)) continue;
    // The near wheels stand in front of the body's side, the far ones behind.
    const float depth = x > 0.0f ? 1000.0f : x;
    const struct {
      float radius, depth;
      Colour colour;
    } rings[2] = {{n.position.z / 65536.0f, depth, {22, 22, 24, 0}},
                  {0.62f * n.position.z / 65536.0f, depth + 0.01f, {92, 92, 96, 0}}};
    constexpr int STEPS = 20;
    for (const auto& ring : rings)
      for (int k = 0; k < STEPS; ++k) {
        const float a0 = 6.2831853f * (float)k / STEPS, a1 = 6.2831853f * (float)(k + 1) / STEPS;
        Flat f = {};
        f.y[0] = y;
        f.z[0] = z;
        f.y[1] = y + ring.radius * std::cos(a0);
        f.z[1] = z + ring.radius * std::sin(a0);
        f.y[2] = y + ring.radius * std::cos(a1);
        f.z[2] = z + ring.radius * std::sin(a1);
        f.depth = ring.depth;
        f.light = 1.0f / 1.6f;
        f.colour = ring.colour;
        out->push_back(f);
      }
  }
}

void FillTriangle(std::vector<unsigned char>* rgb, const float* sx, const float* sy, const unsigned char* c) {
  const int x0 = std::max(0, (int)std::floor(std::min({sx[0], sx[1], sx[2]})));
  const int x1 = std::min(SIDE - 1, (int)std::ceil(std::max({sx[0], sx[1], sx[2]})));
  const int y0 = std::max(0, (int)std::floor(std::min({sy[0], sy[1], sy[2]})));
  const int y1 = std::min(SIDE - 1, (int)std::ceil(std::max({sy[0], sy[1], sy[2]})));
  const float area = (sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0]);
  if (std::fabs(area) < 1e-6f) return;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float px = (float)x + 0.5f, py = (float)y + 0.5f;
      const float w0 = ((sx[1] - px) * (sy[2] - py) - (sx[2] - px) * (sy[1] - py)) / area;
      const float w1 = ((sx[2] - px) * (sy[0] - py) - (sx[0] - px) * (sy[2] - py)) / area;
      const float w2 = 1.0f - w0 - w1;
      if (w0 < 0 || w1 < 0 || w2 < 0) continue;
      unsigned char* p = &(*rgb)[((size_t)y * SIDE + x) * 3];
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
    }
}

// The picture of one car: a soft grey backdrop and the body from its right.
std::vector<unsigned char> Thumbnail(const ObjectNode* body, const CarColours& scheme) {
  std::vector<unsigned char> rgb((size_t)SIDE * SIDE * 3);
  for (int y = 0; y < SIDE; ++y)
    for (int x = 0; x < SIDE; ++x) {
      unsigned char* p = &rgb[((size_t)y * SIDE + x) * 3];
      const unsigned char v = (unsigned char)(60 + 60 * y / SIDE);
      p[0] = v;
      p[1] = v;
      p[2] = (unsigned char)(v + 10);
    }
  std::vector<Flat> flats;
  Collect(body, 0, 0, 0, scheme, &flats);
  if (flats.empty()) return rgb;
  AddWheels(body, &flats);
  float ylo = 1e9f, yhi = -1e9f, zlo = 1e9f, zhi = -1e9f;
  for (const Flat& f : flats)
    for (int k = 0; k < 3; ++k) {
      ylo = std::min(ylo, f.y[k]);
      yhi = std::max(yhi, f.y[k]);
      zlo = std::min(zlo, f.z[k]);
      zhi = std::max(zhi, f.z[k]);
    }
  // Within 0.92 of the width and the rows 0.3 to 0.7, one scale both ways.
  const float scale = std::min(0.92f * SIDE / std::max(yhi - ylo, 0.01f), 0.4f * SIDE / std::max(zhi - zlo, 0.01f));
  const float cy = (ylo + yhi) / 2.0f, cz = (zlo + zhi) / 2.0f;
  std::stable_sort(flats.begin(), flats.end(), [](const Flat& a, const Flat& b) { return a.depth < b.depth; });
  for (const Flat& f : flats) {
    float sx[3], sy[3];
    for (int k = 0; k < 3; ++k) {
      sx[k] = SIDE / 2.0f - (f.y[k] - cy) * scale;   // the front to the left
      sy[k] = SIDE / 2.0f - (f.z[k] - cz) * scale;
    }
    const unsigned char c[3] = {(unsigned char)std::min(255.0f, f.colour.r * 1.6f * f.light),
                                (unsigned char)std::min(255.0f, f.colour.g * 1.6f * f.light),
                                (unsigned char)std::min(255.0f, f.colour.b * 1.6f * f.light)};
    FillTriangle(&rgb, sx, sy, c);
  }
  return rgb;
}

}  // namespace

int WriteCarThumbnails(const std::string& pic, std::string* error) {
  const bool loaded = !BodyObjects[0];
  LoadKitBodyObjects();
  int ok = 1;
  for (int type = 0; type < NUM_CAR_TYPES && ok; ++type) {
    char code[4] = {};
    CarColours scheme = {};
    KitCarLook(type, code, &scheme);
    const std::vector<unsigned char> rgb = Thumbnail(FindBodyObject(code), scheme);
    const std::string path = pic + "/x_" + CarCodes[type] + ".jpg";
    if (!WriteJpeg(path, SIDE, SIDE, rgb.data(), 85)) {
      *error = "cannot write " + path;
      ok = 0;
    }
  }
  if (loaded) FreeKitBodyObjects();
  return ok;
}
