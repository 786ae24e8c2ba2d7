#include "world/decoration.h"

#include <cmath>

#include "core/datafile.h"
#include "graphics/meshobject.h"
#include "graphics/view.h"
#include "world/figureanim.h"
#include "world/humans.h"
#include "world/world.h"
#include "world/worldfloats.h"

namespace {

// Radians to the program's 16-bit angle: x 10430, toward zero. A heading
// beyond any whole turn count (or not a number) reads as 0.
uint32_t AngleOf(float radians) {
  const float steps = radians * 10430.0f;
  if (!(std::fabs(steps) < 2147483648.0f)) return 0;
  return (uint32_t)(int32_t)steps;
}

// WorldRandom takes 65536 values: a pick (state mod count) can name only
// the entries below that.
int Reachable(int count) { return count < 65536 ? count : 65536; }

bool AnyFigure(uint32_t flag) {
  for (int i = 0; i < Reachable(Humans.figureCount); ++i)
    if (Humans.figures[i].flags & flag) return true;
  return false;
}

// Steps WorldRandom until it names a figure with the flag; the caller has
// made sure the generator can reach one.
int PickFigure(uint32_t flag) {
  for (;;) {
    const int f = (int)(StepWorldRandom() % (uint32_t)Humans.figureCount);
    if (Humans.figures[f].flags & flag) return f;
  }
}

template <typename Wanted>
bool AnyPose(const Skeleton& s, Wanted wanted) {
  for (int i = 0; i < Reachable(s.partItemCount); ++i)
    if (wanted(s.partItems[i])) return true;
  return false;
}

template <typename Wanted>
const PartItem* PickPose(const Skeleton& s, Wanted wanted) {
  for (;;) {
    const PartItem& item = s.partItems[StepWorldRandom() % (uint32_t)s.partItemCount];
    if (wanted(item)) return &item;
  }
}

// A pose whose range starts with a zero word has no range.
bool HasRange(const PartItem& item) { return item.low != 0.0f; }

const PartPose* FirstFrame(const PoseSet& set) { return set.poseCount > 0 ? set.poses[0].frames : nullptr; }

void SetFrames(FigureAnim* anim, const PartPose* poses) {
  for (int i = 0; i < anim->partCount; ++i) anim->partFrames[i] = {poses[i].rotation, poses[i].position};
}

// The part bodies' current poses.
void SetSavedPoses(FigureAnim* anim, const PartBodySet& bodies) {
  PartPose* saved = bodies.SavePoses();
  SetFrames(anim, saved);
  delete[] saved;
}

// The figure, its part count and room for its part frames.
void TakeFigure(FigureAnim* anim, int figure) {
  anim->figure = &Humans.figures[figure];
  anim->partCount = Humans.poses[anim->figure->skeleton].partCount;
  delete[] anim->partFrames;
  anim->partFrames = new FixedFrame[anim->partCount > 0 ? anim->partCount : 1]();
}

// Draws a placed figure: visibility is the owner's volume test (0: wholly
// inside); otherwise the figure's own 2 m sphere is tested. The level is the
// first whose switch distance is not below the figure's screen distance.
void DrawPlacedFigure(const FigureAnim& anim, int visibility) {
  const DriverFigure* figure = anim.figure;
  if (!figure || !anim.partFrames) return;
  FixedVector origin;
  FixedFrameTransform(ViewFrame, anim.restFrame.origin, &origin);
  if (visibility != 0 && SphereInViewVolume(origin, DECORATION_FIGURE_RADIUS) == VIEW_OUTSIDE) return;
  const int64_t scale = CurrentView ? CurrentView->fovScaleX : 131072;
  const int64_t d = (int64_t)IntLength3(origin.x, origin.y, origin.z) * scale / 131072;
  const int levels = figure->node ? (figure->node->lodCount < FIGURE_LODS ? figure->node->lodCount : FIGURE_LODS) : 0;
  int level = 0;
  while (level < levels && figure->node->lodDistances[level] < d) ++level;
  if (level >= levels || !figure->meshes[level]) return;
  FixedFrame frame;
  FixedFrameCompose(ViewFrame, anim.restFrame, &frame);
  figure->meshes[level]->DrawSkinned(frame, anim.partFrames, anim.partCount);
}

}  // namespace

// ---- one figure

