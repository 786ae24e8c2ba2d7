/*
 * Loads, places and draws an upright cross-section whose points are stored as an offset along a
 * line and a height. Read fills the record and checks it; Setup then works out joined points,
 * snapped offsets, triangle facings, bounds and texture coordinates, which Draw relies on. Setup
 * needs CurrentWorld with its objects and textures in place, and a joined object reads its sources
 * as they stand then, so sources should be set up first. The side-and-index getters share
 * PointIndex, so turning the object about reverses the point order for all of them alike.
 */
#include "world/attachment.h"

#include "core/datafile.h"
#include "core/detmath.h"
#include "graphics/madetextures.h"
#include "graphics/renderengine.h"
#include "graphics/vertexlighting.h"
#include "graphics/view.h"
#include "world/tracktexture.h"
#include "world/world.h"
#include "world/worldfloats.h"

// The place comes from the caller; Read takes the heading but no position from the stream.
AttachmentObject::AttachmentObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

AttachmentObject::~AttachmentObject() {
  delete[] points;
  delete[] triangles;
}

// Returns 1 for a good record and 0 for a short or out-of-range one. Arrays made before a failure
// stay with the object for the destructor to free. Call it once per object, as it allocates
// without releasing earlier arrays.
int AttachmentObject::Read(DataFile* stream, int version) {
  (void)version;
  flags = (uint16_t)stream->ReadWord();
  texture = (uint16_t)stream->ReadWord();
  // The value is dropped but must be read, or the fields after it would be taken from the wrong
  // place.
  if (flags & ATTACH_EXTRA_FLOAT) stream->ReadFloat();
  heading = stream->ReadFloat();
  pointCount = (uint8_t)stream->ReadByte();
  triangleCount = (uint8_t)stream->ReadByte();
  match[0] = (uint8_t)stream->ReadByte();
  match[1] = (uint8_t)stream->ReadByte();
  if (flags & ATTACH_JOINED) {
    sources[0] = (uint16_t)stream->ReadWord();
    sources[1] = (uint16_t)stream->ReadWord();
  }
  if (stream->overran || !WorldAngle(heading)) return 0;
  // At least one element is made even for a count of 0, and the brackets zero the points, texture
  // coordinates included.
  points = new AttachmentPoint[pointCount > 0 ? pointCount : 1]();
  for (int i = 0; i < pointCount; ++i) {
    AttachmentPoint& p = points[i];
    p.height = stream->ReadInt();
    p.offset = stream->ReadInt();
    p.slope = stream->ReadFloat();
    p.angle = stream->ReadFloat();
    p.snap = (uint8_t)stream->ReadByte();
    stream->ReadBytes(p.reserved, 3);
    if (!FloatWithin(p.slope, -WORLD_MAX_SLOPE, WORLD_MAX_SLOPE) || !WorldAngle(p.angle)) return 0;
  }
  triangles = new AttachmentTriangle[triangleCount > 0 ? triangleCount : 1]();
  for (int i = 0; i < triangleCount; ++i) {
    AttachmentTriangle& t = triangles[i];
    stream->ReadBytes(t.points, 3);
    // Setup replaces the two facing bits and keeps the others.
    t.facing = (uint8_t)stream->ReadByte();
    // A corner beyond the points would be read outside them when drawn.
    for (uint8_t index : t.points)
      if (index >= pointCount) return 0;
  }
  // Byte counts bound both loops, so one test here covers a stream that ran out inside them.
  return stream->overran ? 0 : 1;
}

void AttachmentObject::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}

// Moves only the place and heading. Bounds, centre and radius stay as they were until Setup runs
// again, and for a joined object with matches Setup works out the place anew.
void AttachmentObject::SetPosition(Fixed newX, Fixed newY, float newHeading) {
  x = newX;
  y = newY;
  heading = newHeading;
}

// ---------------------------------------------------------------------------
// Points

const AttachmentObject* AttachmentObject::Source(int j) const {
  const World* world = CurrentWorld;
  // An index that is out of range, or an object that is not joined, gives null, so callers must
  // test the result.
  if (!(flags & ATTACH_JOINED) || !world || j < 0 || j > 1 || sources[j] >= world->objectCount) return nullptr;
  TrackObject* o = world->objects[sources[j]];
  // The type check is what makes the cast below valid; an object naming itself as its source is
  // refused.
  if (!o || o == this || o->TypeId() != 8) return nullptr;
  return static_cast<const AttachmentObject*>(o);
}

