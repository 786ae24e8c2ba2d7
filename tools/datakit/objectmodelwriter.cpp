/*
 * Builds object models in memory and writes them out as a tree of nodes. ModelMaker gathers
 * materials, surfaces, mappings, colour slots, points and triangles in vectors, and the index
 * returned for one is what later calls use to refer to it, so a thing is added before whatever
 * points at it. Finish copies the vectors into a heap-allocated ObjectNode and absorbs the child
 * nodes; WriteObjectModel then streams the finished root and its descendants. Points are kept at x
 * of zero or more, and the other side is reached through mirrored triangles or twin corners.
 */
#include "tools/datakit/objectmodelwriter.h"

#include <cmath>
#include <cstring>

#include "core/datafile.h"

// The counts go out ahead of the arrays they measure and also drive the loops below, so they must
// match what the node's arrays really hold. Changing the order or width of a write changes the
// format.
void WriteObjectNode(DataFile* f, const ObjectNode& node, int version, int withPartNames) {
  f->WriteBytes(node.name, 16);
  f->WriteWord(node.flags);
  f->WriteWord(node.kind);
  f->WriteWord(node.lodCount);
  f->WriteWord(node.groupCount);
  for (int i = 0; i < node.lodCount; ++i) f->WriteInt(node.lodDistances[i]);
  f->WriteWord(node.pointCount);
  f->WriteWord(node.triangleCount);
  f->WriteWord(node.childCount);
  f->WriteWord(node.hidden);
  f->WriteWord(node.pitch);
  f->WriteWord(node.roll);
  f->WriteWord(node.heading);
  f->WriteWord(node.reserved);
  f->WriteInt(node.position.x);
  f->WriteInt(node.position.y);
  f->WriteInt(node.position.z);
  const StrideArray& table = node.colourSlots;
  f->WriteWord(table.rows);
  f->WriteWord(table.columns);
  // The table is one flat run of rows times columns; one row of five columns writes five slots.
  for (int i = 0; i < table.rows * table.columns; ++i) {
    const ColourSlot& s = table.slots[i];
    f->WriteByte(s.colour.r);
    f->WriteByte(s.colour.g);
    f->WriteByte(s.colour.b);
    f->WriteByte(s.colour.flags);
    f->WriteBytes(s.name, 10);
    f->WriteWord(s.mapping);
  }
  for (int i = 0; i < node.pointCount; ++i) {
    const ModelPoint& p = node.points[i];
    f->WriteByte(p.flags);
    f->WriteByte(p.part);
    f->WriteWord(0);
    f->WriteInt(p.position.x);
    f->WriteInt(p.position.y);
    f->WriteInt(p.position.z);
  }
  for (int i = 0; i < node.triangleCount; ++i) {
    const ModelTriangle& t = node.triangles[i];
    f->WriteByte(t.flags);
    f->WriteByte(t.part);
    f->WriteByte(t.colourSlot);
    f->WriteByte(t.normalWeight);
    f->WriteByte((uint8_t)t.lod);
    f->WriteByte(t.group);
    for (uint16_t corner : t.corners) f->WriteWord(corner);
  }
  // A node without group values still writes a zero for each group, so the number of values agrees
  // with the groupCount in the header.
  for (int i = 0; i < node.groupCount; ++i) f->WriteInt(node.groupValues ? node.groupValues[i] : 0);
  f->WriteInt((int32_t)node.materials.count);
  for (uint32_t i = 0; i < node.materials.count; ++i) {
    const ModelMaterial& m = node.materials[i];
    f->WriteByte(m.flags);
    f->WriteBytes(m.extra, 3);
    f->WriteText(m.textureName, 16);
  }
  f->WriteInt((int32_t)node.surfaces.count);
  for (uint32_t i = 0; i < node.surfaces.count; ++i) {
    const ModelSurface& s = node.surfaces[i];
    f->WriteBytes(s.name, 16);
    f->WriteByte(s.flags);
    f->WriteByte(s.orientation);
    f->WriteByte(s.material);
    f->WriteByte(s.skyFlag);
    f->WriteByte(s.uScale);
    f->WriteByte(s.vScale);
    f->WriteByte(s.uOffset);
    f->WriteByte(s.vOffset);
  }
  f->WriteInt((int32_t)node.mappings.count);
  for (uint32_t i = 0; i < node.mappings.count; ++i) {
    const ModelMapping& m = node.mappings[i];
    f->WriteBytes(m.name, 16);
    f->WriteByte(m.projection);
    f->WriteByte(m.reserved);
    f->WriteByte(0);
    f->WriteByte((uint8_t)m.rotation);
    f->WriteInt(m.uMin);
    f->WriteInt(m.uMax);
    f->WriteInt(m.vMin);
    f->WriteInt(m.vMax);
    f->WriteInt(m.surface);
    f->WriteInt(m.mirrorSurface);
  }
  // Part names belong to the root alone: the recursion below passes 0 for withPartNames.
  if (withPartNames && version >= 249)
    for (const auto& name : node.partNames) f->WriteBytes(name, 8);
  // Children follow their parent's whole body, depth first, so a child's own children come before
  // its next sibling.
  for (int i = 0; i < node.childCount; ++i) WriteObjectNode(f, node.children[i], version, 0);
}

