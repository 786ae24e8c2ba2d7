// Lap telemetry, data\raf\<name>.raf ("ZVRRAF" version 246): a 1024-byte header
// that describes the car, the track and the setup, then one 192-byte frame per
// physics step of one lap (a 64-byte car block and four 32-byte wheel frames).
// The frame count, the lap's validity and its split times go into the
// header when the lap ends. Outside tools read the file; the program never does.
#include "race/telemetry.h"

#include <cmath>
#include <cstring>

#include "core/colourtext.h"
#include "core/config.h"
#include "core/datafile.h"
#include "core/messages.h"
#include "core/texts.h"
#include "platform/files.h"
#include "state/racesession.h"
#include "vehicle/axlepart.h"
#include "vehicle/car.h"
#include "vehicle/carsetup.h"
#include "vehicle/wheel.h"
#include "world/path.h"
#include "world/world.h"

namespace {

// Writes one car's lap to disk as it is driven. The car itself carries the recording: its open
// file, frame count, travelled distance and a state that is 2 only while frames are accepted.
// RafOpen writes the complete header with zeros for what is not known yet, RafWriteFrame then
// appends frames, and RafClose goes back to fill in those zeros and releases the file. Field sizes
// and write order are the format, so an added or dropped write shifts whatever follows it.
constexpr const char* RAF_MAGIC = "ZVRRAF";
constexpr int RAF_VERSION = 246;
constexpr int RAF_HEADER_BYTES = 1024;
constexpr int RAF_FRAME_BYTES = 192;
constexpr int RAF_WHEEL_FRAME_BYTES = 32;
constexpr int RAF_CAR_BLOCK_BYTES = 64;
constexpr int RAF_WHEEL_DESCRIPTION_BYTES = 128;
constexpr int RAF_WHEELS = 4;
// RafClose seeks to these byte offsets. They result from the order of the writes in RafOpen, so a
// header field added or resized before them means changing them too.
constexpr long RAF_FRAME_COUNT_AT = 20;
constexpr long RAF_LAP_STATE_AT = 170;
constexpr long RAF_SPLITS_AT = 172;
constexpr float RAF_PI = 3.14159265f;

// The lap's length: the path distance at the finish node; a finish on the
// first node of a closed path stands at the end of the whole lap.
float LapLength(const World* world) {
  const TrackPath* path = world ? world->timingPath : nullptr;
  if (!path || !path->nodes || path->nodeCount <= 0) return 0.0f;
  const int finish = path->timingNodes[0];
  if (finish < 0 || finish >= path->nodeCount) return 0.0f;
  if (finish > 0 || !(path->flags & PATH_CLOSED)) return path->nodes[finish].distance;
  const PathNode& last = path->nodes[path->nodeCount - 1];
  // The closing stretch back to node 0 belongs to the lap: with the last node at 990 m and 10 m
  // from the first, the lap is 1000 m.
  return last.distance + FixedDistance(last.position, path->nodes[0].position);
}

// n zero bytes (the stream's padding writes whole words only).
void Zeros(DataFile* file, int n) {
  static const uint8_t zeros[512] = {};
  while (n > 0) {
    const int k = n < (int)sizeof zeros ? n : (int)sizeof zeros;
    file->WriteBytes(zeros, k);
    n -= k;
  }
}

// A world vector in the car's own axes (the orientation's transpose).
Vec3 IntoCar(const Car* car, const Vec3& v) {
  // Each result is the dot product of v with one column of m. The transpose undoes the orientation
  // only while the matrix is a pure rotation.
  const float* m = car->orientation.m;
  return {m[0] * v.x + m[3] * v.y + m[6] * v.z, m[1] * v.x + m[4] * v.y + m[7] * v.z,
          m[2] * v.x + m[5] * v.y + m[8] * v.z};
}

const AxlePart& AxleOf(const Car* car, const Wheel& wheel) { return car->axleParts[wheel.axle ? 1 : 0]; }

void WriteWheelDescription(DataFile* file, const Car* car, const Wheel& wheel) {
  const AxlePart& axle = AxleOf(car, wheel);
  file->WriteFloat(wheel.hubPosition.x - car->centreOfMass.x);
  file->WriteFloat(wheel.hubPosition.y - car->centreOfMass.y);
  file->WriteFloat(wheel.hubPosition.z - car->centreOfMass.z);
  // The axle: the tyre's radius and width.
  file->WriteFloat(axle.rimRadius + axle.tyreWidth * axle.sidewallRatio);
  file->WriteFloat(axle.tyreWidth);
  file->WriteFloat(wheel.maxCompression);
  // The zeros hold places: the axle byte lands at offset 29 of the description and the spring rate
  // at 32.
  file->WriteInt(0);
  file->WriteByte(0);
  file->WriteByte(wheel.axle);
  file->WriteWord(0);
  // The wheel: spring rate, bump and rebound damping, mass.
  file->WriteFloat(wheel.springRate);
  file->WriteFloat(wheel.bumpDamping);
  file->WriteFloat(wheel.reboundDamping);
  file->WriteFloat(wheel.wheelMass);
  // 48 bytes are written by now; 80 more make the 128 of RAF_WHEEL_DESCRIPTION_BYTES.
  Zeros(file, 80);
}

// The tread's mean temperature byte, a whole number.
float TreadTemperature(const Wheel& wheel) {
  int sum = 0;
  for (uint8_t b : wheel.temperatureBytes) sum += b;
  // Adding 4 before dividing by 8 rounds to the nearest: a sum of 643 gives 80, 644 gives 81. The
  // divisor is fixed, so it has to match the number of temperature bytes.
  return (float)((sum + 4) / 8);
}

void WriteWheelFrame(DataFile* file, const Car* car, const Wheel& wheel) {
  file->WriteFloat(wheel.compression);
  file->WriteFloat(wheel.load);
  const Vec3 force = IntoCar(car, wheel.wheelForce);
  file->WriteFloat(force.x);
  file->WriteFloat(force.y);
  file->WriteFloat(force.z);
  file->WriteFloat(wheel.angularVelocity);
  file->WriteFloat(TreadTemperature(wheel));
  file->WriteInt(0);
}

// Packs a matrix element of -1 to 1 into 16 bits, 0.25 becoming 8192. The clamp is needed because
// rounding errors can push an element past 1: 1.0001 scales to 32770, which an int16_t cannot
// hold.
int16_t Column16(float v) {
  float scaled = v * 32767.0f;
  scaled = scaled > 32767.0f ? 32767.0f : scaled < -32767.0f ? -32767.0f : scaled;
  return (int16_t)lrintf(scaled);
}

// Releases the file without touching its header, so RafClose has to fill in the results before
// calling it. Calling it with nothing open only sets the state to 0.
void Finish(Car* car) {
  if (car->telemetryFile) {
    car->telemetryFile->Close();
    delete car->telemetryFile;
    car->telemetryFile = nullptr;
  }
  car->telemetryState = 0;
}

}  // namespace