// In the object's own frame the offset runs along x and the height along z. At heading 0 an offset
// of 2 from x = 10 lands at x = 12.
void AttachmentObject::PlainPointPosition(int k, FixedVector* out) const {
  if (k < 0 || k >= pointCount) return;
  FixedFrame frame;
  FixedRotationZ(&frame.matrix, HeadingAngle(heading));
  frame.origin = {x, y, 0};
  FixedFrameTransform(frame, {points[k].offset, 0, points[k].height}, out);
}

// For a joined object the position is worked out from the source's own point, place and heading,
// not from this object's averaged line. If too few points match, out is left untouched, so callers
// should fill it beforehand.
void AttachmentObject::PointPosition(int side, int k, FixedVector* out) const {
  const int index = PointIndex(side, k);
  if (index < 0 || index >= pointCount) return;
  if (!(flags & ATTACH_JOINED)) {
    PlainPointPosition(index, out);
    return;
  }
  // The index-th matching point over the first source, then the second.
  int seen = 0;
  // With two matches in the first source and three in the second, index 3 is the second source's
  // second match. Setup copies heights in this same order, which keeps heights and positions in
  // step.
  for (int j = 0; j < 2; ++j) {
    const AttachmentObject* source = Source(j);
    if (!source) continue;
    for (int i = 0; i < source->pointCount; ++i) {
      const AttachmentPoint& p = source->points[i];
      if (p.snap != match[j]) continue;
      if (seen++ != index) continue;
      const double lateral = p.offset;
      out->x = FixedAdd(source->x, RoundToInt(DetCos(source->heading) * lateral));
      out->y = FixedAdd(source->y, RoundToInt(DetSin(source->heading) * lateral));
      out->z = p.height;
      return;
    }
  }
}

Fixed AttachmentObject::PointHeight(int side, int k) const {
  const int index = PointIndex(side, k);
  return index >= 0 && index < pointCount ? points[index].height : 0;
}

Fixed AttachmentObject::PointLateral(int side, int k) const {
  const int index = PointIndex(side, k);
  if (index < 0 || index >= pointCount) return 0;
  // With five points, side 0 and k = 0 read point 4, and its offset of 3 comes back as -3.
  return side == 1 ? points[index].offset : FixedNeg(points[index].offset);
}

float AttachmentObject::PointSlope(int side, int k) const {
  const int index = PointIndex(side, k);
  if (index < 0 || index >= pointCount) return 0.0f;
  return side == 1 ? points[index].slope : -points[index].slope;
}

float AttachmentObject::PointAngle(int side, int k) const {
  const int index = PointIndex(side, k);
  // Unlike the offset and slope, the angle keeps its sign when the object is turned about.
  return index >= 0 && index < pointCount ? points[index].angle : 0.0f;
}

int AttachmentObject::PointSnap(int side, int k) const {
  const int index = PointIndex(side, k);
  return index >= 0 && index < pointCount ? points[index].snap : 0;
}

// ---------------------------------------------------------------------------
// Set-up