DecorationObject::DecorationObject(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

DecorationObject::~DecorationObject() { ReleaseFigure(); }

int DecorationObject::Read(DataFile* stream, int version) {
  (void)version;
  spareValue = stream->ReadInt();
  heading = stream->ReadFloat();
  height = stream->ReadFloat();
  return stream->overran || !WorldAngle(heading) || !WorldReach(height) ? 0 : 1;
}

void DecorationObject::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}

void DecorationObject::SetPosition(Fixed newX, Fixed newY, float newHeading) {
  x = newX;
  y = newY;
  heading = newHeading;
}

void DecorationObject::Setup() {
  radius = DECORATION_FIGURE_RADIUS;
  minX = maxX = x;
  minY = maxY = y;
  centre = {x, y, MetresToFixed(height)};
}

void DecorationObject::ReleaseFigure() {
  delete figure;
  figure = nullptr;
}

void DecorationObject::PlaceFigure() {
  ReleaseFigure();
  // A table without a figure that may stand alone has nothing to place.
  if (!Humans.loaded || Humans.figureCount <= 0 || !AnyFigure(BODY_STAND_ALONE)) return;
  figure = new FigureAnim;
  figure->restFrame.origin = {x, y, MetresToFixed(height)};
  FixedRotationZ(&figure->restFrame.matrix, AngleOf(heading));
  TakeFigure(figure, PickFigure(BODY_STAND_ALONE));
  const int skeleton = figure->figure->skeleton;
  const Skeleton& s = Humans.skeletons[skeleton];
  auto wanted = [](const PartItem& item) { return (item.value & 1) != 0; };
  const PartPose* first = nullptr;
  if (s.partItemCount > 0 && AnyPose(s, wanted)) first = FirstFrame(PickPose(s, wanted)->setA);
  if (first) SetFrames(figure, first);
  else SetSavedPoses(figure, Humans.poses[skeleton]);
}

void DecorationObject::Draw() {
  if (!figure || !Humans.loaded) return;
  FixedVector viewCentre;
  FixedFrameTransform(ViewFrame, centre, &viewCentre);
  const int visibility = SphereInViewVolume(viewCentre, radius);
  if (visibility == VIEW_OUTSIDE) return;
  DrawPlacedFigure(*figure, visibility);
}

// ---- a row of figures

DecorationRow::DecorationRow(Fixed placeX, Fixed placeY) {
  x = placeX;
  y = placeY;
}

DecorationRow::~DecorationRow() { ReleaseRow(); }

int DecorationRow::Read(DataFile* stream, int version) {
  (void)version;
  spareValue = stream->ReadInt();
  poseKind = stream->ReadInt();
  heading = stream->ReadFloat();
  length = stream->ReadFloat();
  startHeight = stream->ReadFloat();
  endHeight = stream->ReadFloat();
  startLevel = stream->ReadFloat();
  endLevel = stream->ReadFloat();
  if (!WorldAngle(heading) || !WorldReach(length)) return 0;
  for (float v : {startHeight, endHeight})
    if (!WorldReach(v)) return 0;
  for (float v : {startLevel, endLevel})
    if (!WorldFactor(v)) return 0;
  return stream->overran ? 0 : 1;
}

void DecorationRow::GetPosition(FixedVector* position, float* outHeading) {
  *position = {x, y, 0};
  *outHeading = heading;
}

void DecorationRow::SetPosition(Fixed newX, Fixed newY, float newHeading) {
  x = newX;
  y = newY;
  heading = newHeading;
}

void DecorationRow::Setup() {
  minX = maxX = x;
  minY = maxY = y;
  centre = {x, y, MetresToFixed((startHeight + endHeight) / 2.0f)};
  const double rise = std::fabs((double)endHeight - startHeight);
  radius = RoundToInt((std::sqrt((double)length / 2.0 * length / 2.0 + rise * rise) + 1.0) * 65536.0);
}

void DecorationRow::ReleaseRow() {
  delete[] figures;
  figures = nullptr;
  figureCount = 0;
}