int RafOpen(Car* car) {
  if (!car) return 0;
  // A recording still open on this car is closed first; otherwise its file object would leak when
  // the pointer is replaced.
  Finish(car);
  char path[64];
  snprintf(path, sizeof path, "data\\raf\\%s.raf", car->telemetryName);
  SysCreateFolder("data");
  SysCreateFolder("data\\raf");
  DataFile* file = new DataFile;
  if (!file->Create(nullptr, path, RAF_MAGIC, 0, RAF_VERSION)) {
    delete file;
    AddErrorMessage(Texts[TX_3A_OUTCNOPN]);
    return 0;
  }
  file->WriteByte(2);
  Zeros(file, 3);
  file->WriteWord(RAF_HEADER_BYTES);
  file->WriteWord(RAF_FRAME_BYTES);
  file->WriteWord(RAF_WHEEL_FRAME_BYTES);
  file->WriteWord(RAF_CAR_BLOCK_BYTES);
  // This zero stands at byte 20, the frame count's place: 8 bytes of file head, 4 for the byte and
  // its padding, 8 for the four sizes.
  file->WriteInt(0);
  file->WriteInt(0);
  file->WriteFloat(LapLength(CurrentWorld));
  DriverSlot* slot = car->FindDriverSlot();
  if (!slot) {
    AddErrorMessage(Texts[TX_3D_OUTNOPLY]);
    file->Close();
    delete file;
    SysDeleteFile(path);   // no half header is left behind
    return 0;
  }
  // The copy gets its own terminator because a name that fills all 24 bytes has none.
  char name[25];
  memcpy(name, slot->info.name, 24);
  name[24] = 0;
  file->WriteTextNoColours(name, 32);
  file->WriteText(slot->setup.carName, 32);
  file->WriteText(Config.mapName, 32);
  char config[16] = {};
  World* world = CurrentWorld;
  const char* configName = world ? world->ConfigName() : "";
  // Eleven characters, the four of "_REV" and the terminator fill the 16 bytes exactly, so a long
  // name is cut but the suffix stays.
  if (world && world->reversed) snprintf(config, sizeof config, "%.11s_REV", configName ? configName : "");
  else snprintf(config, sizeof config, "%s", configName ? configName : "");
  file->WriteText(config, 16);
  file->WriteText(world ? world->LightSchemeName() : "", 16);
  file->WriteText("0.5P5", 8);
  file->WriteByte(slot->info.flags & 0xFF);
  file->WriteByte(car->wheelCount);
  // Byte 170, the lap state, is zero until RafClose; the 16 zero bytes after the checkpoint count
  // are the four split times from byte 172.
  file->WriteByte(0);
  file->WriteByte(world ? world->CheckpointCount() : 0);
  Zeros(file, 16);
  float wheelMass = 0.0f;
  for (int i = 0; i < car->wheelCount; ++i) wheelMass += car->wheels[i].wheelMass;
  file->WriteFloat(car->mass);
  file->WriteFloat(car->mass - wheelMass);
  const CarSetup* setup = car->currentSetup ? car->currentSetup : &slot->setup.setup;
  file->WriteFloat(setup->Axle[1].AntiRoll);
  file->WriteFloat(setup->Axle[0].AntiRoll);
  file->WriteFloat(car->finalDrive);
  // Forward gears start at index 2, so a gearCount of 7 gives 5 forward gears: ratios 2 to 6 are
  // written and the sixth place is 0.
  const int forward = car->gearCount - 2 < 0 ? 0 : car->gearCount - 2;
  file->WriteByte(forward);
  Zeros(file, 3);
  for (int g = 0; g < 6; ++g) file->WriteFloat(g < forward && g + 2 < 8 ? car->gearRatios[g + 2] : 0.0f);
  // Fills bytes 236 to 511, so that four wheel descriptions of 128 bytes end the header at exactly
  // 1024.
  Zeros(file, 276);
  for (int i = 0; i < RAF_WHEELS; ++i) {
    if (i < car->wheelCount) WriteWheelDescription(file, car, car->wheels[i]);
    else Zeros(file, RAF_WHEEL_DESCRIPTION_BYTES);
  }
  // The car takes over the file only after the whole header is written; the failure returns above
  // leave it with no file and state 0.
  car->telemetryFile = file;
  car->telemetryFrames = 0;
  car->telemetryDistance = 0.0f;
  car->telemetryState = 2;
  AddInfoMessage(Texts[TX_3D_OUTSTART]);
  return 1;
}

