// The binding against a child process that holds a known table under ZVR's
// symbol names; the child reports its own memory back.
#include <signal.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/wait.h>

#include "tunebench/tests/fixtureprocess.h"
#include "tunebench/carclass.h"
#include "tunebench/platform/simprocess.h"
#include "tunebench/simbinding.h"

namespace {

constexpr int CLASS4 = 4 * 64;

// The child process is left to each test, because they differ in program and car, and one runs
// without any. SetUp therefore starts from no window, no injected error and a binding that has
// forgotten earlier processes.
class SimBindingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetSimBinding();
    SysInjectProcessError(0);
    SysSetWindowProcessForTests(0);
  }
  void TearDown() override {
    SysInjectProcessError(0);
    SysSetWindowProcessForTests(0);
  }
  // If the child isn't ready, the fatal check ends this helper before the process is set, and the
  // binding then sees no window.
  void Bind(const FixtureProcess& p) {
    ASSERT_TRUE(p.ready());
    SysSetWindowProcessForTests(p.pid());
  }
};

TEST_F(SimBindingTest, ReadsAndWritesBytesAndFloatsOfTheSelectedClass) {
  FixtureProcess zvr(TUNEBENCH_FIXTURE, "FZN");
  Bind(zvr);
  bool running = false, car = false;
  ProbeSimulatorState(&running, &car);
  EXPECT_TRUE(running);
  EXPECT_TRUE(car);
  EXPECT_EQ(LastSimStatus(), SIM_OK);

  int number = 0, classNumber = -1;
  std::string code, name;
  ReadCurrentCarCode(&number, &classNumber, &code, &name);
  EXPECT_EQ(number, 15);
  EXPECT_EQ(classNumber, 4);
  EXPECT_EQ(code, "FZN");
  EXPECT_EQ(name, "FZN Formula Zenith");

  EXPECT_EQ(ReadSimValue({SIM_CLASS_TABLE, CLASS4 + 15}, VALUE_BYTE), 8);      // Gears
  // Narrowed to float before comparing, since the stored 0.19f isn't equal to the double 0.19.
  EXPECT_EQ((float)ReadSimValue({SIM_CLASS_TABLE, CLASS4 + 40}, VALUE_FLOAT), 0.19f);  // Power
  uint8_t first = 0;
  ReadSimByte(CarCodeAddress, &first);
  EXPECT_EQ(first, 'F');

  EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, CLASS4 + 15}, 6.5, VALUE_BYTE), 1);
  // The last two arguments are the decimal sign and the grouping sign, so "0,25" is read as 0.25
  // here.
  EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, CLASS4 + 40}, std::string("0,25"), VALUE_FLOAT, ",", "."), 1);
  EXPECT_EQ(zvr.ByteAt(CLASS4 + 15), 6);  // halves to even
  EXPECT_EQ(zvr.FloatAt(CLASS4 + 40), 0.25f);
  // Offsets 14 and 16 enclose the Gears byte. A write wider than one byte would change the 0
  // behind it or the 3 before it.
  EXPECT_EQ(zvr.ByteAt(CLASS4 + 14), 3);  // its neighbours untouched
  EXPECT_EQ(zvr.ByteAt(CLASS4 + 16), 0);
}

TEST_F(SimBindingTest, AnUnknownOrMissingCarCodeLeavesTheOutputsAlone) {
  FixtureProcess zvr(TUNEBENCH_FIXTURE, "ZZZ");
  Bind(zvr);
  // The outputs start with values the child can't supply, so any assignment made before the code
  // is recognised would show.
  int number = 7, classNumber = 1;
  std::string code = "MRL", name = "previous";
  ReadCurrentCarCode(&number, &classNumber, &code, &name);
  EXPECT_EQ(number, 7);
  EXPECT_EQ(classNumber, 1);
  EXPECT_EQ(code, "MRL");
  EXPECT_EQ(name, "previous");

  zvr.Command("clear");
  // car starts as true, so the probe has to clear it and not merely leave it alone.
  bool running = false, car = true;
  ProbeSimulatorState(&running, &car);
  EXPECT_TRUE(running);
  EXPECT_FALSE(car);

  zvr.Command("select gtr");  // codes are matched exactly
  ReadCurrentCarCode(&number, &classNumber, &code, &name);
  EXPECT_EQ(number, 7);
}

