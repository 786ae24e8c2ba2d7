// The class table as Tunebench meets it: found by its symbol in the running
// program (which is position-independent), read and written from outside.
#include <gtest/gtest.h>

#include <elf.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "core/cartables.h"
#include "core/config.h"
#include "tools/datakit/datakit.h"
#include "tools/testing/testkit.h"
#include "tools/testing/processsymbols.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"
#include "vehicle/carclass.h"

namespace {

class ClassTableProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  }
  TempFolder folder;
};

TEST_F(ClassTableProcessTest, RunningProgramIsReadAndWrittenThroughItsSymbol) {
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  pid_t pid = zvr.Pid();
  std::vector<unsigned char> elf = ReadWholeFile("/proc/" + std::to_string(pid) + "/exe");
  auto symbols = ReadSymbols(elf, SHT_DYNSYM);
  ASSERT_TRUE(symbols.count("CarClassTable"));
  ASSERT_TRUE(symbols.count("SelectedCar"));
  EXPECT_EQ(symbols["CarClassTable"].size, 768u);
  uint64_t base = LoadBase(pid, elf);
  ASSERT_NE(base, 0u);
  uint64_t table = base + symbols["CarClassTable"].value;

  // The records as start-up left them: every tag, and the filled ones.
  uint8_t bytes[768];
  iovec local = {bytes, sizeof bytes}, remote = {(void*)table, sizeof bytes};
  ASSERT_EQ(process_vm_readv(pid, &local, 1, &remote, 1, 0), 768) << strerror(errno);
  for (int c = 0; c < CAR_CLASS_COUNT; ++c) {
    uint32_t tag;
    memcpy(&tag, bytes + 64 * c, 4);
    EXPECT_EQ(tag, CarClassNameTag(c)) << c;
  }
  float refuel;
  memcpy(&refuel, bytes + 64 * 4 + 52, 4);
  EXPECT_EQ(refuel, 10.0f);

  // A float written from outside lands and stays.
  float written = 12.5f;
  iovec from = {&written, 4}, to = {(void*)(table + 64 * 4 + 52), 4};
  ASSERT_EQ(process_vm_writev(pid, &from, 1, &to, 1, 0), 4) << strerror(errno);
  float back = 0.0f;
  iovec into = {&back, 4};
  ASSERT_EQ(process_vm_readv(pid, &into, 1, &to, 1, 0), 4);
  EXPECT_EQ(back, 12.5f);

  // The selected car: a car type's code, or nothing.
  char selected[4] = {};
  iovec car = {selected, 3}, carAt = {(void*)(base + symbols["SelectedCar"].value), 3};
  ASSERT_EQ(process_vm_readv(pid, &car, 1, &carAt, 1, 0), 3);
  if (selected[0]) {
    EXPECT_GE(FindCarByCode(selected), 0) << selected;
  }

  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0);
}

// The installed program keeps both symbols, also in the dynamic table that
// a stripped copy keeps.
TEST_F(ClassTableProcessTest, InstalledAndStrippedProgramKeepsTheSymbols) {
  std::string prefix = folder.path() + "/installed";
  std::string command = "cmake --install '" + std::string(ZVR_BINARY_DIR) + "' --prefix '" + prefix + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::string installed = prefix + "/bin/zvr";
  for (bool strip : {false, true}) {
    if (strip) {
      ASSERT_EQ(std::system(("strip --strip-all '" + installed + "'").c_str()), 0);
    }
    auto dynamic = ReadSymbols(ReadWholeFile(installed), SHT_DYNSYM);
    EXPECT_EQ(dynamic["CarClassTable"].size, 768u) << strip;
    EXPECT_EQ(dynamic["SelectedCar"].size, sizeof SelectedCar) << strip;
    if (!strip) {
      auto full = ReadSymbols(ReadWholeFile(installed), SHT_SYMTAB);
      EXPECT_EQ(full["CarClassTable"].size, 768u);
      EXPECT_EQ(full["SelectedCar"].size, sizeof SelectedCar);
    }
  }
}

}  // namespace