void RafWriteFrame(Car* car) {
  // Without a running recording the call does nothing, so callers need not check first.
  if (!car || car->telemetryState != 2 || !car->telemetryFile) return;
  DataFile* file = car->telemetryFile;
  // stepDistance is fixed point with 65536 to the metre: 32768 adds 0.5 m. The absolute value
  // makes reversing add distance as well.
  car->telemetryDistance += fabsf((float)car->stepDistance / 65536.0f);
  file->WriteFloat(car->engine.throttle);
  file->WriteFloat(car->brake);
  const float lock = car->currentSetup ? (float)car->currentSetup->MaxLock : 0.0f;
  // The control's centre, 32768, gives 0, and lower values give positive angles in radians: with a
  // lock of 36 degrees, control 0 gives about 0.628. Without a current setup the lock, and so the
  // angle, is 0.
  file->WriteFloat(-((float)car->controls[CONTROL_STEER] - 32768.0f) / 32768.0f * lock * RAF_PI / 180.0f);
  file->WriteFloat(car->engine.clutchEngagement);
  file->WriteFloat(car->handbrake);
  file->WriteByte(car->gear);
  Zeros(file, 3);
  const Vec3& v = car->velocity;
  file->WriteFloat(sqrtf(v.x * v.x + v.y * v.y + v.z * v.z));
  file->WriteFloat(car->telemetryDistance);
  file->WriteInt(car->position.x);
  file->WriteInt(car->position.y);
  file->WriteInt(car->position.z);
  file->WriteFloat(car->engine.engineSpeed);
  file->WriteFloat(car->lapDistance);
  const float* m = car->orientation.m;
  // Two columns of the orientation are enough, since the third is their cross product. They
  // complete the 64-byte car block.
  const float columns[6] = {m[0], m[3], m[6], m[1], m[4], m[7]};
  for (float c : columns) file->WriteWord(Column16(c));
  for (int i = 0; i < RAF_WHEELS; ++i) {
    // Missing wheels are written as zeros to keep each frame at 192 bytes, so a reader can find
    // frame n at 1024 + 192 * n.
    if (i < car->wheelCount) WriteWheelFrame(file, car, car->wheels[i]);
    else Zeros(file, RAF_WHEEL_FRAME_BYTES);
  }
  ++car->telemetryFrames;
}

void RafClose(Car* car) {
  if (!car) return;
  if (car->telemetryState == 2 && car->telemetryFile) {
    DataFile* file = car->telemetryFile;
    AddInfoMessage(Texts[TX_3D_OUTFINIS]);
    // The seeks leave the write position inside the header, so no frame may follow; Finish below
    // sees to that. A failed seek skips just its own field.
    if (file->Seek(RAF_FRAME_COUNT_AT)) file->WriteInt(car->telemetryFrames);
    if (file->Seek(RAF_LAP_STATE_AT)) file->WriteByte(car->lapHotLapValidity);
    if (file->Seek(RAF_SPLITS_AT))
      for (int i = 0; i < 4; ++i) file->WriteInt(car->splits[i] * 10);
  }
  Finish(car);
}