void DecorationRow::PlaceRow(float density) {
  ReleaseRow();
  if (!Humans.loaded) return;
  const float slotsWanted = length / DECORATION_SLOT_LENGTH;
  const int n = !(slotsWanted >= 1.0f) ? 0
                : slotsWanted >= (float)DECORATION_ROW_MAX_SLOTS ? DECORATION_ROW_MAX_SLOTS
                                                                  : (int)slotsWanted;
  if (n <= 0) return;
  const int chance = RoundToInt((double)density * 100.0);

  const uint32_t saved = WorldRandom;
  int count = 0;
  for (int s = 0; s < n; ++s)
    if ((int)(StepWorldRandom() % 100) < chance) ++count;
  // A table without a crowd figure has nothing to place: the row is left
  // empty with WorldRandom moved on as a filled row moves it.
  if (count == 0 || Humans.figureCount <= 0 || !AnyFigure(BODY_CROWD_ROW)) return;

  figures = new FigureAnim[count];
  figureCount = count;
  WorldRandom = saved;
  FixedFrame place;
  FixedRotationZ(&place.matrix, AngleOf(heading));
  place.origin = {x, y, 0};
  const bool kindValid = poseKind >= 0 && poseKind < 32;
  const uint32_t kindBit = kindValid ? 1u << poseKind : 0u;
  const float slot = length / (float)n;
  int next = 0;
  for (int s = 0; s < n; ++s) {
    const uint32_t v = StepWorldRandom();
    if ((int)(v % 100) < chance && next < figureCount) {
      FigureAnim* anim = &figures[next++];
      const float t = ((float)s + 0.5f) / (float)n;
      TakeFigure(anim, PickFigure(BODY_CROWD_ROW));
      const int skeleton = anim->figure->skeleton;
      const float size = (float)((int)(StepWorldRandom() % 201) - 100) * 0.001f + anim->figure->scale;
      const float level = startLevel + (endLevel - startLevel) * t;
      const float q = size != 0.0f ? level / size : 0.0f;

      const Skeleton& k = Humans.skeletons[skeleton];
      auto wanted = [&](const PartItem& item) {
        if (!(item.value & kindBit)) return false;
        return !HasRange(item) || (item.low < q && q < item.high);
      };
      const PartItem* pose = nullptr;
      if (k.partItemCount > 0 && kindValid && AnyPose(k, wanted)) pose = PickPose(k, wanted);

      const FixedVector local = {MetresToFixed((float)s * slot - length / 2.0f + slot / 2.0f), 0,
                                 MetresToFixed(startHeight + (endHeight - startHeight) * t)};
      FixedFrameTransform(place, local, &anim->restFrame.origin);
      for (int e = 0; e < 9; ++e) anim->restFrame.matrix.m[e] = RoundToInt((double)place.matrix.m[e] * size);

      PartBodySet& bodies = Humans.poses[skeleton];
      const PartPose* first = pose ? FirstFrame(pose->setA) : nullptr;
      const PartPose* second = pose ? FirstFrame(pose->setB) : nullptr;
      if (!first) {
        SetSavedPoses(anim, bodies);
      } else if ((pose->flags & PART_ITEM_TWO_SETS) && second && HasRange(*pose)) {
        // The blend goes through the skeleton's shared part bodies, which
        // are put back after: the next figure must not see this one's pose.
        PartPose* before = bodies.SavePoses();
        bodies.BlendPoses(first, second, (q - pose->low) / (pose->high - pose->low));
        SetSavedPoses(anim, bodies);
        bodies.SetPoses(before);
        delete[] before;
      } else {
        SetFrames(anim, first);
      }
    }
    WorldRandom = v;
  }
}

void DecorationRow::Draw() {
  if (!figures || figureCount <= 0 || !Humans.loaded) return;
  FixedVector viewCentre;
  FixedFrameTransform(ViewFrame, centre, &viewCentre);
  const int visibility = SphereInViewVolume(viewCentre, radius);
  if (visibility == VIEW_OUTSIDE) return;
  for (int i = 0; i < figureCount; ++i) DrawPlacedFigure(figures[i], visibility);
}

// ---- the world's decorations

void World::PlaceDecorations() {
  if (!Humans.loaded) return;
  // The wind draws on the same generator; its gusts must not depend on
  // whether this machine shows figures, so the generator is put back.
  const uint32_t kept = WorldRandom;
  for (int i = 0; i < objectCount; ++i) {
    TrackObject* o = objects[i];
    if (!o) continue;
    if (o->TypeId() == 13) static_cast<DecorationRow*>(o)->PlaceRow(decorationDensity);
    else if (o->TypeId() == 6) static_cast<DecorationObject*>(o)->PlaceFigure();
  }
  WorldRandom = kept;
}

void World::ReleaseDecorations() {
  for (int i = 0; i < objectCount; ++i) {
    TrackObject* o = objects[i];
    if (!o) continue;
    if (o->TypeId() == 13) static_cast<DecorationRow*>(o)->ReleaseRow();
    else if (o->TypeId() == 6) static_cast<DecorationObject*>(o)->ReleaseFigure();
  }
}
