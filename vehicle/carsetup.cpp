/*
 * Converts car setups between the in-memory record and the stored body, and saves and loads setup
 * files. Writing produces the newest body format, while reading also takes older layouts and turns
 * their floats and 16-bit fractions into the record's byte fields. The file version and the body's
 * own format byte steer the reading separately, so every branch must consume its fields in stream
 * order. A body read to its end goes through Validate before success is reported. Load and
 * ReadNamedSetup share ReadBody; Save sends WriteBody's output to a temporary file that then
 * replaces the target.
 */
#include "vehicle/carsetup.h"

#include <cmath>
#include <cstring>
#include <string>

#include "core/datafile.h"
#include "core/fixedmath.h"
#include "core/texts.h"
#include "core/colours.h"
#include "platform/files.h"
#include "core/messages.h"

namespace {

// 0.9 degrees in radians, the end of the toe byte's range on either side.
constexpr float PI_200 = 0.0157079633f;      // toe steps of old files
// 4.5 degrees in radians, the end of the camber byte's range on either side.
constexpr float PI_40 = 0.0785398163f;       // camber steps of old files
constexpr float DEGREES_PER_RADIAN = 57.2957795f;
constexpr float PERCENT_PER_WORD = 0.0015259255f;   // 100 / 65535

uint8_t Clamp8(uint8_t v, uint8_t lo, uint8_t hi) { return v < lo ? lo : v > hi ? hi : v; }
// Keeps an encoded gear ratio just below the top of its scale: 65535 becomes 65534, other values
// pass unchanged.
uint16_t NotTop(uint16_t v) { return v == 65535 ? 65534 : v; }
// Nearest integer, halves to even; the low bits are kept.
uint8_t Round8(float v) { return (uint8_t)RoundToInt((double)v); }
uint16_t Round16(float v) { return (uint16_t)RoundToInt((double)v); }
uint16_t Word(DataFile* s) { return (uint16_t)s->ReadWord(); }

void ShowFileMessage(int text, const char* path) { AddMessageText(Texts[text], path, &ColourPaleRed); }

// The bytes of a record from an offset, for the runs of byte fields that
// the body moves as they are.
uint8_t* At(void* record, int offset) { return static_cast<uint8_t*>(record) + offset; }
const uint8_t* At(const void* record, int offset) { return static_cast<const uint8_t*>(record) + offset; }

}  // namespace

// NaN and both infinities become 0; negative values are kept, which RideHeightReduction needs.
float FiniteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }
float FiniteNonNegativeOrZero(float x) { return std::isfinite(x) && x >= 0.0f ? x : 0.0f; }

void CarSetup::Validate() {
  BrakeTorque = FiniteNonNegativeOrZero(BrakeTorque);
  RearWing = Clamp8(RearWing, 0, 30);
  FrontWing = Clamp8(FrontWing, 0, 15);
  Reserved10[0] = Reserved10[1] = 0;
  MaxLock = Clamp8(MaxLock, 9, 45);
  ParallelSteer = Clamp8(ParallelSteer, 0, 100);
  BrakeBalance = Clamp8(BrakeBalance, 5, 95);
  Reserved15 = 0;
  CentreDiff = Clamp8(CentreDiff, 0, 1);
  CentreViscous = Clamp8(CentreViscous, 1, 20);
  Reserved18 = 0;
  FrontTorqueSplit = Clamp8(FrontTorqueSplit, 5, 95);
  Reserved20 = 0;
  FinalDrive = NotTop(FinalDrive);
  for (uint16_t& ratio : GearRatio) ratio = NotTop(ratio);
  // An option number above 16 falls back to 0 instead of being clamped to 16, which would select a
  // different option.
  if (ConfigOption > 16) ConfigOption = 0;
  Reserved38[0] = Reserved38[1] = 0;
  for (AxleSetup& a : Axle) {
    a.RideHeightReduction = FiniteOrZero(a.RideHeightReduction);
    a.Stiffness = FiniteNonNegativeOrZero(a.Stiffness);
    a.BumpDamping = FiniteNonNegativeOrZero(a.BumpDamping);
    a.ReboundDamping = FiniteNonNegativeOrZero(a.ReboundDamping);
    a.AntiRoll = FiniteNonNegativeOrZero(a.AntiRoll);
    a.AxleSpare = FiniteNonNegativeOrZero(a.AxleSpare);
    a.ToeIn = Clamp8(a.ToeIn, 0, 18);
    a.Caster = Clamp8(a.Caster, 0, 240);
    a.TyreType = Clamp8(a.TyreType, 0, 7);
    a.Reserved27 = 0;
    a.CamberLeft = Clamp8(a.CamberLeft, 0, 90);
    a.CamberRight = Clamp8(a.CamberRight, 0, 90);
    a.Reserved30[0] = a.Reserved30[1] = 0;
    a.DiffType = Clamp8(a.DiffType, 0, 3);
    a.ViscousTorque = Clamp8(a.ViscousTorque, 1, 20);
    a.LockingPower = Clamp8(a.LockingPower, 10, 80);
    a.LockingCoast = Clamp8(a.LockingCoast, 10, 80);
  }
  // Runs after the clamping, so the right side receives a left camber that is already in range.
  if (Flags & SETUP_SYMMETRIC) MakeSymmetric();
}

