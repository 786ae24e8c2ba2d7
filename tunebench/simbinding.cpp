/*
 * Finds the simulator's process, works out where its two places lie in memory, and moves single
 * values in or out. Each access runs FindTarget, which takes the window's processes, has
 * LearnImage judge their executables and PlaceImage turn symbol addresses into process addresses;
 * Resolve then bounds the requested offset. The outcome goes into Status, which LastSimStatus
 * hands out, while KnownImages carries executable facts from one access to the next. No lock
 * guards these two, so calls must not overlap.
 */
#include "tunebench/simbinding.h"

#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tunebench/boxnumber.h"
#include "tunebench/carclass.h"
#include "tunebench/carlist.h"
#include "tunebench/elfsymbols.h"
#include "tunebench/platform/simprocess.h"

const char SimWindowTitle[] = "Vorax";

namespace {

// The symbols ZVR keeps them under (it is linked with its symbols kept).
const char* const SYMBOL_NAMES[2] = {"SelectedCar", "CarClassTable"};
// Only the code's characters are counted; readers that need a C string add the terminating zero
// themselves.
constexpr uint64_t CAR_CODE_LENGTH = 3;

SimStatus Status = SIM_NO_WINDOW;

// What the executable says, for one process and one executable file.
struct ImageFacts {
  bool valid = false;
  int pid = 0;
  SysFileIdentity identity;
  std::string path;
  bool isZvr = false;
  ElfImage image;
  uint64_t carCodeVaddr = 0, carCodeSize = 0, tableVaddr = 0;
};
// One entry for each process last seen with the title: another program's
// window of the same title is learnt once, not at every poll.
constexpr size_t KNOWN_IMAGES = 8;
// Ordered from oldest to newest learnt. LearnImage hands out pointers into this vector, so such a
// pointer holds only until the next LearnImage or ResetSimBinding.
std::vector<ImageFacts> KnownImages;

// Where the two places lie in the process this time.
struct Target {
  int pid = 0;
  uint64_t carCode = 0, carCodeSize = 0, table = 0;
};

// Separates a refusal by the system from every other failure, such as ESRCH for a process that has
// ended.
SimStatus FromErrno(int error) {
  return error == EPERM || error == EACCES ? SIM_NO_ACCESS : SIM_ACCESS_FAILED;
}

bool WithinWritableSegment(const ElfImage& image, const ElfSymbol& s) {
  const ElfLoadSegment* segment = FindLoadSegment(image, s.value, s.size);
  return segment && segment->writable;
}

// Learns, or takes from the last time, what the executable of pid says.
SimStatus LearnImage(int pid, const ImageFacts** learnt) {
  int fd = -1, error = 0;
  SysFileIdentity identity;
  std::string path;
  // On this failure *learnt is not set, so the caller may follow it only after SIM_OK or
  // SIM_NOT_ZVR. Past this point the descriptor belongs to this function, and both ways out close
  // it.
  if (!SysOpenProcessExecutable(pid, &fd, &identity, &path, &error)) return FromErrno(error);
  // All three must agree: a process id can be reused, and the same process can replace its
  // executable through exec. A remembered refusal is returned as well, so a foreign program is not
  // parsed again.
  for (const ImageFacts& known : KnownImages)
    if (known.pid == pid && known.identity == identity && known.path == path) {
      close(fd);
      *learnt = &known;
      return known.isZvr ? SIM_OK : SIM_NOT_ZVR;
    }
  ImageFacts facts;
  facts.pid = pid;
  facts.identity = identity;
  facts.path = path;
  ElfSymbol symbols[2];
  std::string why;
  bool read = ReadElfImage(fd, SYMBOL_NAMES, 2, &facts.image, symbols, &why) != 0;
  close(fd);
  const ElfSymbol& car = symbols[0];
  const ElfSymbol& table = symbols[1];
  // The car code may be 3 to 256 bytes long, but the table must have exactly the expected size,
  // since field offsets are computed for that layout. Both must be data objects inside a writable
  // segment. The addresses copied below have meaning only when this is true.
  facts.isZvr = read && car.found && car.object && car.writableData && car.size >= CAR_CODE_LENGTH &&
                car.size <= 256 && WithinWritableSegment(facts.image, car) && table.found && table.object &&
                table.writableData && table.size == (uint64_t)CLASS_TABLE_SIZE &&
                WithinWritableSegment(facts.image, table);
  facts.carCodeVaddr = car.value;
  facts.carCodeSize = car.size;
  facts.tableVaddr = table.value;
  facts.valid = true;
  // Drops what an earlier program under this process id left behind, so there is at most one entry
  // for each id. Only then is the oldest entry removed if the list is still full.
  std::erase_if(KnownImages, [pid](const ImageFacts& f) { return f.pid == pid; });
  if (KnownImages.size() >= KNOWN_IMAGES) KnownImages.erase(KnownImages.begin());
  KnownImages.push_back(std::move(facts));
  *learnt = &KnownImages.back();
  return KnownImages.back().isZvr ? SIM_OK : SIM_NOT_ZVR;
}

// Paths are compared first; if they differ as text, the same device and inode still identify the
// file. Inode 0 marks a mapping without a file and cannot match this way.
bool SameFile(const ImageFacts& facts, const SysMapping& m) {
  if (m.path == facts.path) return true;
  return m.inode != 0 && m.inode == facts.identity.inode &&
         makedev(m.deviceMajor, m.deviceMinor) == (dev_t)facts.identity.device;
}

// The range must fit in a single mapping: one that runs across two neighbours is refused even when
// both are writable. The end of a mapping is exclusive.
bool WritableRange(const std::vector<SysMapping>& maps, uint64_t address, uint64_t size) {
  for (const SysMapping& m : maps)
    if (address >= m.start && address + size <= m.end) return m.readable && m.writable;
  return false;
}

// The load bias: where the executable's lowest segment was placed, less its
// address in the file. The kernel maps a segment from the page that holds
// its first byte.
SimStatus PlaceImage(const ImageFacts& facts, Target* target) {
  const int pid = facts.pid;
  std::vector<SysMapping> maps;
  int error = 0;
  if (!SysReadProcessMappings(pid, &maps, &error)) return FromErrno(error);
  // LearnImage accepts an image only if both symbols lie in a load segment, so there is a segment
  // to find here.
  const ElfLoadSegment* lowest = nullptr;
  for (const ElfLoadSegment& s : facts.image.segments)
    if (!lowest || s.vaddr < lowest->vaddr) lowest = &s;
  uint64_t page = (uint64_t)sysconf(_SC_PAGESIZE);
  // Clears the bits below the page size: with 4096-byte pages, offset 0x1234 becomes 0x1000.
  // Offset and address are both rounded down, because the mapping starts at the page and not at
  // the segment's first byte.
  uint64_t fileOffset = lowest->offset & ~(page - 1);
  uint64_t vaddr = lowest->vaddr & ~(page - 1);
  const SysMapping* first = nullptr;
  for (const SysMapping& m : maps)
    if (m.offset == fileOffset && SameFile(facts, m) && (!first || m.start < first->start)) first = &m;
  if (!first) return SIM_TABLE_FOREIGN;
  // For example, a lowest segment at address 0 that is mapped at 0x555555554000 gives that bias,
  // and a table at 0x4060 in the file is then at 0x555555558060.
  uint64_t bias = first->start - vaddr;
  // An executable with fixed addresses must sit exactly where its file says, so any other bias
  // means that the wrong mapping was matched.
  if (!facts.image.positionIndependent && bias != 0) return SIM_TABLE_FOREIGN;
  target->pid = pid;
  target->carCode = bias + facts.carCodeVaddr;
  target->carCodeSize = facts.carCodeSize;
  target->table = bias + facts.tableVaddr;
  if (!WritableRange(maps, target->table, CLASS_TABLE_SIZE) ||
      !WritableRange(maps, target->carCode, CAR_CODE_LENGTH))
    return SIM_TABLE_FOREIGN;
  return SIM_OK;
}

// One round: the windows, their processes, the executables, the memory map.
// Every window with the title is tried, so another program's window of that
// title hides no running ZVR. Where none is a ZVR that can be edited, the
// status is that of the first ZVR found, else that of the first window.
SimStatus FindTarget(Target* target) {
  std::vector<int> pids;
  switch (SysFindWindowProcesses(SimWindowTitle, &pids)) {
    case SYSWIN_FOUND: break;
    case SYSWIN_NONE: return SIM_NO_WINDOW;
    case SYSWIN_NO_DISPLAY: return SIM_NO_DISPLAY;
    case SYSWIN_NO_PROCESS: return SIM_NO_PROCESS;
  }
  // SIM_OK stands for "none recorded yet" in both variables. If the first window belongs to
  // another program and the second to a ZVR that cannot be placed, the result is the second one's
  // status and not SIM_NOT_ZVR.
  SimStatus first = SIM_OK, zvr = SIM_OK;
  for (int pid : pids) {
    const ImageFacts* facts = nullptr;
    SimStatus s = LearnImage(pid, &facts);
    if (s == SIM_OK) {
      s = PlaceImage(*facts, target);
      if (s == SIM_OK) return SIM_OK;
      if (zvr == SIM_OK) zvr = s;
    }
    if (first == SIM_OK) first = s;
  }
  return zvr != SIM_OK ? zvr : first;
}

bool WindowFound(SimStatus s) { return s != SIM_NO_WINDOW && s != SIM_NO_DISPLAY; }

// The absolute address of [address, +size), when it lies inside its place.
bool Resolve(const Target& t, SimAddress address, uint64_t size, uint64_t* out) {
  uint64_t base = address.area == SIM_CAR_CODE ? t.carCode : t.table;
  uint64_t room = address.area == SIM_CAR_CODE ? t.carCodeSize : (uint64_t)CLASS_TABLE_SIZE;
  // Subtracting after the offset test avoids the overflow that offset + size could cause. In a
  // table of 768 bytes, 4 bytes at offset 764 just fit, while at 765 only 3 remain and the request
  // is refused.
  if (address.offset > room || size > room - address.offset) return false;
  *out = base + address.offset;
  return true;
}

// An address outside its area is refused before the process is touched; Status changes only when
// the read itself fails.
bool ReadAt(const Target& t, SimAddress address, void* out, uint64_t size) {
  uint64_t where;
  int error = 0;
  if (!Resolve(t, address, size, &where)) return false;
  if (SysReadProcessMemory(t.pid, where, out, size, &error)) return true;
  Status = FromErrno(error);
  return false;
}

// The table is checked by the bytes Tunebench never writes.
SimStatus CheckTable(const Target& t) {
  uint8_t table[CLASS_TABLE_SIZE];
  int error = 0;
  if (!SysReadProcessMemory(t.pid, t.table, table, sizeof table, &error)) return FromErrno(error);
  switch (CheckClassTable(table, sizeof table)) {
    case TABLE_MATCHES: return SIM_OK;
    case TABLE_EMPTY: return SIM_TABLE_EMPTY;
    case TABLE_FOREIGN: break;
  }
  return SIM_TABLE_FOREIGN;
}

}  // namespace

