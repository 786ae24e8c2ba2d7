// Each test is a process of its own, and at its exit the leak checker reads
// every writable segment of every loaded library for pointers: several
// megabytes of the sanitizer runtimes' own zeroed tables that nothing else
// touches. Read one page at a time, each costs a page fault, which on a
// busy virtual machine is most of a small test's time. Mapping them in one
// call each, just before the check (exit handlers run in the reverse order
// of their registration, and the checker registers its own before main),
// costs a fraction of that and changes nothing the test sees; the
// libraries the test opened on the way (the GL driver's) are among them.
#pragma once
#include <link.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

#ifndef MADV_POPULATE_READ
#define MADV_POPULATE_READ 22
#endif

inline void MapWritableSegmentsAtExit() {
  atexit([] {
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void*) {
          constexpr uintptr_t PAGE = 4096;
          for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& h = info->dlpi_phdr[i];
            if (h.p_type != PT_LOAD || !(h.p_flags & PF_W)) continue;
            const uintptr_t from = (info->dlpi_addr + h.p_vaddr) & ~(PAGE - 1);
            const uintptr_t to = (info->dlpi_addr + h.p_vaddr + h.p_memsz + PAGE - 1) & ~(PAGE - 1);
            // A kernel without the advice refuses it, and the checker's reads fault as before.
            madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_READ);
          }
          return 0;
        },
        nullptr);
  });
}
