/*
 * Serialises car definitions and engine files field by field through DataFile, so the order of the
 * write calls is the format itself. WriteCarDefinition drives the smaller writers, from the engine
 * block to the part list, and each one must end exactly where the next record starts.
 * Variable-length lists go out as a count and then their elements. CarDefinitionBytes sends the
 * same stream through a temporary file and reads it back to get the block in memory.
 */
#include "tools/datakit/cardefinitionwriter.h"

#include <cstdio>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/datafile.h"
#include "tools/datakit/objectmodelwriter.h"
#include "tools/datakit/wheeldefinition.h"
#include "vehicle/carloader.h"

namespace {

void WriteVec3(DataFile* s, Vec3 v) {
  s->WriteFloat(v.x);
  s->WriteFloat(v.y);
  s->WriteFloat(v.z);
}

}  // namespace

void WriteEngineBlock(DataFile* stream, const CarEngine& e) {
  // Both bits are set whatever e.flags holds, since this writer has no path that leaves values
  // out.
  stream->WriteInt((int32_t)(e.flags | ENGINE_HAS_EXTRA | ENGINE_HAS_FACTORS));
  stream->WriteByte(1);   // the extra values follow
  // Three zeros fill the byte above up to four, so the size starts at offset 8 of the block.
  for (int i = 0; i < 3; ++i) stream->WriteByte(0);
  stream->WriteFloat(e.size);
  stream->WriteByte(e.cylinders);
  stream->WriteByte(e.layout);
  stream->WriteWord(0);
  stream->WriteFloat(e.maxBoost);
  stream->WriteFloat(e.torqueFactor);
  stream->WriteFloat(e.widthFactor);
  stream->WriteFloat(e.revLimitFactor);
  stream->WriteFloat(e.peakSpeedFactor);
  stream->WriteFloat(e.inertiaFactor);
  // soundLevels is not stored in array order: element 5 goes here, 1 to 4 after the cylinder
  // seeds, and 0 after those.
  stream->WriteFloat(e.soundLevels[5]);
  for (const SampledCurve& c : e.curves) {
    // Each sample is four floats, so a curve of three samples takes 4 + 3 * 16 = 52 bytes.
    stream->WriteInt(c.count);
    for (int i = 0; i < c.count; ++i) {
      stream->WriteFloat(c.readX[i]);
      stream->WriteFloat(c.readValue[i]);
      stream->WriteFloat(c.readStart[i]);
      stream->WriteFloat(c.readEnd[i]);
    }
  }
  // No count precedes the seeds, nor the filter and pipe values below, so changing the length of
  // those arrays changes the layout.
  for (uint16_t seed : e.cylinderSeeds) stream->WriteWord(seed);
  for (int i = 1; i <= 4; ++i) stream->WriteFloat(e.soundLevels[i]);
  stream->WriteFloat(e.soundLevels[0]);
  for (float f : e.soundFilter) stream->WriteFloat(f);
  for (float f : e.pipeValues) stream->WriteFloat(f);
}
int WriteEngineFile(const std::string& path, const CarEngine& engine) {
  DataFile file;
  if (!file.Create(nullptr, path.c_str(), "QZENGI", 0, ENGINE_FILE_VERSION)) return 0;
  WriteEngineBlock(&file, engine);
  return file.Close();
}

void WriteNamedSetup(DataFile* s, const NamedSetup& setup) {
  // All 16 bytes of the name are written, including whatever follows a terminator.
  s->WriteBytes(setup.Name, 16);
  setup.Setup.WriteBody(s);
}

void WriteMassPoint(DataFile* s, const MassPoint& p) {
  // The position goes out as its stored integers, without conversion to floats; a whole point
  // takes 20 bytes.
  s->WriteInt(p.position.x);
  s->WriteInt(p.position.y);
  s->WriteInt(p.position.z);
  s->WriteFloat(p.radius);
  s->WriteWord(p.flags);
  s->WriteByte(p.kind);
  s->WriteByte(p.spare);
}

void WriteMassLink(DataFile* s, const MassLink& link) {
  s->WriteWord((uint16_t)link.first);
  s->WriteWord((uint16_t)link.second);
  s->WriteFloat(link.density);
  s->WriteInt((int32_t)link.flags);
}

void WriteAxleDefinition(DataFile* s, const AxleDefinition& a) {
  // The values pass through a temporary AxlePart so that WriteAxlePartDefinition alone decides the
  // record's layout.
  AxlePart axle;
  axle.tyreWidth = a.tyreWidth;
  axle.sidewallRatio = a.sidewallRatio;
  axle.rimRadius = a.rimRadius;
  axle.rimWidth = a.rimWidth;
  axle.suspensionType = a.suspensionType;
  axle.referenceTravel = a.referenceTravel;
  axle.casterAngle = a.casterAngle;
  axle.inclination = a.inclination;
  axle.armBaseAngle = a.armBaseAngle;
  axle.wheelOffset = a.wheelOffset;
  axle.track = a.track;
  axle.firstArmLength = a.firstArmLength;
  axle.secondArmLength = a.secondArmLength;
  axle.uprightLength = a.uprightLength;
  WriteAxlePartDefinition(s, axle);
}

void WritePartList(DataFile* s, const PartListDefinition& list) {
  s->WriteInt((int32_t)list.points.size());
  for (const auto& p : list.points) {
    s->WriteFloat(p.first);
    s->WriteFloat(p.second);
  }
  // Rows, then columns: no slots give 0 and 0, five slots give 1 and 5.
  s->WriteWord(list.slots.empty() ? 0 : 1);
  s->WriteWord((int)list.slots.size());
  for (const ColourSlot& slot : list.slots) {
    s->WriteByte(slot.colour.r);
    s->WriteByte(slot.colour.g);
    s->WriteByte(slot.colour.b);
    s->WriteByte(slot.colour.flags);
    s->WriteBytes(slot.name, 10);
    s->WriteWord(slot.mapping);
  }
  s->WriteInt((int32_t)list.records.size());
  // The cast keeps the bit pattern of negative values: -1 is written as 0xFFFF.
  for (const auto& r : list.records)
    for (int16_t v : r) s->WriteWord((uint16_t)v);
}