TEST_F(SimBindingTest, WithoutAWindowNothingIsReadOrWritten) {
  bool running = true, car = true;
  ProbeSimulatorState(&running, &car);
  EXPECT_FALSE(running);
  EXPECT_FALSE(car);
  EXPECT_EQ(LastSimStatus(), SIM_NO_WINDOW);
  EXPECT_EQ(ReadSimValue({SIM_CLASS_TABLE, 4}, VALUE_FLOAT), 0);
  uint8_t b = 77;
  ReadSimByte(CarCodeAddress, &b);
  // ReadSimByte leaves its output untouched on failure, whereas ReadSimValue above returns 0. A
  // caller of the latter needs LastSimStatus to tell a failure from a stored zero.
  EXPECT_EQ(b, 77);
  EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, 4}, 1.0, VALUE_FLOAT), 0);
  EXPECT_EQ(SimStatusText(SIM_NO_WINDOW).rfind("ZVR not found! Start ZVR 0.5P", 0), 0u);
}

TEST_F(SimBindingTest, ATargetThatIsNotAZvrBuildIsRefusedBeforeAnyWrite) {
  // The pokes hit bytes 244, 329 and 386, which are class 3 offset 52, class 5 offset 9 and class
  // 6 offset 2. The writes tried below aim at other bytes, so a refusal shows that the whole table
  // is checked and not just the target field.
  struct Case {
    const char* what;
    const char* program;
    const char* command;  // brought to the stand-in before the write
    SimStatus status;
  } cases[] = {
      {"a table of another size", TUNEBENCH_FIXTURE_FOREIGN, "", SIM_NOT_ZVR},
      {"a table not filled yet", TUNEBENCH_FIXTURE, "empty", SIM_TABLE_EMPTY},
      // Refuel rate of class 3, a byte Tunebench never writes.
      {"a table with other values", TUNEBENCH_FIXTURE, "poke 244 0000a040", SIM_TABLE_FOREIGN},
      {"the drive type's high bytes", TUNEBENCH_FIXTURE, "poke 329 01", SIM_TABLE_FOREIGN},
      {"a record without its class tag", TUNEBENCH_FIXTURE, "poke 386 07", SIM_TABLE_FOREIGN},
  };
  for (const Case& c : cases) {
    // SetUp runs once per test and not once per case, so the state of the previous child has to be
    // dropped here.
    ResetSimBinding();
    FixtureProcess zvr(c.program, "GTR");
    Bind(zvr);
    if (*c.command) zvr.Command(c.command);
    std::vector<uint8_t> before = zvr.Table();
    // Two empty tables would compare equal below and prove nothing.
    ASSERT_FALSE(before.empty());

    bool running = false, car = false;
    ProbeSimulatorState(&running, &car);
    // The process is there even though its table is refused; the reason is in the status.
    EXPECT_TRUE(running) << c.what;
    EXPECT_EQ(LastSimStatus(), c.status) << c.what;
    EXPECT_TRUE(SimStatusBlocks(LastSimStatus())) << c.what;

    EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 40}, 0.5, VALUE_FLOAT), 0) << c.what;
    EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 15}, 5.0, VALUE_BYTE), 0) << c.what;
    EXPECT_EQ(LastSimStatus(), c.status) << c.what;
    EXPECT_EQ(zvr.Table(), before) << c.what;
    EXPECT_FALSE(SimStatusText(c.status).empty());
  }

  // Any other program holding the window: no such symbols at all.
  pid_t other = fork();
  if (other == 0) {
    execl("/bin/sleep", "sleep", "30", (char*)nullptr);
    // Reached only if execl fails. _exit leaves without running the exit handlers the child
    // inherited from the test program.
    _exit(127);
  }
  SysSetWindowProcessForTests(other);
  EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 40}, 0.5, VALUE_FLOAT), 0);
  EXPECT_EQ(LastSimStatus(), SIM_NOT_ZVR);
  kill(other, SIGKILL);
  // Collects the killed child so that it doesn't remain as a zombie.
  waitpid(other, nullptr, 0);
}