SimStatus LastSimStatus() { return Status; }

std::string SimStatusText(SimStatus status) {
  switch (status) {
    case SIM_OK: return std::string();
    case SIM_NO_DISPLAY: return "No X11 display: ZVR's window cannot be looked for";
    case SIM_NO_WINDOW: {
      std::string text = "ZVR not found! Start ZVR 0.5P";
      // On a Wayland session the window may exist yet be invisible to an X11 search, so the text
      // adds a hint. An empty variable counts as unset.
      const char* wayland = getenv("WAYLAND_DISPLAY");
      if (wayland && *wayland) text += " (only X11 windows can be found: run it with SDL_VIDEODRIVER=x11)";
      return text;
    }
    case SIM_NO_PROCESS: return "ZVR's window names no process on this machine";
    case SIM_NO_ACCESS:
      return "No access to ZVR's memory: the system's ptrace restriction forbids it "
             "(kernel.yama.ptrace_scope)";
    case SIM_NOT_ZVR: return "The program titled Vorax is not a ZVR build Tunebench knows: nothing is written";
    case SIM_TABLE_EMPTY: return "ZVR is still starting: its class table is empty";
    case SIM_TABLE_FOREIGN:
      return "ZVR's class table is not what this Tunebench expects: nothing is written";
    case SIM_ACCESS_FAILED: return "ZVR could not be reached";
  }
  return std::string();
}