void AttachmentObject::Setup() {
  if (flags & ATTACH_JOINED) {
    // Without a match a source leaves its end where the object stands.
    FixedVector ends[2] = {{x, y, 0}, {x, y, 0}};
    // How many points came from each source; the sum never passes pointCount, so it is a valid
    // bound for the offsets below.
    int copied[2] = {0, 0};
    int next = 0;
    for (int j = 0; j < 2; ++j) {
      const AttachmentObject* source = Source(j);
      if (!source) continue;
      for (int i = 0; i < source->pointCount; ++i) {
        if (source->points[i].snap != match[j]) continue;
        // Starts at the source's own place, which remains the answer if PointPosition finds
        // nothing to write.
        FixedVector p = {source->x, source->y, source->points[i].height};
        source->PointPosition(1, i, &p);
        // The last matching point of a source decides its end.
        ends[j] = p;
        // Matches beyond this object's own points still move the end but have nowhere to store a
        // height.
        if (next < pointCount) {
          points[next++].height = source->points[i].height;
          ++copied[j];
        }
      }
    }
    // Added in 64 bits, since the sum of two Fixed values can overflow 32.
    x = (Fixed)(((int64_t)ends[0].x + ends[1].x) / 2);
    y = (Fixed)(((int64_t)ends[0].y + ends[1].y) / 2);
    const Fixed dx = FixedSub(ends[1].x, ends[0].x), dy = FixedSub(ends[1].y, ends[0].y);
    const Fixed half = IntLength2(dx, dy) >> 1;
    // Points of the first source go to one end of the gap and those of the second to the other.
    // Ends at x = 0 and x = 10 on the same y give a place of 5, offsets of -5 and 5, and heading
    // 0.
    for (int i = 0; i < copied[0] + copied[1]; ++i) points[i].offset = i < copied[0] ? -half : half;
    // Both ends in one place have no direction: the heading stays.
    if (dx || dy) heading = (float)DetAtan2((double)dy, (double)dx);
  }

  minX = maxX = x;
  minY = maxY = y;
  radius = 0;

  if (pointCount > 0) {
    // Both limits are found before any point moves, so the snapping below does not depend on point
    // order.
    Fixed lo = points[0].offset, hi = points[0].offset;
    for (int i = 1; i < pointCount; ++i) {
      if (points[i].offset < lo) lo = points[i].offset;
      if (points[i].offset > hi) hi = points[i].offset;
    }
    for (int i = 0; i < pointCount; ++i) {
      AttachmentPoint& p = points[i];
      if (p.snap == SNAP_LOW && p.offset > lo) p.offset = lo;
      if (p.snap == SNAP_HIGH && p.offset < hi) p.offset = hi;
      p.u = p.v = 0;
    }
  }

  // Clears the facing bits, and 0x20 with them, so that flags gathers just the facings found
  // below.
  flags &= (uint16_t)~0xE0;
  if (triangleCount == 0) {
    centre = {x, y, 0};
    return;
  }

  // These limits cover triangle corners alone; points used by no triangle do not widen the drawn
  // bounds.
  Fixed lo = points[triangles[0].points[0]].offset, hi = lo;
  Fixed bottom = points[triangles[0].points[0]].height, top = bottom;
  for (int t = 0; t < triangleCount; ++t) {
    AttachmentTriangle& tri = triangles[t];
    const AttachmentPoint* p[3] = {&points[tri.points[0]], &points[tri.points[1]], &points[tri.points[2]]};
    for (const AttachmentPoint* q : p) {
      if (q->offset < lo) lo = q->offset;
      if (q->offset > hi) hi = q->offset;
      if (q->height < bottom) bottom = q->height;
      if (q->height > top) top = q->height;
    }
    const int64_t al = (int64_t)p[1]->offset - p[0]->offset, ah = (int64_t)p[1]->height - p[0]->height;
    const int64_t bl = (int64_t)p[2]->offset - p[0]->offset, bh = (int64_t)p[2]->height - p[0]->height;
    // Summed wider than 64 bits: a file's offsets may span the whole range.
    const __int128 cross = (__int128)al * bh - (__int128)ah * bl;
    // The sign of the cross product gives the winding. Corners at (0,0), (1,0) and (0,1) in offset
    // and height give a positive value, so B; a flat triangle gives 0 and also counts as B.
    const uint8_t facing = (cross >> 16) < 0 ? ATTACH_FACES_A : ATTACH_FACES_B;
    tri.facing = (uint8_t)((tri.facing & ~0xC0) | facing);
    flags |= facing;
  }

  const Fixed width = FixedSub(hi, lo), height = FixedSub(top, bottom);
  // Half the diagonal of the corner box: 8 wide and 6 high gives 5, measured from the box's
  // middle.
  radius = IntLength2(width >> 1, height >> 1);
  FixedFrame frame;
  FixedRotationZ(&frame.matrix, HeadingAngle(heading));
  frame.origin = {x, y, 0};
  FixedFrameTransform(frame, {(Fixed)(((int64_t)lo + hi) >> 1), 0, (Fixed)(((int64_t)bottom + top) >> 1)}, &centre);

  const World* world = CurrentWorld;
  // A zero width or height would be divided by below. On this return the texture coordinates stay
  // at the 0 set above.
  if (!(flags & ATTACH_TEXTURED) || width == 0 || height == 0 || !world || texture >= world->textures.count) return;
  const TrackTexture& entry = world->textures.entries[texture];
  const TextureOrientation& o = TextureOrientations[entry.orientation & 7];
  const float su = entry.rectangle[0], sv = entry.rectangle[1], ou = entry.rectangle[2], ov = entry.rectangle[3];
  // The clamp matters for points outside the triangles' box, whose fractions can leave 0..1 and
  // would wrap in 16 bits.
  auto toWord = [](float f) {
    int32_t v = RoundToInt((double)(f * 65535.0f));
    return (uint16_t)(v < 0 ? 0 : v > 65535 ? 65535 : v);
  };
  for (int i = 0; i < pointCount; ++i) {
    AttachmentPoint& p = points[i];
    // The rectangle is in 64ths, size first and then origin. A size of 32 and origin of 16 spread
    // u from 0.25 at the lowest offset to 0.75 at the highest; v falls as height rises.
    const float fu = (float)FixedSub(p.offset, lo) * su / 64.0f / (float)width + ou / 64.0f;
    const float fv = (1.0f - ov / 64.0f) - (float)FixedSub(p.height, bottom) * sv / 64.0f / (float)height;
    p.u = toWord(o.a * fu + o.b * fv + o.e);
    p.v = toWord(o.c * fu + o.d * fv + o.f);
  }
}

