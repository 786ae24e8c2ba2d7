// The object-model writer of the data kit, and a small maker that the kit's
// model generators build their node trees with.
#pragma once
#include <string>
#include <vector>

#include "graphics/objectmodel.h"

struct DataFile;

// Writes one node record and its children. A material's textureName holds
// the 16 characters that go into the file (the kit never writes a model it
// loaded, whose prefixed names would not round-trip).
void WriteObjectNode(DataFile* file, const ObjectNode& node, int version, int withPartNames);
// Writes an object-model file: magic "QZEOBJ", header byte 0, the version,
// then the root node with its part names (version 249 and later). 1 on
// success.
int WriteObjectModel(const std::string& path, const ObjectNode& root, int version = MODEL_HIGHEST_VERSION);

// A point of a model in metres.
struct ModelVec {
  float x, y, z;
};

// A triangle corner: a point, or the point's twin on the other side of the
// mirror plane.
struct Corner {
  int point;
  bool twin;
};
inline Corner R(int point) { return {point, false}; }
inline Corner L(int point) { return {point, true}; }

// Builds one node: colour slots, materials, surfaces and mappings, points
// (x >= 0; a point at x > 0 has a twin at -x, one at x = 0 lies on the mirror
// plane) and triangles wound outward.
class ModelMaker {
 public:
  ModelMaker(const char* name, int kind);

  int AddMaterial(int flags, const char* textureName);
  int AddSurface(int material, int orientation = 0, int uScale = 64, int vScale = 64, int uOffset = 0,
                 int vOffset = 0);
  int AddMapping(const char* name, int projection, float uMin, float uMax, float vMin, float vMax, int surface,
                 int mirrorSurface, int rotation = 0);
  // A slot column of row 0; returns its column.
  int AddSlot(const char* name, int r, int g, int b, int mapping, int flags = 0);
  // The slot column of that name, -1 when none.
  int Slot(const char* name) const;

  // Points are shared when a level asks twice for the same place.
  int Point(const ModelVec& p, int part = 0);
  // Adds a triangle of one level; inside is a point the triangle must face
  // away from (its corners are turned round when they face it). A triangle
  // whose corners all lie at x > 0 is also built mirrored unless noMirror.
  void Triangle(int lod, int slot, Corner a, Corner b, Corner c, const ModelVec& inside, int part = 0,
                bool noMirror = false);
  // Adds a quad as two triangles (a, b, c) and (a, c, d), each turned outward.
  void Quad(int lod, int slot, Corner a, Corner b, Corner c, Corner d, const ModelVec& inside, int part = 0);
  // A flat quad facing along +normal; corners given in any order around it.
  void FacingQuad(int lod, int slot, const ModelVec corners[4], const ModelVec& normal, int part = 0);

  // Triangles added from now on go into this smoothing group; faces of
  // different groups never share vertices or normals (the two faces of a
  // thin part).
  void SetGroup(int group);
  void SetLods(const std::vector<float>& distances);
  void SetPosition(const ModelVec& p);
  void SetHidden(bool hidden);
  void SetFlags(int flags);
  void SetPartName(int part, const char* name);
  void AddChild(ObjectNode* child);   // takes it

  // The finished node, allocated as the reader allocates; the caller frees
  // it with FreeObjectModel and delete.
  ObjectNode* Finish();

  ModelVec Position(Corner c) const;

 private:
  std::string name_;
  int kind_;
  int flags_ = 0;
  int group_ = 0;
  int groupCount_ = 1;
  bool hidden_ = false;
  ModelVec position_ = {0, 0, 0};
  std::vector<float> lods_;
  std::vector<ColourSlot> slots_;
  std::vector<ModelMaterial> materials_;
  std::vector<ModelSurface> surfaces_;
  std::vector<ModelMapping> mappings_;
  std::vector<ModelPoint> points_;
  std::vector<ModelTriangle> triangles_;
  std::vector<ObjectNode*> children_;
  std::vector<std::string> partNames_;
};

inline Fixed ToFixed(float metres) { return MetresToFixed(metres); }