bool SimStatusBlocks(SimStatus status) {
  return status != SIM_OK && status != SIM_NO_WINDOW && status != SIM_NO_DISPLAY;
}

void ProbeSimulatorState(bool* running, bool* carPresent) {
  *running = false;
  *carPresent = false;
  Target t;
  Status = FindTarget(&t);
  // A window whose program is refused still counts as running; only a missing window or display
  // does not.
  if (!WindowFound(Status)) return;
  *running = true;
  if (Status != SIM_OK) return;
  uint8_t first = 0;
  if (!ReadAt(t, CarCodeAddress, &first, 1)) return;
  *carPresent = first != 0;
  // Comes last so that carPresent is already set when the table turns out to be empty or foreign,
  // and Status ends with the verdict on the table.
  Status = CheckTable(t);
}

void ReadCurrentCarCode(int* carNumber, int* classNumber, std::string* code, std::string* name) {
  Target t;
  Status = FindTarget(&t);
  if (Status != SIM_OK) return;
  // The three bytes in one read, so a code changing meanwhile is never mixed.
  char bytes[CAR_CODE_LENGTH + 1] = {0};
  if (!ReadAt(t, CarCodeAddress, bytes, CAR_CODE_LENGTH)) return;
  // Should two cars share a code, the one later in the list wins.
  for (int i = EDITOR_CAR_COUNT - 1; i >= 0; --i) {
    const EditorCar& car = EditorCarList[i];
    if (strcmp(bytes, car.code) != 0) continue;
    *carNumber = car.number;
    *classNumber = car.classNumber;
    *code = car.code;
    *name = car.name;
    return;
  }
}