void WriteCarDefinition(DataFile* s, const CarDefinition& d) {
  // The same flags decide below which of four optional fields are written. A value set without its
  // bit is dropped: fuelCapacity needs DEFINITION_FUEL_CAPACITY.
  s->WriteInt((int32_t)d.flags);
  s->WriteInt(d.carClass);
  s->WriteInt((int32_t)d.viewPoints.size());
  for (Vec3 v : d.viewPoints) WriteVec3(s, v);
  s->WriteInt(d.driveType);
  s->WriteFloat(d.shellDensity);
  WriteEngineBlock(s, d.engine);
  s->WriteInt((int32_t)d.setups.size());
  for (const NamedSetup& setup : d.setups) WriteNamedSetup(s, setup);
  s->WriteInt((int32_t)d.colourSchemes.size());
  for (const CarColours& c : d.colourSchemes) WriteCarColours(&c, s);
  if (d.flags & DEFINITION_EXTRA_VALUE) s->WriteInt(d.extraValue);
  s->WriteInt((int32_t)d.options.size());
  for (const NamedOption& o : d.options) {
    s->WriteBytes(o.name, 12);
    s->WriteInt(o.value);
  }
  WriteVec3(s, d.enginePosition);
  WriteVec3(s, d.driverPosition);
  if (d.flags & DEFINITION_REAR_SEATS) WriteVec3(s, d.rearSeatPosition);
  WriteVec3(s, d.fuelTankPosition);
  WriteVec3(s, d.ballastPosition);
  s->WriteFloat(d.ballastMass);
  WriteVec3(s, d.spareWheelPosition);
  s->WriteFloat(d.spareWheelAngle);
  s->WriteFloat(d.steeringWheelTurn);
  s->WriteFloat(d.steeringWheelAngleB);
  s->WriteFloat(d.steeringWheelAngleA);
  if (d.flags & DEFINITION_WHEELBASE_CORRECTION) s->WriteFloat(d.wheelbaseCorrection);
  if (d.flags & DEFINITION_FUEL_CAPACITY) s->WriteFloat(d.fuelCapacity);
  for (float t : d.shiftTimes) s->WriteFloat(t);
  s->WriteInt(d.tractionControl);
  // With tractionControl at 0 these two floats are absent, not zero, and everything after them
  // moves up eight bytes.
  if (d.tractionControl != 0) {
    s->WriteFloat(d.tractionFactor);
    s->WriteFloat(d.tractionSpeed);
  }
  // Three zero integers hold places for which CarDefinition has no fields.
  for (int i = 0; i < 3; ++i) s->WriteInt(0);
  s->WriteBytes(d.carCode, 4);
  s->WriteInt(d.gearCount);
  s->WriteFloat(d.reverseRatio);
  s->WriteBytes(d.animationCode, 8);
  for (const Colour& c : d.lightColours) WriteColour(&c, s);
  s->WriteBytes(d.bodyCode, 4);
  s->WriteInt((int32_t)d.massPoints.size());
  for (const MassPoint& p : d.massPoints) WriteMassPoint(s, p);
  s->WriteInt((int32_t)d.massLinks.size());
  for (const MassLink& l : d.massLinks) WriteMassLink(s, l);
  s->WriteInt((int32_t)d.wheels.size());
  for (Vec3 at : d.wheels) {
    // Only the position comes from the definition; the other members stay as Wheel's construction
    // leaves them.
    Wheel wheel;
    wheel.definitionPosition = at;
    WriteWheelDefinition(s, wheel);
  }
  WriteAxleDefinition(s, d.axles[0]);
  WriteAxleDefinition(s, d.axles[1]);
  s->WriteInt(d.spokeCount);
  if (d.spokeModel) {
    WriteObjectNode(s, *d.spokeModel, CAR_DEFINITION_VERSION, 0);
  } else {
    // A node must stand here even without a spoke model, or the part list would be read in its
    // place.
    ObjectNode empty;
    ObjectNode::Clear(&empty);
    WriteObjectNode(s, empty, CAR_DEFINITION_VERSION, 0);
  }
  WritePartList(s, d.partList);
  // Twelve floats without a count, three for each of the four elements.
  for (const auto& element : d.aero)
    for (float v : element) s->WriteFloat(v);
}

std::vector<uint8_t> CarDefinitionBytes(const CarDefinition& definition) {
  namespace fs = std::filesystem;
  static int serial = 0;
  char name[64];
  // The process id separates concurrent runs and the serial separates calls within one run, as in
  // 1234-0 and 1234-1.
  snprintf(name, sizeof name, "zvr-cardef-%d-%d.tmp", (int)getpid(), serial++);
  std::string path = (fs::temp_directory_path() / name).string();
  std::vector<uint8_t> bytes;
  DataFile file;
  if (!file.Create(nullptr, path.c_str(), CAR_DEFINITION_MAGIC, 0, CAR_DEFINITION_VERSION)) return bytes;
  WriteCarDefinition(&file, definition);
  // Reading waits for a successful Close; if that or Create fails, the result is an empty vector.
  if (file.Close()) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // With ec a failed removal does not throw, and the bytes already read are still returned.
  std::error_code ec;
  fs::remove(path, ec);
  return bytes;
}
