// The program's pictures, drawn in code: the effect textures the made
// textures load (leaves, racing line, tyre, dust, buttons, glow), the title
// logo, and the menu background pictures. A .raw picture is a square of
// red, green, blue bytes (row 0 at the top) with, for an alpha name, a
// companion square of alpha bytes under the name with its suffix.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/datakit/datakit.h"

namespace {

struct Picture {
  int side;
  std::vector<uint8_t> rgb, alpha;
  explicit Picture(int s) : side(s), rgb((size_t)s * s * 3, 0), alpha((size_t)s * s, 0) {}
  uint8_t* At(int x, int y) { return &rgb[((size_t)y * side + x) * 3]; }
  void Set(int x, int y, int r, int g, int b) {
    uint8_t* p = At(x, y);
    p[0] = (uint8_t)r;
    p[1] = (uint8_t)g;
    p[2] = (uint8_t)b;
  }
};

int WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f) return 0;
  bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok ? 1 : 0;
}

// colourName: the colour square's file (none: "" for alpha-only pictures);
// alphaName: the alpha square's file (none: "").
int WritePicture(const std::string& folder, const Picture& p, const std::string& colourName,
                 const std::string& alphaName, std::string* error) {
  if (!colourName.empty() && !WriteBytes(folder + "/" + colourName + ".raw", p.rgb)) {
    *error = "cannot write " + folder + "/" + colourName + ".raw";
    return 0;
  }
  if (!alphaName.empty() && !WriteBytes(folder + "/" + alphaName + ".raw", p.alpha)) {
    *error = "cannot write " + folder + "/" + alphaName + ".raw";
    return 0;
  }
  return 1;
}

uint8_t Byte(float v) { return (uint8_t)(v < 0 ? 0 : (v > 255 ? 255 : v + 0.5f)); }

// A small repeatable noise for texture variation.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
  uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
  h = (h ^ (h >> 13)) * 1274126177u;
  return h ^ (h >> 16);
}

// Leaves: clusters of small ovals in shades of green; alpha tested, so the
// alpha is 255 on a leaf and 0 between.
Picture Leaves(int variant) {
  Picture p(64);
  const int shades[4][3] = {{60, 110, 40}, {80, 125, 45}, {50, 95, 50}, {95, 120, 35}};
  for (int y = 0; y < p.side; ++y)
    for (int x = 0; x < p.side; ++x) p.Set(x, y, shades[variant][0] / 2, shades[variant][1] / 2, shades[variant][2] / 2);
  for (int leaf = 0; leaf < 70; ++leaf) {
    uint32_t h = Hash((uint32_t)leaf, (uint32_t)variant, 7);
    float cx = (float)(h % 64), cy = (float)((h >> 8) % 64), angle = (float)((h >> 16) % 628) / 100.0f;
    float ca = std::cos(angle), sa = std::sin(angle);
    float light = 0.7f + (float)((h >> 24) % 60) / 100.0f;
    for (int y = 0; y < p.side; ++y)
      for (int x = 0; x < p.side; ++x) {
        float dx = (float)x - cx, dy = (float)y - cy;
        float u = dx * ca + dy * sa, v = -dx * sa + dy * ca;
        if ((u * u) / 16.0f + (v * v) / 5.0f > 1.0f) continue;
        p.Set(x, y, Byte(shades[variant][0] * light), Byte(shades[variant][1] * light), Byte(shades[variant][2] * light));
        p.alpha[(size_t)y * p.side + x] = 255;
      }
  }
  return p;
}

// A soft round spot: alpha 255 inside the opaque radius, falling to 0 at
// the edge (radii as fractions of the half side).
Picture RoundSpot(int side, float opaque, float edge, int r, int g, int b) {
  Picture p(side);
  float h = side / 2.0f;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float dx = ((float)x + 0.5f - h) / h, dy = ((float)y + 0.5f - h) / h;
      float d = std::sqrt(dx * dx + dy * dy);
      float a = d <= opaque ? 1.0f : (d >= edge ? 0.0f : (edge - d) / (edge - opaque));
      p.Set(x, y, r, g, b);
      p.alpha[(size_t)y * side + x] = Byte(a * 255.0f);
    }
  return p;
}