void CarSetup::MakeSymmetric() {
  for (AxleSetup& a : Axle) {
    a.CamberRight = a.CamberLeft;
    a.PressureRight = a.PressureLeft;
  }
}

// Compares bits, not values: -0.0 and 0.0 count as different. The fields fill all 120 bytes, so no
// padding can disturb the result.
int CarSetup::Differs(const CarSetup& other) const { return memcmp(this, &other, sizeof *this) != 0; }

void CarSetup::WriteBody(DataFile* s) const {
  s->WriteByte(SETUP_BODY_FORMAT);
  for (int i = 0; i < 3; ++i) s->WriteByte(0);
  s->WriteByte(Flags);
  s->WriteBytes(Spare, 3);
  s->WriteFloat(BrakeTorque);
  // Copying raw bytes works because these are all single-byte fields whose memory offsets match
  // the body; moving a field in the record would change the file layout.
  s->WriteBytes(At(this, 8), 12);   // offsets 8 to 19 as they are
  s->WriteWord(Reserved20);
  s->WriteWord(FinalDrive);
  for (uint16_t ratio : GearRatio) s->WriteWord(ratio);
  s->WriteBytes(At(this, 36), 4);
  for (const AxleSetup& a : Axle) {
    s->WriteFloat(a.RideHeightReduction);
    s->WriteFloat(a.Stiffness);
    s->WriteFloat(a.BumpDamping);
    s->WriteFloat(a.ReboundDamping);
    s->WriteFloat(a.AntiRoll);
    s->WriteInt(0);               // the spare float is never stored
    s->WriteBytes(At(&a, 24), 12);
    s->WriteWord(a.PressureLeft);
    s->WriteWord(a.PressureRight);
  }
}