int WriteObjectModel(const std::string& path, const ObjectNode& root, int version) {
  DataFile file;
  if (!file.Create(nullptr, path.c_str(), "QZEOBJ", 0, version)) return 0;
  WriteObjectNode(&file, root, version, 1);
  return file.Close();
}

// ---------------------------------------------------------------------------

namespace {

// Fills the field with zeros first, so no stray bytes reach the file. A source as long as the
// field uses all of it and leaves no terminator: a 16-letter name in a 16-byte field ends at its
// last letter. Compare such fields with a length limit, as Slot does.
void CopyName(char* destination, const char* source, size_t size) {
  memset(destination, 0, size);
  memcpy(destination, source, strnlen(source, size));
}

ModelVec Sub(const ModelVec& a, const ModelVec& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
ModelVec Cross(const ModelVec& a, const ModelVec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const ModelVec& a, const ModelVec& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

ModelMaker::ModelMaker(const char* name, int kind) : name_(name), kind_(kind) {}

int ModelMaker::AddMaterial(int flags, const char* textureName) {
  ModelMaterial m = {};
  m.flags = (uint8_t)flags;
  CopyName(m.textureName, textureName, 16);
  materials_.push_back(m);
  return (int)materials_.size() - 1;
}

// The name comes from the index the surface is about to get, so the first is "surface0". Here
// material is the index AddMaterial returned.
int ModelMaker::AddSurface(int material, int orientation, int uScale, int vScale, int uOffset, int vOffset) {
  ModelSurface s = {};
  snprintf(s.name, sizeof s.name, "surface%d", (int)surfaces_.size());
  s.material = (uint8_t)material;
  s.orientation = (uint8_t)orientation;
  s.uScale = (uint8_t)uScale;
  s.vScale = (uint8_t)vScale;
  s.uOffset = (uint8_t)uOffset;
  s.vOffset = (uint8_t)vOffset;
  surfaces_.push_back(s);
  return (int)surfaces_.size() - 1;
}

// The bounds are stored in fixed point, while surface and mirrorSurface are kept as given.
int ModelMaker::AddMapping(const char* name, int projection, float uMin, float uMax, float vMin, float vMax,
                           int surface, int mirrorSurface, int rotation) {
  ModelMapping m = {};
  CopyName(m.name, name, 16);
  m.projection = (uint8_t)projection;
  m.rotation = (int8_t)rotation;
  m.uMin = ToFixed(uMin);
  m.uMax = ToFixed(uMax);
  m.vMin = ToFixed(vMin);
  m.vMax = ToFixed(vMax);
  m.surface = surface;
  m.mirrorSurface = mirrorSurface;
  mappings_.push_back(m);
  return (int)mappings_.size() - 1;
}

int ModelMaker::AddSlot(const char* name, int r, int g, int b, int mapping, int flags) {
  ColourSlot s = {};
  s.colour = {(uint8_t)r, (uint8_t)g, (uint8_t)b, (uint8_t)flags};
  CopyName(s.name, name, 10);
  s.mapping = (uint16_t)mapping;
  slots_.push_back(s);
  return (int)slots_.size() - 1;
}

// Looks at no more than the 10 characters AddSlot keeps, so a longer name still finds its
// shortened entry. With duplicate names the first one added wins; an unknown name gives -1.
int ModelMaker::Slot(const char* name) const {
  for (size_t i = 0; i < slots_.size(); ++i)
    if (strncmp(slots_[i].name, name, 10) == 0) return (int)i;
  return -1;
}

// Returns the existing index when the same part already has a point at this position, so
// neighbouring triangles share corners. The comparison is made on fixed-point values, after a
// negative x has been pulled to the plane. Equal positions in different parts stay separate
// points. The flags need no comparing because they follow from x.
int ModelMaker::Point(const ModelVec& p, int part) {
  ModelPoint point = {};
  point.position = {ToFixed(p.x < 0 ? 0.0f : p.x), ToFixed(p.y), ToFixed(p.z)};
  point.part = (uint8_t)part;
  point.flags = point.position.x > 0 ? MP_MIRRORED : MP_ON_PLANE;
  for (size_t i = 0; i < points_.size(); ++i) {
    const ModelPoint& q = points_[i];
    if (q.part == point.part && q.position.x == point.position.x && q.position.y == point.position.y &&
        q.position.z == point.position.z)
      return (int)i;
  }
  points_.push_back(point);
  return (int)points_.size() - 1;
}

// Converts back from 16.16 fixed point: a stored x of 98304 is 1.5, or -1.5 for a twin corner.
ModelVec ModelMaker::Position(Corner c) const {
  const FixedVector& p = points_[c.point].position;
  ModelVec v = {p.x / 65536.0f, p.y / 65536.0f, p.z / 65536.0f};
  if (c.twin) v.x = -v.x;
  return v;
}

// Takes corners in either winding and turns the triangle so its normal points away from inside,
// which must lie behind the face. With corners (0,0,0), (1,0,0), (0,1,0) the normal is (0,0,1): an
// inside of (0,0,-1) keeps the order, and (0,0,1) swaps b and c.
void ModelMaker::Triangle(int lod, int slot, Corner a, Corner b, Corner c, const ModelVec& inside, int part,
                          bool noMirror) {
  // A twin of a point on the plane is the point itself.
  for (Corner* k : {&a, &b, &c})
    if (points_[k->point].flags & MP_ON_PLANE) k->twin = false;
  // Positions are read after twins on the plane have been dropped, so the area test and the
  // winding use the corners that will be stored.
  ModelVec pa = Position(a), pb = Position(b), pc = Position(c);
  ModelVec n = Cross(Sub(pb, pa), Sub(pc, pa));
  if (std::sqrt(Dot(n, n)) < 1e-7f) return;   // no area: nothing to see or to push against
  ModelVec centroid = {(pa.x + pb.x + pc.x) / 3, (pa.y + pb.y + pc.y) / 3, (pa.z + pb.z + pc.z) / 3};
  if (Dot(n, Sub(centroid, inside)) < 0) std::swap(b, c);
  ModelTriangle t = {};
  // A triangle with a twin corner already reaches the other side, and one lying wholly on the
  // plane would mirror onto itself, so neither is flagged. The noMirror argument keeps a one-sided
  // triangle single.
  bool anyTwin = a.twin || b.twin || c.twin;
  bool anyOff = !(points_[a.point].flags & MP_ON_PLANE) || !(points_[b.point].flags & MP_ON_PLANE) ||
                !(points_[c.point].flags & MP_ON_PLANE);
  if (!anyTwin && anyOff && !noMirror) t.flags = MT_MIRRORED;
  t.part = (uint8_t)part;
  t.colourSlot = (uint8_t)slot;
  t.lod = (int8_t)lod;
  t.group = (uint8_t)group_;
  // A corner packs the point index and the twin bit into 16 bits, so indexes have to stay clear of
  // CORNER_TWIN.
  Corner corners[3] = {a, b, c};
  for (int k = 0; k < 3; ++k)
    t.corners[k] = (uint16_t)(corners[k].point | (corners[k].twin ? CORNER_TWIN : 0));
  triangles_.push_back(t);
}

// Splits along the diagonal from a to c, so the corners must run around the outline. Each half is
// wound on its own against inside; if two neighbouring corners coincide, one half has no area and
// a single triangle remains.
void ModelMaker::Quad(int lod, int slot, Corner a, Corner b, Corner c, Corner d, const ModelVec& inside, int part) {
  Triangle(lod, slot, a, b, c, inside, part);
  Triangle(lod, slot, a, c, d, inside, part);
}

// Steps back from the centre against the normal to get the inside point Triangle needs. A face at
// x = 1 with normal (1,0,0) gives an inside at x = 0, so the face looks towards greater x.
void ModelMaker::FacingQuad(int lod, int slot, const ModelVec corners[4], const ModelVec& normal, int part) {
  ModelVec centre = {0, 0, 0};
  for (int k = 0; k < 4; ++k) {
    centre.x += corners[k].x / 4;
    centre.y += corners[k].y / 4;
    centre.z += corners[k].z / 4;
  }
  ModelVec inside = {centre.x - normal.x, centre.y - normal.y, centre.z - normal.z};
  Corner c[4];
  // Point would flatten a negative x onto the plane, so such a corner is entered at its positive x
  // and marked as a twin: -0.5 becomes the point at 0.5 with twin set.
  for (int k = 0; k < 4; ++k) {
    bool twin = corners[k].x < 0;
    c[k] = {Point({std::fabs(corners[k].x), corners[k].y, corners[k].z}, part), twin};
  }
  Quad(lod, slot, c[0], c[1], c[2], c[3], inside, part);
}

// Applies to triangles added from now on. The count covers the highest group seen, so using group
// 4 alone still makes room for groups 0 to 4.
void ModelMaker::SetGroup(int group) {
  group_ = group;
  if (group + 1 > groupCount_) groupCount_ = group + 1;
}
void ModelMaker::SetLods(const std::vector<float>& distances) { lods_ = distances; }
void ModelMaker::SetPosition(const ModelVec& p) { position_ = p; }
void ModelMaker::SetHidden(bool hidden) { hidden_ = hidden; }
void ModelMaker::SetFlags(int flags) { flags_ = flags; }
// Parts may be named in any order; skipped ones hold empty names, which Finish stores as zeros.
void ModelMaker::SetPartName(int part, const char* name) {
  if ((int)partNames_.size() <= part) partNames_.resize(part + 1);
  partNames_[part] = name;
}
// Hands the child over: Finish deletes it, so it must come from new and not be used by the caller
// afterwards.
void ModelMaker::AddChild(ObjectNode* child) { children_.push_back(child); }

// Call this once everything has been added. The caller owns the returned node, whose arrays are
// copies independent of the maker's vectors.
ObjectNode* ModelMaker::Finish() {
  ObjectNode* node = new ObjectNode;
  ObjectNode::Clear(node);
  CopyName(node->name, name_.c_str(), 16);
  node->kind = (int16_t)kind_;
  node->flags = (uint16_t)flags_;
  node->hidden = hidden_ ? 1 : 0;
  node->lodCount = (uint16_t)lods_.size();
  for (size_t i = 0; i < lods_.size() && i < MODEL_MAX_LODS; ++i) node->lodDistances[i] = ToFixed(lods_[i]);
  node->position = {ToFixed(position_.x), ToFixed(position_.y), ToFixed(position_.z)};
  node->groupCount = (uint16_t)groupCount_;
  // The trailing parentheses zero the values.
  node->groupValues = new int32_t[groupCount_]();
  if (!slots_.empty()) {
    node->colourSlots.rows = 1;
    node->colourSlots.columns = (uint16_t)slots_.size();
    node->colourSlots.slots = new ColourSlot[slots_.size()];
    std::copy(slots_.begin(), slots_.end(), node->colourSlots.slots);
  }
  // Leaves the target as Clear set it when there is nothing to copy; otherwise the node gets its
  // own array and a matching count.
  auto copyArray = [](auto& out, const auto& in) {
    if (in.empty()) return;
    out.items = new typename std::remove_reference_t<decltype(in)>::value_type[in.size()];
    std::copy(in.begin(), in.end(), out.items);
    out.count = (uint32_t)in.size();
  };
  copyArray(node->materials, materials_);
  copyArray(node->surfaces, surfaces_);
  copyArray(node->mappings, mappings_);
  if (!points_.empty()) {
    node->points = new ModelPoint[points_.size()];
    std::copy(points_.begin(), points_.end(), node->points);
    node->pointCount = (uint16_t)points_.size();
  }
  if (!triangles_.empty()) {
    node->triangles = new ModelTriangle[triangles_.size()];
    std::copy(triangles_.begin(), triangles_.end(), node->triangles);
    node->triangleCount = (uint16_t)triangles_.size();
  }
  for (size_t i = 0; i < partNames_.size() && i < MODEL_MAX_PARTS; ++i)
    CopyName(node->partNames[i], partNames_[i].c_str(), 8);
  if (!children_.empty()) {
    // Children are held by value in one array, so the separate child objects are no longer needed
    // once copied. Emptying the list afterwards keeps the deleted pointers from being reached
    // again.
    node->children = new ObjectNode[children_.size()];
    for (size_t i = 0; i < children_.size(); ++i) {
      node->children[i] = *children_[i];   // takes the child's arrays
      delete children_[i];
    }
    node->childCount = (uint16_t)children_.size();
    children_.clear();
  }
  return node;
}
