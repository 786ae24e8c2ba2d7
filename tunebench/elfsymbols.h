// Reads what Tunebench needs of a running program's executable: its load
// segments and a few named data symbols. Every offset, count and length in
// the file is checked against the file before it is used; a damaged or
// foreign file is refused with a reason, never read past.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ElfLoadSegment {
  uint64_t vaddr, memorySize, offset, fileSize;
  bool writable;
};

struct ElfImage {
  bool positionIndependent = false;   // ET_DYN: placed at a varying address
  std::vector<ElfLoadSegment> segments;  // the PT_LOAD entries in file order
};

struct ElfSymbol {
  bool found = false;         // defined in the symbol table or the dynamic one
  uint64_t value = 0, size = 0;
  bool object = false;        // a data object (STT_OBJECT)
  bool writableData = false;  // in an allocated, writable section
};

// Reads the executable open at fd (a 64-bit little-endian image of this
// machine) and looks up `count` symbol names. 1 on success, whether or not the
// names were found; 0 with *error when the file cannot be such an image.
int ReadElfImage(int fd, const char* const* names, int count, ElfImage* image, ElfSymbol* symbols,
                 std::string* error);

// The segment that holds [vaddr, vaddr + size) in memory, or null.
const ElfLoadSegment* FindLoadSegment(const ElfImage& image, uint64_t vaddr, uint64_t size);
