// ZVR's car-class table as Tunebench sees it: twelve records of 64 bytes,
// the twelve values the editor shows and where each lies in a record, the
// class names, the built-in default columns, and the check that a table read
// from a running ZVR is the table this editor was made for.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int CLASS_COUNT = 12;
constexpr int CLASS_RECORD_SIZE = 64;
constexpr int CLASS_TABLE_SIZE = CLASS_COUNT * CLASS_RECORD_SIZE;  // 768
constexpr int FIELD_COUNT = 12;

// Value type codes: the width of a field in bytes.
constexpr int VALUE_BYTE = 1;   // unsigned byte
constexpr int VALUE_FLOAT = 4;  // 32-bit float, little-endian

struct ClassField {
  int offset;       // byte offset inside a 64-byte record
  int type;         // VALUE_BYTE or VALUE_FLOAT
  bool limited;     // the box keeps the value within low..high
  double low, high;
  int decimals;     // the box shows 0 ("0") or 3 ("0.000") decimals
};

// Box k of the editor shows ClassFields[k].
extern const ClassField ClassFields[FIELD_COUNT];
extern const char* const ClassNames[CLASS_COUNT];

// The classes with built-in defaults, in the order "ALL" writes them.
constexpr int DEFAULT_CLASS_COUNT = 5;
extern const int DefaultClasses[DEFAULT_CLASS_COUNT];
extern const double ClassDefaults[DEFAULT_CLASS_COUNT][FIELD_COUNT];
// The default column of a class, or -1 when it has none.
int DefaultColumn(int classNumber);

// True when [offset, offset + width) of the table is exactly one editable
// field: the only bytes Tunebench ever writes.
bool IsEditableField(uint32_t offset, size_t width);

enum ClassTableCheck {
  TABLE_MATCHES,  // every byte Tunebench never writes is as ZVR sets it
  TABLE_EMPTY,    // records 1-11 are still zero: ZVR has not filled them yet
  TABLE_FOREIGN,  // something else lies there
};
// Checks a table of CLASS_TABLE_SIZE bytes read from a running ZVR.
ClassTableCheck CheckClassTable(const uint8_t* table, size_t size);