// A puff of dust: soft all through, a little uneven.
Picture Dust() {
  Picture p(64);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      float dx = ((float)x + 0.5f - 32) / 32, dy = ((float)y + 0.5f - 32) / 32;
      float d = std::sqrt(dx * dx + dy * dy);
      float a = d >= 1.0f ? 0.0f : (1.0f - d) * (1.0f - d);
      a *= 0.8f + (float)(Hash((uint32_t)x, (uint32_t)y, 3) % 40) / 100.0f;
      p.Set(x, y, 255, 255, 255);
      p.alpha[(size_t)y * 64 + x] = Byte(a * 255.0f);
    }
  return p;
}

// The racing line and tyre marks: dark across the middle of u, soft edges.
Picture RaceLine() {
  Picture p(32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      float u = ((float)x + 0.5f) / 32.0f;
      float a = u < 0.2f ? u / 0.2f : (u > 0.8f ? (1.0f - u) / 0.2f : 1.0f);
      p.Set(x, y, 255, 255, 255);
      p.alpha[(size_t)y * 32 + x] = Byte(a * 255.0f);
    }
  return p;
}

// The tyre: v 0 to 0.125 the slick tread (types 0-3), the rows at v 0.125
// white, and from v 0.5 a band of 0.125 for each of the types 4 to 7 with
// its tread pattern; u runs round the tyre. The rim faces, rim edges and
// sidewalls all take v 0.125: white there, their own colours (the wheels'
// rim colours, the rubber's dark grey) show as they are, as they would not
// through a rubber texel. The last tread row is white as well, so that the
// texels either side of v 0.125 are both white.
Picture Tyre() {
  Picture p(128);
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 128; ++x) {
      int band = y / 16;
      int grey = 38;
      if (y == 15 || band == 1) {
        grey = 255;  // rims and sidewalls: their vertex colours
      } else if (band == 0) {
        grey = 34 + (int)(Hash((uint32_t)x, (uint32_t)y, 11) % 6);  // slick: plain rubber
      } else if (band == 2 || band == 3) {
        grey = 45;
      } else {
        int type = band;  // 4-7
        int row = y % 16;
        bool groove = false;
        if (type == 4) groove = (x % 8) < 2;                       // fine grooves
        if (type == 5) groove = (x % 12) < 3 || row == 8;          // blocks
        if (type == 6) groove = ((x + row) % 10) < 3;              // chevrons
        if (type == 7) groove = ((x / 6 + row / 4) % 2) == 0;      // knobbly
        grey = groove ? 16 : 42;
      }
      p.Set(x, y, grey, grey, grey);
    }
  return p;
}

// The title logo: the wordmark ZVR, white with a dark outline, on a clear
// background; 8-bit alpha.
Picture Logo() {
  Picture p(256);
  // Letters on a grid of 8 x 8 cells, each cell 8 pixels, in the picture's
  // top 0.32 (rows 0-81), the part the title logo shows.
  const char* letters[3][8] = {
      {"########", "      ##", "     ## ", "    ##  ", "   ##   ", "  ##    ", " ##     ", "########"},
      {"##    ##", "##    ##", "##    ##", " ##  ## ", " ##  ## ", "  ####  ", "  ####  ", "   ##   "},
      {"####### ", "##    ##", "##    ##", "####### ", "## ##   ", "##  ##  ", "##   ## ", "##    ##"}};
  auto inside = [&](int x, int y) {
    for (int l = 0; l < 3; ++l) {
      int ox = 16 + l * 80, oy = 10;
      int cx = (x - ox) / 8, cy = (y - oy) / 8;
      if (x < ox || y < oy || cx >= 8 || cy >= 8) continue;
      if (letters[l][cy][cx] == '#') return true;
    }
    return false;
  };
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      bool on = inside(x, y);
      bool near = false;
      for (int dy = -3; dy <= 3 && !near; ++dy)
        for (int dx = -3; dx <= 3 && !near; ++dx) near = inside(x + dx, y + dy);
      if (on) {
        int shade = 255 - (y - 10) * 2;
        p.Set(x, y, shade, shade, 255);
        p.alpha[(size_t)y * 256 + x] = 255;
      } else if (near) {
        p.Set(x, y, 10, 20, 60);
        p.alpha[(size_t)y * 256 + x] = 200;
      }
    }
  return p;
}

// A menu picture's look: its colours at the top and the bottom and, where
// its pages write black labels in a column, that column (its left and right
// edges across the picture, 0 to 1) lightened so that they read.
struct MenuPictureStyle {
  const char* name;
  int top[3], bottom[3];
  float panelLeft = 0, panelRight = 0;
};

