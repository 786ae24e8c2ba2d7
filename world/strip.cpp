#include "world/strip.h"

#include "core/datafile.h"
#include "core/messages.h"
#include "graphics/containers.h"

StripObject::StripObject() = default;

StripObject::~StripObject() {
  delete[] curves;
  delete[] surfaces;
}

int StripObject::Read(DataFile* stream, int version) {
  flags = stream->ReadUInt();
  sides[0] = stream->ReadInt();
  endIndices[0] = stream->ReadInt();
  sides[1] = stream->ReadInt();
  endIndices[1] = stream->ReadInt();
  segmentLength = stream->ReadFloat();
  textureRepeat = stream->ReadFloat();
  int32_t n = stream->ReadInt();
  if (stream->overran || n < 0 || !StreamHasRoom(stream, (uint64_t)n, 28)) return 0;
  if (n > STRIP_MAX_CURVES) AddErrorMessage("NumCurves > MAX_V - physics may crash");
  curves = new StripCurve[n > 0 ? n : 1]();
  curveCount = n;
  for (int i = 0; i < n; ++i) {
    StripCurve& c = curves[i];
    c.points[0] = stream->ReadInt();
    c.points[1] = stream->ReadInt();
    c.kind = (uint8_t)stream->ReadByte();
    c.flags = (uint8_t)stream->ReadByte();
    stream->ReadByte();
    stream->ReadByte();
    c.slopes[0] = stream->ReadFloat();
    c.angles[0] = stream->ReadFloat();
    c.slopes[1] = stream->ReadFloat();
    c.angles[1] = stream->ReadFloat();
    c.coincident = 0;
  }
  int32_t m = stream->ReadInt();
  if (stream->overran || m < 0 || !StreamHasRoom(stream, (uint64_t)m, 12)) return 0;
  surfaces = new StripSurface[m > 0 ? m : 1]();
  surfaceCount = m;
  for (int i = 0; i < m; ++i) {
    StripSurface& s = surfaces[i];
    s.Read(stream, version);
    // A surface between curves that are not there has no edges.
    if (s.first < 0 || s.first >= n || s.second < 0 || s.second >= n) return 0;
  }
  timingLine = (uint8_t)stream->ReadByte();
  timingDirections = (uint8_t)stream->ReadByte();
  if (version < 238 && timingDirections == 0) timingDirections = 3;
  timingConfigs = (uint16_t)stream->ReadWord();
  spareValue = stream->ReadInt();
  levelDistance = stream->ReadFloat();
  return stream->overran ? 0 : 1;
}
