/*
 * Reads a shape template from a data stream and turns it into a drawable mesh. Read fills the
 * shared values, then loads an object model or a point set according to kind, and BuildModel makes
 * the drawable from the one that is held. The drawable can be dropped and built again while the
 * template stays.
 */
#include "world/duplicator.h"

#include "core/datafile.h"
#include "graphics/meshobject.h"
#include "graphics/objectmodel.h"
#include "world/lodmeshobject.h"
#include "world/potobject.h"
#include "world/worldfloats.h"

void Duplicator::Release() {
  ReleaseDrawable();
  if (model) {
    FreeObjectModel(model);
    delete model;
    model = nullptr;
  }
  delete pot;
  pot = nullptr;
}

// Starts by releasing the old shape, so a second read replaces the first. After a 0 return the
// plain values may already be those of the rejected record.
int Duplicator::Read(DataFile* stream, int version) {
  Release();
  kind = stream->ReadByte();
  stream->ReadBytes(kindBytes, 3);
  scale = stream->ReadFloat();
  stiffness = stream->ReadFloat();
  friction = stream->ReadFloat();
  damping = stream->ReadFloat();
  density = stream->ReadFloat();
  stream->ReadBytes(flagBytes, 4);
  physics = flagBytes[1];
  if (stream->overran || !FloatWithin(scale, -WORLD_MAX_SCALE, WORLD_MAX_SCALE)) return 0;
  for (float v : {stiffness, friction, damping, density})
    if (!FloatWithin(v, 0.0f, WORLD_MAX_COEFFICIENT)) return 0;
  if (kind == DUPLICATOR_MODEL) {
    model = new ObjectNode;
    ObjectNode::Clear(model);
    if (!ReadObjectNode(model, stream, version, 0, 0)) {
      delete model;
      model = nullptr;
      return 0;
    }
  } else if (kind == DUPLICATOR_POT) {
    pot = new PotObject;
    if (!pot->Read(stream, version)) {
      delete pot;
      pot = nullptr;
      return 0;
    }
  }
  return stream->overran ? 0 : 1;
}

void Duplicator::ReleaseDrawable() {
  if (!drawable) return;
  // The tree below the root goes first; the root itself is then deleted.
  drawable->DestroyTree();
  delete drawable;
  drawable = nullptr;
}

void Duplicator::BuildModel() {
  ReleaseDrawable();
  if (kind == DUPLICATOR_MODEL && model) {
    drawable = new MeshObject;
    ObjectModel::BindMaterials(model, 0, 0, 0, 0xFFFFFFFFu);
    // 16.16 fixed point: a scale of 1.5 becomes 98304.
    Fixed size = RoundToInt((double)scale * 65536.0);
    ObjectModel::BuildMeshObjects(model, drawable, nullptr, nullptr, 0, 1, 0, nullptr, nullptr, size, size,
                                  0xFFFFFFFFu, 0xFFFFFFFFu);
  }
  if (kind == DUPLICATOR_POT && pot) {
    drawable = new MeshObject;
    LodLevel level;
    level.switchDistance = MetresToFixed(pot->switchDistance);
    level.segments = (int16_t)pot->segments;
    level.detail = 1;
    PotObject::BuildTemplateMesh(pot, drawable, level, scale);
  }
}

const char* Duplicator::TemplateName() const {
  if (kind == DUPLICATOR_MODEL && model) return model->name;
  if (kind == DUPLICATOR_POT && pot) return pot->name;
  return nullptr;
}