// ---------------------------------------------------------------------------
// Drawing

void AttachmentObject::Draw() {
  const View* view = CurrentView;
  if (!triangleCount || !view) return;
  FixedVector seen;
  FixedFrameTransform(ViewFrame, centre, &seen);
  // Uses the centre and radius from Setup, so a moved object needs Setup again before it is culled
  // correctly.
  if (SphereInViewVolume(seen, radius) == VIEW_OUTSIDE) return;

  const Angle16 angle = HeadingAngle(heading);
  const Fixed c = CosA(angle), s = SinA(angle);
  const FixedVector& camera = view->position;
  // Tells which side of the plane the camera is on. At heading 0 it is centre.y minus camera.y, so
  // a camera at smaller y gives B, and the normal chosen below, (0, -1), points back at it.
  const int64_t sideValue = (int64_t)FixedSub(centre.y, camera.y) * c - (int64_t)FixedSub(centre.x, camera.x) * s;
  const uint8_t side = sideValue >= 0 ? ATTACH_FACES_B : ATTACH_FACES_A;
  if (!(flags & side)) return;

  const FixedVector normal = side == ATTACH_FACES_B ? FixedVector{s, FixedNeg(c), 0} : FixedVector{FixedNeg(s), c, 0};
  const World* world = CurrentWorld;
  const TrackTexture* entry = world && texture < world->textures.count ? &world->textures.entries[texture] : nullptr;
  const int textured = (flags & ATTACH_TEXTURED) != 0;
  const Colour white = {255, 255, 255, 0};
  uint32_t colour;
  Material* material;
  if (textured) {
    colour = LightColourWorld(normal, entry ? entry->paletteColour : white);
    // A texture index beyond the table gives a null material and white as the base colour.
    material = entry ? entry->material : nullptr;
  } else {
    colour = LightColourWorld(normal, entry ? entry->litColour : white);
    material = PlainWhiteMaterial;
  }

  // The vertices are turned into view space here in the loop, so the camera matrix is set aside
  // and put back after the flush.
  RenderEngine::SetViewMatrix(nullptr);
  RenderEngine::SetWorldMaterial(material);
  for (int t = 0; t < triangleCount; ++t) {
    const AttachmentTriangle& tri = triangles[t];
    if (!(tri.facing & side)) continue;
    int index[3];
    for (int k = 0; k < 3; ++k) {
      const AttachmentPoint& p = points[tri.points[k]];
      // Taking the camera away in fixed point first keeps the numbers small, so little precision
      // is lost in the later change to float.
      const FixedVector relative = {FixedAdd(FixedSub(x, camera.x), FixedMul(c, p.offset)),
                                    FixedAdd(FixedSub(y, camera.y), FixedMul(s, p.offset)),
                                    FixedSub(p.height, camera.z)};
      FixedVector v;
      FixedMatMulVec(ViewFrame.matrix, relative, &v);
      const float u = textured ? p.u / 65535.0f : 0.0f, w = textured ? p.v / 65535.0f : 0.0f;
      index[k] = RenderEngine::AddWorldVertex(v.x / 65536.0f, v.y / 65536.0f, v.z / 65536.0f, u, w, colour);
    }
    // Triangles of either facing wind the same way seen from their own side, so one reversed order
    // serves both.
    RenderEngine::AddTriangle(index[2], index[1], index[0]);
  }
  RenderEngine::FlushWorldBatch();
  RenderEngine::SetViewMatrix(&CameraMatrix);
}
