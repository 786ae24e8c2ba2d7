// The tree crown table of the running program, read from outside through
// its symbol once start-up has ended: every entry at rest on its direction
// of the sphere, as the table is built, before any race has swayed it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "tools/testing/processsymbols.h"
#include "tools/testing/testkit.h"
#include "tools/testing/testutil.h"
#include "tools/testing/zvrprocess.h"
#include "world/trees.h"

namespace {

TEST(TreeCrownsProcess, StartUpLeavesTheCrownTableBuiltAndAtRest) {
  TempFolder folder;
  std::string error;
  ASSERT_EQ(WriteTestKit(folder.path(), &error), 1) << error;
  ZvrProcess zvr(folder.path(), {"/host=Test", "/dedicated=invisible"});
  ASSERT_TRUE(zvr.WaitForLog("end of initialisation")) << zvr.Log() << zvr.Stderr();
  const pid_t pid = zvr.Pid();
  const std::vector<unsigned char> elf = ReadWholeFile("/proc/" + std::to_string(pid) + "/exe");
  auto symbols = ReadSymbols(elf, SHT_SYMTAB);
  ASSERT_TRUE(symbols.count("TreeCrownTable"));
  ASSERT_EQ(symbols["TreeCrownTable"].size, sizeof TreeCrownTable);
  const uint64_t base = LoadBase(pid, elf);
  ASSERT_NE(base, 0u);

  std::vector<TreeCrownEntry> running(CROWN_ENTRIES);
  iovec local = {running.data(), sizeof TreeCrownTable};
  iovec remote = {(void*)(base + symbols["TreeCrownTable"].value), sizeof TreeCrownTable};
  ASSERT_EQ(process_vm_readv(pid, &local, 1, &remote, 1, 0), (ssize_t)sizeof TreeCrownTable) << strerror(errno);
  zvr.Signal(SIGTERM);
  EXPECT_EQ(zvr.Wait(), 0);

  BuildTreeCrownTable();
  auto same = [](const FixedVector& a, const FixedVector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; };
  int wrong = 0;
  for (int i = 0; i < CROWN_ENTRIES; ++i) {
    const TreeCrownEntry& e = running[i];
    const bool right = same(e.restPoint, TreeCrownTable[i].restPoint) && same(e.currentPoint, e.restPoint) &&
                       same(e.direction, e.restPoint) && e.velocity[0] == 0.0f && e.velocity[1] == 0.0f &&
                       e.velocity[2] == 0.0f;
    if (!right && wrong++ < 5) ADD_FAILURE() << "entry " << i << " is not the built entry at rest";
  }
  EXPECT_EQ(wrong, 0);
  // The table holds the sphere's directions, not zeros: the top points up.
  EXPECT_EQ(running[0].restPoint.z, 65536);
}

}  // namespace
