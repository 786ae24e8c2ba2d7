#include "world/trackobject.h"

TrackObject::TrackObject() = default;
TrackObject::~TrackObject() = default;
void TrackObject::Draw() {}
void TrackObject::Reserved() {}
int TrackObject::PointTest(Fixed, Fixed, Fixed) { return 0; }
int TrackObject::Probe(const FixedVector&, const FixedVector&, ProbeRay*, int, int, int) { return 0; }
int TrackObject::Read(DataFile*, int) { return 1; }

void TrackObject::GetPosition(FixedVector* position, float* heading) {
  *position = {x, y, 0};
  *heading = 0.0f;
}

void TrackObject::SetPosition(Fixed newX, Fixed newY, float) {
  x = newX;
  y = newY;
}

int TrackObject::TypeId() { return -1; }
int TrackObject::IsLodMesh() { return 0; }

void TrackObject::Setup() {
  minX = maxX = x;
  minY = maxY = y;
}

int TrackObject::IsSurface() { return 0; }