TEST_F(SimBindingTest, OnlyTheEditableFieldsAreWrittenAndBadValuesRaise) {
  FixtureProcess zvr(TUNEBENCH_FIXTURE, "GTR");
  Bind(zvr);
  std::vector<uint8_t> before = zvr.Table();
  // A write needs an offset and a type that together match an editable field. These four addresses
  // don't, and are refused with 0, while an unusable value for a valid field throws SimValueError.
  EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 32}, 1.0, VALUE_FLOAT), 0);  // an engine constant
  EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 8}, 1.0, VALUE_FLOAT), 0);   // a byte field as a float
  EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, 768 + 4}, 1.0, VALUE_FLOAT), 0);      // past the table
  EXPECT_EQ(WriteSimValue({SIM_CAR_CODE, 0}, 65.0, VALUE_BYTE), 0);
  EXPECT_THROW(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 15}, std::string("eight"), VALUE_BYTE, ".", ","), SimValueError);
  // "12,5" in English is no number: refused, never twelve or one hundred and twenty-five.
  EXPECT_THROW(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 20}, std::string("12,5"), VALUE_FLOAT, ".", ","), SimValueError);
  // 255.5 rounds to the even 256, one more than a byte holds. The limit therefore applies to the
  // rounded value.
  EXPECT_THROW(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 15}, 255.5, VALUE_BYTE), SimValueError);
  // Finite as a double but far beyond the largest float, about 3.4e38.
  EXPECT_THROW(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 40}, 1e300, VALUE_FLOAT), SimValueError);
  EXPECT_EQ(zvr.Table(), before);
}

TEST_F(SimBindingTest, ALackOfRightsIsNamedAndNothingIsRead) {
  FixtureProcess zvr(TUNEBENCH_FIXTURE, "GTR");
  Bind(zvr);
  SysInjectProcessError(EPERM);
  bool running = false, car = true;
  ProbeSimulatorState(&running, &car);
  // Finding the window needs no access to the process's memory, so the simulator counts as running
  // while its car stays unknown.
  EXPECT_TRUE(running);
  EXPECT_FALSE(car);
  EXPECT_EQ(LastSimStatus(), SIM_NO_ACCESS);
  EXPECT_NE(SimStatusText(SIM_NO_ACCESS).find("ptrace"), std::string::npos);
  EXPECT_EQ(ReadSimValue({SIM_CLASS_TABLE, 4}, VALUE_FLOAT), 0);
  EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, 5 * 64 + 40}, 0.5, VALUE_FLOAT), 0);
  SysInjectProcessError(0);
  EXPECT_EQ(zvr.FloatAt(5 * 64 + 40), 0.19f);
}

TEST_F(SimBindingTest, ARestartedSimulatorIsFoundAgain) {
  // Held by pointer so that the first child can be ended before the second starts.
  auto first = std::make_unique<FixtureProcess>(TUNEBENCH_FIXTURE, "GTR");
  Bind(*first);
  int number = 0, classNumber = -1;
  std::string code, name;
  ReadCurrentCarCode(&number, &classNumber, &code, &name);
  EXPECT_EQ(code, "GTR");
  first.reset();

  FixtureProcess second(TUNEBENCH_FIXTURE, "HTC");
  // The binding isn't reset in between, so it must notice the new process by itself and drop what
  // it knew of the old one.
  Bind(second);
  ReadCurrentCarCode(&number, &classNumber, &code, &name);
  EXPECT_EQ(code, "HTC");
  EXPECT_EQ(classNumber, 2);
  // Byte 2 * 64 + 44 = 172. Reading it back from the second child shows that the write reached the
  // new process.
  EXPECT_EQ(WriteSimValue({SIM_CLASS_TABLE, 2 * 64 + 44}, 0.75, VALUE_FLOAT), 1);
  EXPECT_EQ(second.FloatAt(2 * 64 + 44), 0.75f);
}

}  // namespace
