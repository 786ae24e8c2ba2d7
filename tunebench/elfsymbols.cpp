/*
 * Extracts load segments and named symbols from an ELF file through positioned reads on an open
 * descriptor. ReadElfImage runs the stages in order: the header supplies the table offsets, the
 * program headers give the segments, and the section headers lead to the symbol tables and their
 * name strings. Each stage stops the run by returning false with a reason in *error.
 * FindLoadSegment then works on the finished image alone, without the file.
 */
#include "tunebench/elfsymbols.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <algorithm>
#include <cerrno>
#include <cstring>

// The file's records are read straight into the host's own structures, which
// is only right where the host shares the file's byte order.
static_assert(std::endian::native == std::endian::little);

namespace {

#if defined(__x86_64__)
// ReadHeader compares the file's machine with this one, so a build for one processor refuses
// executables of the other.
constexpr uint16_t HOST_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t HOST_MACHINE = EM_AARCH64;
#else
#error "Tunebench reads executables of x86-64 and AArch64 only"
#endif

// Bounds for what an executable may declare, far above any real one, so that
// a damaged count never turns into a huge allocation.
constexpr uint64_t MAX_PROGRAM_HEADERS = 4096;
// At 64 bytes a section header, this limits the header table to 64 MB.
constexpr uint64_t MAX_SECTIONS = 1 << 20;
constexpr uint64_t MAX_STRING_TABLE = 512ull << 20;
// Symbols are read in pieces of 4096 entries of 24 bytes, about 96 KB, so a large table is never
// held whole.
constexpr uint64_t SYMBOLS_PER_READ = 4096;

// Borrows the descriptor and never closes it; the caller must keep it open while the reader is in
// use.
class FileReader {
 public:
  explicit FileReader(int fd) : fd_(fd) {
    struct stat st;
    // The size is taken once. If fstat fails it is 0, and every read of at least one byte is then
    // refused.
    size_ = fstat(fd, &st) == 0 && st.st_size > 0 ? (uint64_t)st.st_size : 0;
  }
  uint64_t size() const { return size_; }
  // Whether [offset, offset + length) lies inside the file: asked of every
  // size the file claims before anything of that size is allocated.
  bool Holds(uint64_t offset, uint64_t length) const { return offset <= size_ && length <= size_ - offset; }
  // Reads all of the range or returns false, in which case `out` may be partly written. pread
  // leaves the descriptor's own position alone.
  bool Read(uint64_t offset, void* out, uint64_t length) const {
    if (!Holds(offset, length)) return false;
    uint8_t* p = (uint8_t*)out;
    while (length > 0) {
      ssize_t n = pread(fd_, p, length, (off_t)offset);
      if (n < 0 && errno == EINTR) continue;
      // A return of 0 means the file ended early, for instance because it shrank after its size
      // was taken; without this test the loop would never finish.
      if (n <= 0) return false;
      p += n;
      offset += (uint64_t)n;
      length -= (uint64_t)n;
    }
    return true;
  }

