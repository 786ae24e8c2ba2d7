// Reading a program's symbols: the stand-in simulator as built, and damaged
// copies of it that must be refused without reading past the file.
#include <elf.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "tunebench/elfsymbols.h"

namespace {

// The order fixes the result slots used below: s[0] is the table, s[1] the car code, and s[2] a
// name that must not be found.
const char* const NAMES[3] = {"CarClassTable", "SelectedCar", "NoSuchSymbolAnywhere"};

// A file that cannot be opened gives an empty vector, which the size assertion in the damage test
// catches.
std::vector<uint8_t> ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns -1 when the file cannot be opened, so that a missing file is not mistaken for the
// reader's own refusal, which is 0.
int ReadImage(const char* path, ElfImage* image, ElfSymbol* symbols, std::string* error) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  int result = ReadElfImage(fd, NAMES, 3, image, symbols, error);
  close(fd);
  return result;
}

TEST(ElfSymbols, FindsTheTableAndTheCarCodeOfAProgram) {
  ElfImage image;
  ElfSymbol s[3];
  std::string error;
  ASSERT_EQ(ReadImage(TUNEBENCH_FIXTURE, &image, s, &error), 1) << error;
  EXPECT_TRUE(image.positionIndependent);
  ASSERT_TRUE(s[0].found);
  EXPECT_EQ(s[0].size, 768u);
  EXPECT_TRUE(s[0].object);
  EXPECT_TRUE(s[0].writableData);
  const ElfLoadSegment* segment = FindLoadSegment(image, s[0].value, s[0].size);
  ASSERT_NE(segment, nullptr);
  EXPECT_TRUE(segment->writable);
  ASSERT_TRUE(s[1].found);
  EXPECT_EQ(s[1].size, 4u);
  // A missing name does not fail the read: the call returns 1 and only this symbol is marked as
  // not found.
  EXPECT_FALSE(s[2].found);

  ASSERT_EQ(ReadImage(TUNEBENCH_FIXTURE_FOREIGN, &image, s, &error), 1) << error;
  // 704 is 11 * 64, one record short of the 768 bytes above. The reader only reports the size;
  // refusing it is left to LearnImage in the binding.
  EXPECT_EQ(s[0].size, 704u);
}

TEST(ElfSymbols, DamagedOrForeignFilesAreRefused) {
  const std::vector<uint8_t> good = ReadBytes(TUNEBENCH_FIXTURE);
  ASSERT_GT(good.size(), sizeof(Elf64_Ehdr));
  Elf64_Ehdr h;
  memcpy(&h, good.data(), sizeof h);
  // The symbol table's section header, to damage it.
  size_t symtab = 0;
  // Keeps the file offset of the section header, not its index, so the damages can patch its
  // fields directly.
  for (size_t i = 0; i < h.e_shnum; ++i) {
    Elf64_Shdr s;
    memcpy(&s, good.data() + h.e_shoff + i * sizeof s, sizeof s);
    if (s.sh_type == SHT_SYMTAB) symtab = h.e_shoff + i * sizeof s;
  }
  // Offset 0 holds the ELF header, so 0 can stand for "not found".
  ASSERT_NE(symtab, 0u);
  Elf64_Shdr table;
  memcpy(&table, good.data() + symtab, sizeof table);
  // sh_link of a symbol table is the index of the section holding its names, which leads to that
  // section's header.
  const size_t names = h.e_shoff + table.sh_link * sizeof(Elf64_Shdr);
  // memcpy because a field's place in the byte vector need not be aligned for its type.
  auto put64 = [](std::vector<uint8_t>& f, size_t at, uint64_t v) { memcpy(f.data() + at, &v, 8); };
  auto put32 = [](std::vector<uint8_t>& f, size_t at, uint32_t v) { memcpy(f.data() + at, &v, 4); };

  // Each entry spoils one aspect of a sound file. Some values lie close to the top of the 64-bit
  // range to make sums wrap: ~0ull - 100 plus two 64-byte section headers comes out as 27, which a
  // check that simply adds would accept.
  struct Damage {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> apply;
  } damages[] = {
      {"empty", [](auto& f) { f.clear(); }},
      {"cut inside the header", [](auto& f) { f.resize(40); }},
      {"cut in half", [](auto& f) { f.resize(f.size() / 2); }},
      {"not an executable", [](auto& f) { memcpy(f.data(), "#!/bin", 6); }},
      {"32-bit", [](auto& f) { f[EI_CLASS] = ELFCLASS32; }},
      {"big-endian", [](auto& f) { f[EI_DATA] = ELFDATA2MSB; }},
      {"another machine", [&](auto& f) { put32(f, offsetof(Elf64_Ehdr, e_machine), EM_RISCV); }},
      {"program headers past the end", [&](auto& f) { put64(f, offsetof(Elf64_Ehdr, e_phoff), f.size() - 8); }},
      {"section headers past the end", [&](auto& f) { put64(f, offsetof(Elf64_Ehdr, e_shoff), ~0ull - 100); }},
      {"symbols past the end", [&](auto& f) { put64(f, symtab + offsetof(Elf64_Shdr, sh_offset), f.size() - 24); }},
      {"huge symbol table", [&](auto& f) { put64(f, symtab + offsetof(Elf64_Shdr, sh_size), ~0ull - 23); }},
      // A name table larger than the file is refused before it is allocated.
      {"500 MB name table", [&](auto& f) { put64(f, names + offsetof(Elf64_Shdr, sh_size), 500ull << 20); }},
      {"name table past the end", [&](auto& f) { put64(f, names + offsetof(Elf64_Shdr, sh_offset), f.size() - 4); }},
      {"load segment past the end", [&](auto& f) {
         for (size_t i = 0; i < h.e_phnum; ++i) {
           size_t at = h.e_phoff + i * sizeof(Elf64_Phdr);
           // p_type is the first field and the file is little-endian, so its low byte is enough to
           // tell PT_LOAD here. File size and memory size grow together, so the file size does not
           // exceed the memory size and the reach past the file's end is what is tested.
           if (f[at] == PT_LOAD) put64(f, at + offsetof(Elf64_Phdr, p_filesz), f.size() * 2);
           if (f[at] == PT_LOAD) put64(f, at + offsetof(Elf64_Phdr, p_memsz), f.size() * 2);
         }
       }},
      {"names in no section", [&](auto& f) { put32(f, symtab + offsetof(Elf64_Shdr, sh_link), 60000); }},
      {"odd symbol size", [&](auto& f) { put64(f, symtab + offsetof(Elf64_Shdr, sh_entsize), 16); }},
  };
  // A writable array, because mkstemp replaces the X characters in place.
  char path[] = "/tmp/tunebench-elf.XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  for (const Damage& d : damages) {
    // A fresh copy for each entry keeps damages from adding up.
    std::vector<uint8_t> bytes = good;
    d.apply(bytes);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before ReadImage opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    ElfImage image;
    ElfSymbol s[3];
    std::string error;
    EXPECT_EQ(ReadImage(path, &image, s, &error), 0) << d.what;
    EXPECT_FALSE(error.empty()) << d.what;
  }
  unlink(path);
}

}  // namespace
