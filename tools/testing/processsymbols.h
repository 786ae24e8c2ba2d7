// A running program's named objects as a tool outside it finds them: the
// symbols of its ELF file and where its position-independent image was
// loaded in the process, for process_vm_readv and process_vm_writev.
#pragma once
#include <elf.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

struct ProgramSymbol {
  uint64_t value = 0, size = 0;
};

// The named objects of an ELF file's symbol tables (the full table and the
// dynamic one, which stripping keeps), by table.
inline std::map<std::string, ProgramSymbol> ReadSymbols(const std::vector<unsigned char>& elf, uint32_t table) {
  std::map<std::string, ProgramSymbol> found;
  if (elf.size() < sizeof(Elf64_Ehdr) || memcmp(elf.data(), ELFMAG, SELFMAG) != 0) return found;
  Elf64_Ehdr h;
  memcpy(&h, elf.data(), sizeof h);
  auto section = [&](int i) {
    Elf64_Shdr s = {};
    size_t at = h.e_shoff + (size_t)i * sizeof s;
    if (at + sizeof s <= elf.size()) memcpy(&s, elf.data() + at, sizeof s);
    return s;
  };
  for (int i = 0; i < h.e_shnum; ++i) {
    Elf64_Shdr s = section(i);
    if (s.sh_type != table || s.sh_entsize != sizeof(Elf64_Sym)) continue;
    Elf64_Shdr names = section((int)s.sh_link);
    for (size_t at = s.sh_offset; at + sizeof(Elf64_Sym) <= s.sh_offset + s.sh_size && at + sizeof(Elf64_Sym) <= elf.size();
         at += sizeof(Elf64_Sym)) {
      Elf64_Sym sym;
      memcpy(&sym, elf.data() + at, sizeof sym);
      if (ELF64_ST_TYPE(sym.st_info) != STT_OBJECT || sym.st_name >= names.sh_size) continue;
      const char* name = (const char*)elf.data() + names.sh_offset + sym.st_name;
      found[name] = {sym.st_value, sym.st_size};
    }
  }
  return found;
}

// Where the program's image starts in its process: the mapping of its file
// at offset 0, less the first loaded segment's address.
inline uint64_t LoadBase(pid_t pid, const std::vector<unsigned char>& elf) {
  char exe[4096] = {};
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  if (readlink(link.c_str(), exe, sizeof exe - 1) <= 0) return 0;
  Elf64_Ehdr h;
  memcpy(&h, elf.data(), sizeof h);
  uint64_t firstVaddr = UINT64_MAX;
  for (int i = 0; i < h.e_phnum; ++i) {
    Elf64_Phdr p;
    memcpy(&p, elf.data() + h.e_phoff + (size_t)i * sizeof p, sizeof p);
    if (p.p_type == PT_LOAD && p.p_vaddr < firstVaddr) firstVaddr = p.p_vaddr & ~(uint64_t)0xFFF;
  }
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  while (std::getline(maps, line)) {
    std::istringstream in(line);
    std::string range, perms, offset, device, inode, path;
    in >> range >> perms >> offset >> device >> inode >> path;
    if (path == exe && std::stoull(offset, nullptr, 16) == 0) return std::stoull(range, nullptr, 16) - firstVaddr;
  }
  return 0;
}