// A result of 0 may also be a stored value, so it does not by itself show a failure.
double ReadSimValue(SimAddress address, int type) {
  Target t;
  Status = FindTarget(&t);
  if (Status != SIM_OK) return 0;
  if (type == VALUE_BYTE) {
    uint8_t b = 0;
    return ReadAt(t, address, &b, 1) ? (double)b : 0.0;
  }
  if (type == VALUE_FLOAT) {
    uint8_t b[4] = {0};
    if (!ReadAt(t, address, b, 4)) return 0;
    // Puts the bytes together with the lowest first, whatever the host's own order: 00 00 80 3f
    // gives 0x3f800000, which is 1.0.
    uint32_t bits = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
    float f;
    memcpy(&f, &bits, 4);
    return f;
  }
  return 0;
}

void ReadSimByte(SimAddress address, uint8_t* byte) {
  Target t;
  Status = FindTarget(&t);
  if (Status != SIM_OK) return;
  uint8_t b;
  if (ReadAt(t, address, &b, 1)) *byte = b;
}

int WriteSimValue(SimAddress address, double value, int type) {
  uint8_t bytes[4];
  size_t size;
  if (type == VALUE_BYTE) {
    // Conversion comes before the search for the process, so an unsuitable value throws even when
    // no ZVR runs, and Status keeps its earlier content.
    if (!ConvertToByte(value, &bytes[0])) throw SimValueError("value does not fit a byte");
    size = 1;
  } else if (type == VALUE_FLOAT) {
    float f;
    if (!ConvertToFloat(value, &f)) throw SimValueError("value does not fit a float");
    uint32_t bits;
    memcpy(&bits, &f, 4);
    for (int i = 0; i < 4; ++i) bytes[i] = (uint8_t)(bits >> (8 * i));
    size = 4;
  } else {
    return 0;
  }
  // Refuses the car code area and every offset and width that is not an editable field. Weight of
  // class 5, at 5 * 64 + 4 = 324 with 4 bytes, passes; the same offset with 1 byte must be judged
  // by its own width.
  if (address.area != SIM_CLASS_TABLE || !IsEditableField(address.offset, size)) return 0;

  Target t;
  Status = FindTarget(&t);
  if (Status != SIM_OK) return 0;
  // Checked afresh for each write, because the process may have been restarted or its table not
  // yet filled since the last access.
  Status = CheckTable(t);
  if (Status != SIM_OK) return 0;
  uint64_t where;
  int error = 0;
  if (!Resolve(t, address, size, &where)) return 0;
  if (!SysWriteProcessMemory(t.pid, where, bytes, size, &error)) {
    Status = FromErrno(error);
    return 0;
  }
  return 1;
}

int WriteSimValue(SimAddress address, const std::string& text, int type, const std::string& decimalSeparator,
                  const std::string& groupSeparator) {
  double value;
  // Separators decide the value: "12,000" is 12000 when the comma groups digits, but 12 when it is
  // the decimal sign.
  if (!ParseBoxNumber(text, decimalSeparator, groupSeparator, &value)) throw SimValueError("not a number: " + text);
  return WriteSimValue(address, value, type);
}

// Returns both pieces of shared state to their starting values, so the next access parses the
// executable again.
void ResetSimBinding() {
  KnownImages.clear();
  Status = SIM_NO_WINDOW;
}