 private:
  int fd_;
  uint64_t size_ = 0;
};

// Returns false so that a caller can record the reason and give up in one return statement.
bool Fail(std::string* error, const char* why) {
  *error = why;
  return false;
}

bool ReadHeader(const FileReader& file, Elf64_Ehdr* h, std::string* error) {
  if (!file.Read(0, h, sizeof *h)) return Fail(error, "too short for an executable header");
  if (memcmp(h->e_ident, ELFMAG, SELFMAG) != 0) return Fail(error, "not an executable (no ELF mark)");
  if (h->e_ident[EI_CLASS] != ELFCLASS64 || h->e_ident[EI_DATA] != ELFDATA2LSB)
    return Fail(error, "not a 64-bit little-endian executable");
  if (h->e_machine != HOST_MACHINE) return Fail(error, "an executable of another machine");
  // ET_DYN is accepted beside ET_EXEC because position-independent programs carry that type.
  if (h->e_type != ET_EXEC && h->e_type != ET_DYN) return Fail(error, "not a program");
  // ReadSegments steps through the table by the size of its own structure, so entries of another
  // size would be misread.
  if (h->e_phnum == 0 || h->e_phnum >= MAX_PROGRAM_HEADERS || h->e_phentsize != sizeof(Elf64_Phdr))
    return Fail(error, "bad program header table");
  return true;
}

// Appends each PT_LOAD entry to the image and skips the other kinds.
bool ReadSegments(const FileReader& file, const Elf64_Ehdr& h, ElfImage* image, std::string* error) {
  for (uint64_t i = 0; i < h.e_phnum; ++i) {
    Elf64_Phdr p;
    if (!file.Read(h.e_phoff + i * sizeof p, &p, sizeof p)) return Fail(error, "program header outside the file");
    if (p.p_type != PT_LOAD) continue;
    // Memory may exceed the file part, as the rest is zero-filled at load (uninitialised data),
    // but never the reverse. The sum catches an address range that wraps past 64 bits.
    if (p.p_filesz > p.p_memsz || p.p_vaddr + p.p_memsz < p.p_vaddr || !file.Holds(p.p_offset, p.p_filesz))
      return Fail(error, "bad load segment");
    image->segments.push_back({p.p_vaddr, p.p_memsz, p.p_offset, p.p_filesz, (p.p_flags & PF_W) != 0});
  }
  if (image->segments.empty()) return Fail(error, "no load segment");
  return true;
}

bool ReadSections(const FileReader& file, const Elf64_Ehdr& h, std::vector<Elf64_Shdr>* sections,
                  std::string* error) {
  if (h.e_shoff == 0) return true;  // no sections: a stripped-down image, no symbols
  if (h.e_shentsize != sizeof(Elf64_Shdr)) return Fail(error, "bad section header size");
  uint64_t count = h.e_shnum;
  if (count == 0) {  // extended numbering: the count is in section 0
    Elf64_Shdr first;
    if (!file.Read(h.e_shoff, &first, sizeof first)) return Fail(error, "section header outside the file");
    count = first.sh_size;
  }
  // The cap is tested first, which keeps the multiplication after it from overflowing.
  if (count > MAX_SECTIONS || !file.Holds(h.e_shoff, count * sizeof(Elf64_Shdr)))
    return Fail(error, "bad section count");
  sections->resize(count);
  if (!file.Read(h.e_shoff, sections->data(), count * sizeof(Elf64_Shdr)))
    return Fail(error, "section headers outside the file");
  return true;
}

// Looks the names up in one symbol table; a name found earlier stays.
bool SearchSymbolTable(const FileReader& file, const std::vector<Elf64_Shdr>& sections, const Elf64_Shdr& table,
                       const char* const* names, int count, ElfSymbol* symbols, std::string* error) {
  // The table is read straight into an array of Elf64_Sym, so its entry size must match and no
  // partial entry may remain.
  if (table.sh_entsize != sizeof(Elf64_Sym) || table.sh_size % sizeof(Elf64_Sym) != 0)
    return Fail(error, "bad symbol table");
  // sh_link holds the index of the section with this table's names.
  if (table.sh_link >= sections.size() || sections[table.sh_link].sh_type != SHT_STRTAB)
    return Fail(error, "symbol table without its names");
  if (!file.Holds(table.sh_offset, table.sh_size)) return Fail(error, "symbol table outside the file");
  const Elf64_Shdr& strings = sections[table.sh_link];
  if (strings.sh_size > MAX_STRING_TABLE || !file.Holds(strings.sh_offset, strings.sh_size))
    return Fail(error, "symbol names outside the file");
  std::string nameText(strings.sh_size, '\0');
  if (!file.Read(strings.sh_offset, nameText.data(), strings.sh_size)) return Fail(error, "symbol names outside the file");

  uint64_t total = table.sh_size / sizeof(Elf64_Sym);
  std::vector<Elf64_Sym> chunk;
  for (uint64_t first = 0; first < total; first += SYMBOLS_PER_READ) {
    uint64_t n = std::min<uint64_t>(SYMBOLS_PER_READ, total - first);
    chunk.resize(n);
    if (!file.Read(table.sh_offset + first * sizeof(Elf64_Sym), chunk.data(), n * sizeof(Elf64_Sym)))
      return Fail(error, "symbol table outside the file");
    for (const Elf64_Sym& s : chunk) {
      // An undefined symbol is only a reference to another module and has no address here.
      if (s.st_shndx == SHN_UNDEF || s.st_name >= nameText.size()) continue;
      const char* name = nameText.data() + s.st_name;
      size_t room = nameText.size() - s.st_name;
      for (int i = 0; i < count; ++i) {
        size_t length = strlen(names[i]);
        // Comparing length + 1 bytes includes the closing zero, so "abc" does not match "abcd".
        // Requiring length < room keeps that extra byte inside the table: a three-letter name
        // needs four bytes left.
        if (symbols[i].found || length >= room || memcmp(name, names[i], length + 1) != 0) continue;
        ElfSymbol& out = symbols[i];
        out.found = true;
        out.value = s.st_value;
        out.size = s.st_size;
        out.object = ELF64_ST_TYPE(s.st_info) == STT_OBJECT;
        // Indices from SHN_LORESERVE up are special marks such as SHN_ABS, not places in the
        // section list, so those symbols count as not writable.
        out.writableData = s.st_shndx < sections.size() && s.st_shndx < SHN_LORESERVE &&
                           (sections[s.st_shndx].sh_flags & (SHF_ALLOC | SHF_WRITE)) == (SHF_ALLOC | SHF_WRITE);
      }
    }
  }
  return true;
}

}  // namespace

// `symbols` must have room for `count` entries, in the order of `names`. Old results are cleared
// first, but after a failure the image may hold some segments, so use it only when 1 is returned.
int ReadElfImage(int fd, const char* const* names, int count, ElfImage* image, ElfSymbol* symbols,
                 std::string* error) {
  *image = ElfImage();
  for (int i = 0; i < count; ++i) symbols[i] = ElfSymbol();
  FileReader file(fd);
  Elf64_Ehdr h;
  std::vector<Elf64_Shdr> sections;
  if (!ReadHeader(file, &h, error) || !ReadSegments(file, h, image, error) || !ReadSections(file, h, &sections, error))
    return 0;
  image->positionIndependent = h.e_type == ET_DYN;
  // The full symbol table first; the dynamic one serves an image stripped of it.
  for (uint32_t kind : {SHT_SYMTAB, SHT_DYNSYM})
    for (const Elf64_Shdr& s : sections)
      if (s.sh_type == kind && !SearchSymbolTable(file, sections, s, names, count, symbols, error)) return 0;
  return 1;
}

// Tests the size in memory, not in the file, so zero-filled data is found too. The subtractions
// cannot wrap: in a segment at 0x1000 of 0x100 bytes, 0x10 bytes fit at 0x10f0 but not at 0x10f1.
// The pointer leads into image.segments and is valid only while that vector is unchanged.
const ElfLoadSegment* FindLoadSegment(const ElfImage& image, uint64_t vaddr, uint64_t size) {
  for (const ElfLoadSegment& s : image.segments)
    if (vaddr >= s.vaddr && size <= s.memorySize && vaddr - s.vaddr <= s.memorySize - size) return &s;
  return nullptr;
}