int CarSetup::ReadBody(DataFile* s, int version) {
  int format = 0;
  // Bodies before version 250 have no format byte, flags or spare bytes and start at the brake
  // torque; they are read as format 0.
  if (version >= 250) {
    format = s->ReadByte();
    if (s->overran || format > SETUP_BODY_FORMAT) return 0;
    uint8_t ignored[3];
    s->ReadBytes(ignored, 3);
    Flags = (uint8_t)s->ReadByte();
    s->ReadBytes(Spare, 3);
  } else {
    Flags = 0;
    memset(Spare, 0, sizeof Spare);
  }
  BrakeTorque = s->ReadFloat();

  if (format == 2) {
    s->ReadBytes(At(this, 8), 4);
  } else {
    // This float and the second word below are read only to move the stream on to the next field.
    s->ReadFloat();
    // Dividing by 655 turns a 16-bit fraction into whole percent: 39300 gives 60 and 65535 gives
    // 100, which Validate then lowers to 95.
    BrakeBalance = (uint8_t)(Word(s) / 655);
    Word(s);
    RearWing = (uint8_t)(Word(s) / 655);
    FrontWing = (uint8_t)(Word(s) / 655);
  }

  if (version >= 250) {
    MaxLock = (uint8_t)s->ReadByte();
    ParallelSteer = (uint8_t)s->ReadByte();
    uint8_t balance = (uint8_t)s->ReadByte();
    // The byte is present in formats 0 and 1 too, but there the balance comes from the word read
    // earlier, so it is consumed and dropped.
    if (format == 2) BrakeBalance = balance;
    s->ReadBytes(At(this, 15), 5);
    Reserved20 = Word(s);
  } else {
    MaxLock = Round8(s->ReadFloat() * DEGREES_PER_RADIAN);
    ParallelSteer = Round8(s->ReadFloat() * 100.0f);
    CentreViscous = Round8(s->ReadFloat());
    // The old layout stores only a viscous coefficient for the centre, so the type is set to
    // viscous to make it count.
    CentreDiff = 1;
    Reserved18 = 0;
    // The word is a fraction of 65535: 32768 gives about 50.0015, rounded to 50 percent.
    FrontTorqueSplit = Round8((float)Word(s) * PERCENT_PER_WORD);
  }

  FinalDrive = Word(s);
  for (uint16_t& ratio : GearRatio) ratio = Word(s);
  s->ReadBytes(At(this, 36), 4);

  for (AxleSetup& a : Axle) {
    a.RideHeightReduction = s->ReadFloat();
    a.Stiffness = s->ReadFloat();
    a.BumpDamping = s->ReadFloat();
    a.ReboundDamping = s->ReadFloat();
    a.AntiRoll = s->ReadFloat();
    a.AxleSpare = s->ReadFloat();
    if (format >= 1) {
      s->ReadBytes(At(&a, 24), 4);
    } else {
      float toe = s->ReadFloat();
      // Maps -0.9..+0.9 degrees, in radians, onto 0..18: a toe of 0 gives 9 and PI_200 gives 18.
      a.ToeIn = Round8((toe + PI_200) * 9.0f / PI_200);
      a.Caster = 0;
      a.Reserved27 = 0;
    }
    if (format == 2) {
      s->ReadBytes(At(&a, 28), 4);
    } else {
      float camber = s->ReadFloat();
      // One angle serves both sides, mapped from -4.5..+4.5 degrees onto 0..90, so an upright
      // wheel gives 45.
      a.CamberLeft = a.CamberRight = Round8((camber + PI_40) * 45.0f / PI_40);
    }
    if (version >= 250) {
      s->ReadBytes(At(&a, 32), 4);
    } else {
      float viscous = s->ReadFloat();
      a.DiffType = DIFF_VISCOUS;
      a.ViscousTorque = Round8(viscous);
      a.LockingPower = a.LockingCoast = 25;
    }
    // Format 0 keeps the tyre type here, after the differential; later formats hold it in the four
    // bytes that start with the toe.
    if (format == 0) a.TyreType = (uint8_t)s->ReadInt();
    if (format == 2) {
      a.PressureLeft = Word(s);
      a.PressureRight = Word(s);
    } else {
      // Pascals to kilopascals, the same for both sides: 180000 gives 180.
      a.PressureLeft = a.PressureRight = Round16(s->ReadFloat() * 0.001f);
    }
  }
  // A body cut short is not a setup.
  if (s->overran) return 0;
  Validate();
  return 1;
}

int ReadNamedSetup(NamedSetup* named, DataFile* stream, int version) {
  // The name read is not checked here; a stream that ends inside it shows up through the overran
  // test in ReadBody.
  stream->ReadBytes(named->Name, sizeof named->Name);
  return named->Setup.ReadBody(stream, version);
}

int CarSetup::Save(const char* path) const {
  std::string temporary = std::string(path) + ".tmp~";
  DataFile s;
  if (!s.Create(nullptr, temporary.c_str(), "QZSETT", 0, SETUP_FILE_VERSION)) {
    ShowFileMessage(TX_3A_NOCRTFIL, path);
    return 0;
  }
  WriteBody(&s);
  // Close comes before the replacement and its result counts, so a file that could not be
  // completed never takes the place of the existing one.
  if (!s.Close() || !SysReplaceFile(temporary.c_str(), path)) {
    SysDeleteFile(temporary.c_str());
    ShowFileMessage(TX_3A_NOCRTFIL, path);
    return 0;
  }
  return 1;
}

int CarSetup::Load(const char* path) {
  DataFile s;
  int headerByte = 0, version = 0;
  if (!s.Open(nullptr, path, "QZSETT", &headerByte, &version, SETUP_FILE_VERSION)) {
    ShowFileMessage(s.failText >= 0 ? s.failText : TX_3A_CNOCOLON, path);
    return 0;
  }
  if (version < OLDEST_SETUP_VERSION) {
    ShowFileMessage(TX_3A_CNOCOLON, path);
    return 0;
  }
  // Read into a copy: a file that fails leaves the setup as it was.
  CarSetup read = *this;
  // The copy also supplies the values of fields an older body lacks. ReadBody fails for two
  // reasons, and overran tells them apart: set means the file is cut short, clear means its format
  // is too new.
  if (!read.ReadBody(&s, version)) {
    ShowFileMessage(s.overran ? TX_3A_CORRUPTF : TX_3A_LATERVFL, path);
    return 0;
  }
  *this = read;
  return 1;
}