// The options pages' rows have their black labels from -0.65 to -0.25 across
// the screen, which the picture spans from its left edge to its right.
constexpr float OPTION_LABELS_LEFT = .165f, OPTION_LABELS_RIGHT = .385f;
// The lightened column: this colour over the picture's, this much of it.
const int PanelColour[3] = {185, 170, 200};
constexpr float PANEL_SHARE = .75f;

const MenuPictureStyle MenuPictures[] = {
    {"entry", {20, 40, 90}, {120, 140, 170}},   {"setup", {40, 40, 50}, {110, 110, 130}},
    {"multi", {30, 60, 40}, {120, 160, 120}},
    {"options", {50, 30, 60}, {140, 120, 160}, OPTION_LABELS_LEFT, OPTION_LABELS_RIGHT},
    {"track", {30, 70, 110}, {90, 120, 60}},    {"training", {60, 50, 20}, {170, 150, 100}},
    {"lesson", {20, 60, 70}, {110, 160, 160}},  {"credits", {10, 10, 30}, {70, 70, 120}},
    {"final", {70, 20, 20}, {170, 110, 90}},    {"garage", {35, 35, 35}, {120, 115, 105}},
};

// A menu background: a vertical blend with a horizon band and a faint grid,
// square so that any screen shape cuts it at top and bottom; a labels'
// column lightened from top to bottom, its edges soft over a few pixels.
std::vector<unsigned char> MenuPicture(const MenuPictureStyle& s, int side) {
  std::vector<unsigned char> rgb((size_t)side * side * 3);
  const float edge = 4.0f / (float)side;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      float t = (float)y / (float)(side - 1);
      const float u = (float)x / (float)(side - 1);
      float panel = 0.0f;
      if (s.panelRight > s.panelLeft)
        panel = std::clamp(std::min(u - s.panelLeft, s.panelRight - u) / edge + 0.5f, 0.0f, 1.0f) * PANEL_SHARE;
      unsigned char* p = &rgb[((size_t)y * side + x) * 3];
      for (int c = 0; c < 3; ++c) {
        float v = s.top[c] + (s.bottom[c] - s.top[c]) * t;
        v += (PanelColour[c] - v) * panel;
        if (y > side * 55 / 100 && y < side * 57 / 100) v += 40;     // horizon band
        if ((x % 64) == 0 || (y % 64) == 0) v += 12;                 // grid
        p[c] = Byte(v);
      }
    }
  return rgb;
}

}  // namespace

int WriteDefaultPictures(const std::string& pic, std::string* error) {
  for (int i = 0; i < 4; ++i) {
    Picture leaves = Leaves(i);
    std::string base = "LEAF" + std::to_string(i);
    if (!WritePicture(pic, leaves, base, base + "ATEST", error)) return 0;
  }
  if (!WritePicture(pic, RaceLine(), "RACELINE", "RACELINEALPHA", error)) return 0;
  if (!WritePicture(pic, Tyre(), "TYRE", "", error)) return 0;
  if (!WritePicture(pic, Dust(), "DUST", "DUSTALPHA", error)) return 0;
  // Buttons and small balls of the interface: fully opaque centres.
  if (!WritePicture(pic, RoundSpot(64, 0.7f, 0.95f, 255, 255, 255), "BUTT", "BUTTALPHA", error)) return 0;
  if (!WritePicture(pic, RoundSpot(32, 0.6f, 0.95f, 255, 255, 255), "SMLB", "SMLBALPHA", error)) return 0;
  // The lights' soft glow: alpha only.
  if (!WritePicture(pic, RoundSpot(64, 0.0f, 1.0f, 255, 255, 255), "", "GLOWALPHA", error)) return 0;
  if (!WritePicture(pic, Logo(), "Qlogo", "QlogoALP24", error)) return 0;
  const int side = 512;
  for (const MenuPictureStyle& s : MenuPictures) {
    std::string path = pic + "/bkg_" + s.name + ".jpg";
    std::vector<unsigned char> rgb = MenuPicture(s, side);
    if (!WriteJpeg(path, side, side, rgb.data(), 85)) {
      *error = "cannot write " + path;
      return 0;
    }
  }
  if (!WriteCarThumbnails(pic, error)) return 0;
  return WriteSmallPictures(pic, error);
}
