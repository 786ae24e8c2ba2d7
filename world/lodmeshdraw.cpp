// Drawing a level-of-detail object: by its screen distance it marks its
// instance in a world batch, or builds and draws the level's own mesh; and
// merging a built level into a batch.
#include <cstdint>
#include <vector>

#include "core/app.h"
#include "core/config.h"
#include "graphics/carshadows.h"
#include "graphics/enginemesh.h"
#include "graphics/litmesh.h"
#include "graphics/view.h"
#include "world/lodmeshobject.h"
#include "world/world.h"

void LodMeshObject::ReleaseMesh(LodMeshObject* object) {
  if (object->built) {
    object->built->Reset();
    delete object->built;
  }
  object->built = nullptr;
  object->builtLevel = -1;
}

void LodMeshObject::Draw() {
  if (displaced) return;
  FixedVector v;
  FixedFrameTransform(ViewFrame, centre, &v);
  int visibility = SphereInViewVolume(v, radius);
  if (visibility == VIEW_OUTSIDE) {
    instanceValue = 0;
    return;
  }
  // The car shadows of this frame that fall on the object: its instance is
  // drawn through the shadowed pass with them. Without shadows nothing is
  // looked at. Transparent objects take none: their sorted pass blends, and
  // the shadow passes end with blending off.
  instanceValue = 0;
  if (Config.shadowMode > 0 && ShadowCount > 0 && !alpha) {
    constexpr float METRES = 1.0f / 65536.0f;
    instanceValue = (int32_t)ShadowsFallingOn((float)centre.x * METRES, (float)centre.y * METRES,
                                              (float)centre.z * METRES, (float)radius * METRES);
  }
  Fixed d = 0;
  if (alpha || Config.useTrackLod || levels[0].batch == -1) {
    int64_t length = (int64_t)IntLength3(v.x, v.y, v.z) - radius;
    d = (Fixed)(length > 0 ? length : 0);
  }
  if (alpha && CurrentWorld) {
    CurrentWorld->MakeSortNodeObject(this, d);
  } else {
    DrawLevel(this, d, 0, 0, visibility);
  }
}

namespace {

// The first level whose switch distance is at least s; levelCount beyond
// the last.
int LevelAt(const LodMeshObject* o, Fixed s) {
  for (int l = 0; l < o->levelCount && l < LOD_LEVELS; ++l)
    if (o->levels[l].switchDistance >= s) return l;
  return o->levelCount;
}

}  // namespace

void LodMeshObject::DrawLevel(LodMeshObject* o, Fixed d, int drawNow, int shadow, int visibility) {
  (void)visibility;
  // The screen distance: the projection scale is 131072 at 90 degrees, so
  // a narrower view brings objects nearer, as figures, tyres and trees do.
  const View* view = CurrentView;
  int64_t scaled = view ? (int64_t)d * view->fovScaleX / 131072 : d;
  Fixed s = RoundToInt((double)scaled * ScreenScale);
  int level = LevelAt(o, s);
  World* world = CurrentWorld;
  if (o->levels[0].batch != -1 && world && world->batchCount > 0) {
    if (level >= o->levelCount) {
      o->instanceValue = 0;
      return;
    }
    const LodLevel& l = o->levels[level];
    if (l.batch >= 0 && l.batch < world->batchCount && world->batches[l.batch]) {
      EngineMesh* mesh = world->batches[l.batch];
      if (o->instanceValue) {
        mesh->MarkShadowed(l.instance, (uint32_t)o->instanceValue);
      } else {
        mesh->MarkVisible(l.instance);
      }
      if (drawNow) {
        if (o->instanceValue) {
          EngineMesh::DrawShadowed(mesh, shadow, nullptr, nullptr);
        } else {
          EngineMesh::Draw(mesh, nullptr, nullptr, 0);
        }
      }
      o->instanceValue = 0;
      return;
    }
  }
  // A built level stays while its own range, a little wider than the
  // switch distances, holds the distance: an object standing near a switch
  // distance is not rebuilt every frame.
  if (o->built && (s < o->built->nearLimit || s > o->built->farLimit)) ReleaseMesh(o);
  if (!o->built) {
    if (level < o->levelCount) {
      o->BuildLod(level, 0);
    } else {
      MeshHandle* beyond = new MeshHandle;
      int last = (o->levelCount < LOD_LEVELS ? o->levelCount : LOD_LEVELS) - 1;
      beyond->nearLimit = last >= 0 ? o->levels[last].switchDistance : 0;
      beyond->farLimit = INT32_MAX;
      o->built = beyond;
    }
    o->builtLevel = level;
  }
  if (o->built) o->built->Draw();
  o->instanceValue = 0;
}

void LodMeshObject::AddToBatch(LodMeshObject* o, EngineMesh* mesh, int level) {
  World* world = CurrentWorld;
  if (level < 0 || level >= o->levelCount || !world) return;
  o->levels[level].batch = world->batchCount;
  o->levels[level].instance = mesh->BeginInstance();
  if (o->built && o->built->TypeId() == 2) {
    const LitMesh* lit = static_cast<const LitMesh*>(o->built);
    std::vector<int> number(lit->vertexCount, -1);
    uint32_t firstVertex = 0, firstTriangle = 0;
    for (uint32_t g = 0; g < lit->groupCount; ++g) {
      const SurfaceMaterial& group = lit->groups[g];
      int target = mesh->GroupIndex(group.material);
      uint32_t endVertex = firstVertex + group.vertexCount, endTriangle = firstTriangle + group.triangleCount;
      if (target >= 0 && endVertex <= lit->vertexCount && endTriangle <= lit->triangleCount) {
        for (uint32_t v = firstVertex; v < endVertex; ++v) {
          const LitVertex& lv = lit->vertices[v];
          float position[3] = {lv.x / 65536.0f, lv.y / 65536.0f, lv.z / 65536.0f};
          float normal[3] = {lv.nx, lv.ny, lv.nz};
          number[v] = mesh->AddVertex(target, position, normal, lv.lit, lv.shaded, lv.u, lv.v);
        }
        for (uint32_t t = firstTriangle; t < endTriangle; ++t) {
          const uint32_t* c = lit->triangles[t].vertex;
          if (c[0] >= lit->vertexCount || c[1] >= lit->vertexCount || c[2] >= lit->vertexCount) continue;
          if (number[c[0]] < 0 || number[c[1]] < 0 || number[c[2]] < 0) continue;
          // A lit triangle faces its camera counter-clockwise; engine meshes
          // keep the device's clockwise front, as the lit mesh's own draw does.
          MeshGroup::AddTriangle(&mesh->groups[target], number[c[0]], number[c[2]], number[c[1]]);
        }
      }
      firstVertex = endVertex;
      firstTriangle = endTriangle;
    }
  }
  mesh->EndInstance();
}
