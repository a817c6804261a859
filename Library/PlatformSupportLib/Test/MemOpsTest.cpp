// MemCpyS and the MemSetS forms on a 16-byte destination inside a larger
// arena, so that a write outside the destination shows.

#include <Library/PlatformSupport/MemOps.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

#include "Host/Testing/CapturedSerialPort.h"

namespace {

// Runs a table of calls, each row naming the arguments, the status to expect and what the
// destination should hold afterwards. For a row the test refills the arena, saves the source
// bytes, lets Run snapshot the arena and make the call, and compares the whole arena with what
// Expected builds from that snapshot. The source has to be saved before Run because an overlapping
// or adjacent source lies in the memory under test. A separate test checks the text that a failure
// report sends to the serial port.
constexpr size_t kArena = 64;
constexpr size_t kDest = 24;  // the destination's offset in the arena
// Outside the destination an arena byte holds its own index, at most 63, and the separate source
// holds 0xA0 to 0xBF, so 0xEE marks just the destination.
constexpr UINT8 kUntouched = 0xEE;

enum class Op { kCopy, kSet, kZero, kSetChecked };
enum class Src { kNull, kApart, kOneBelow, kOneAbove, kSame, kJustAfter };
// What the destination bytes hold afterwards.
enum class Expect { kUntouched, kCleared, kCopied, kFilled };

struct Case {
  const char* what;
  Op op;
  bool null_destination;
  // The destination really has 16 bytes, so a row with a larger max must be one that is refused
  // before a byte is written.
  UINTN destination_max;
  Src source;
  UINTN count;
  EFI_STATUS status;
  Expect expect;
  size_t span;  // bytes from the destination's start that Expect describes
};

class MemOpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    arena.fill(kUntouched);
    for (size_t i = 0; i < kArena; ++i) {
      if (i < kDest || i >= kDest + 16) arena[i] = static_cast<UINT8>(i);
    }
    for (size_t i = 0; i < apart.size(); ++i) apart[i] = static_cast<UINT8>(0xA0 + i);
  }

  EFI_STATUS Run(const Case& c) {
    VOID* destination = c.null_destination ? nullptr : arena.data() + kDest;
    const VOID* source = nullptr;
    switch (c.source) {
      case Src::kNull: break;
      case Src::kApart: source = apart.data(); break;
      case Src::kOneBelow: source = arena.data() + kDest - 1; break;
      case Src::kOneAbove: source = arena.data() + kDest + 1; break;
      case Src::kSame: source = arena.data() + kDest; break;
      // Follows the count, not the destination's size: with count 4 the source starts at arena
      // offset 28, still inside the 16 bytes but clear of the 4 to be written.
      case Src::kJustAfter: source = arena.data() + kDest + c.count; break;
    }
    before = arena;
    switch (c.op) {
      case Op::kCopy: return MemCpyS(destination, c.destination_max, source, c.count);
      case Op::kSet: return MemSetS(destination, c.destination_max, UINT8{0x5C}, c.count);
      case Op::kZero: return MemSetS(destination, c.destination_max, c.count);
      case Op::kSetChecked:
        return MemSetSSizeChecked(destination, c.destination_max, UINT8{0x5C}, c.count);
    }
    return EFI_ABORTED;
  }

  // The arena as it should be after the case: only the span of the
  // destination changed, as Expect says.
  std::array<UINT8, kArena> Expected(const Case& c, const UINT8* source) const {
    std::array<UINT8, kArena> expected = before;
    for (size_t i = 0; i < c.span; ++i) {
      UINT8& byte = expected[kDest + i];
      switch (c.expect) {
        case Expect::kUntouched: break;
        case Expect::kCleared: byte = 0; break;
        case Expect::kCopied: byte = source[i]; break;
        // A zero fill shares kFilled with the value fills; kCleared is kept for a refused copy
        // that wipes the destination.
        case Expect::kFilled: byte = c.op == Op::kZero ? 0 : 0x5C; break;
      }
    }
    return expected;
  }

  std::array<UINT8, kArena> arena;
  std::array<UINT8, kArena> before;
  std::array<UINT8, 32> apart;
};

// For a copy, a max of 0 or 0x80000000 is refused first, even with a NULL source, and changes
// nothing. After that, a refused copy with a destination clears max bytes, not count: count 13
// with max 12 wipes 12. Overlap is judged on count bytes, so a source one below is fine for 1 byte
// and refused for 2. A fill beyond max writes max bytes and reports EFI_BUFFER_TOO_SMALL; max 0
// gives the unchecked fill that same status, but the checked form EFI_BAD_BUFFER_SIZE.
TEST_F(MemOpsTest, ChecksAndResults) {
  const Case cases[] = {
      // MemCpyS
      {"copy", Op::kCopy, false, 16, Src::kApart, 16, EFI_SUCCESS, Expect::kCopied, 16},
      {"copy of part", Op::kCopy, false, 16, Src::kApart, 5, EFI_SUCCESS, Expect::kCopied, 5},
      {"count 0", Op::kCopy, false, 16, Src::kApart, 0, EFI_SUCCESS, Expect::kUntouched, 16},
      {"max 0", Op::kCopy, false, 0, Src::kApart, 0, EFI_BAD_BUFFER_SIZE, Expect::kUntouched, 16},
      {"max 0x80000000", Op::kCopy, false, 0x80000000, Src::kApart, 4, EFI_BAD_BUFFER_SIZE,
       Expect::kUntouched, 16},
      {"max 0x80000000, NULL source", Op::kCopy, false, 0x80000000, Src::kNull, 4,
       EFI_BAD_BUFFER_SIZE, Expect::kUntouched, 16},
      {"NULL source clears all of max", Op::kCopy, false, 16, Src::kNull, 2,
       EFI_INVALID_PARAMETER, Expect::kCleared, 16},
      {"NULL destination", Op::kCopy, true, 16, Src::kApart, 2, EFI_INVALID_PARAMETER,
       Expect::kUntouched, 16},
      {"count above max", Op::kCopy, false, 12, Src::kApart, 13, EFI_BUFFER_TOO_SMALL,
       Expect::kCleared, 12},
      {"source is destination", Op::kCopy, false, 16, Src::kSame, 16, EFI_SUCCESS,
       Expect::kUntouched, 16},
      {"source one below, count 2", Op::kCopy, false, 16, Src::kOneBelow, 2, EFI_ACCESS_DENIED,
       Expect::kCleared, 16},
      {"source one below, count 1", Op::kCopy, false, 16, Src::kOneBelow, 1, EFI_SUCCESS,
       Expect::kCopied, 1},
      {"source one above, count 2", Op::kCopy, false, 16, Src::kOneAbove, 2, EFI_ACCESS_DENIED,
       Expect::kCleared, 16},
      {"source right after the range", Op::kCopy, false, 16, Src::kJustAfter, 4, EFI_SUCCESS,
       Expect::kCopied, 4},
      // MemSetS, four arguments and zero fill
      {"fill", Op::kSet, false, 16, Src::kNull, 16, EFI_SUCCESS, Expect::kFilled, 16},
      {"fill of part", Op::kSet, false, 16, Src::kNull, 3, EFI_SUCCESS, Expect::kFilled, 3},
      {"fill beyond max", Op::kSet, false, 10, Src::kNull, 16, EFI_BUFFER_TOO_SMALL,
       Expect::kFilled, 10},
      {"fill, max 0", Op::kSet, false, 0, Src::kNull, 4, EFI_BUFFER_TOO_SMALL,
       Expect::kUntouched, 16},
      {"fill, NULL", Op::kSet, true, 16, Src::kNull, 4, EFI_INVALID_PARAMETER,
       Expect::kUntouched, 16},
      {"zero fill", Op::kZero, false, 16, Src::kNull, 7, EFI_SUCCESS, Expect::kFilled, 7},
      {"zero fill beyond max", Op::kZero, false, 9, Src::kNull, 12, EFI_BUFFER_TOO_SMALL,
       Expect::kFilled, 9},
      {"zero fill, NULL", Op::kZero, true, 16, Src::kNull, 4, EFI_INVALID_PARAMETER,
       Expect::kUntouched, 16},
      // The size-checked MemSetS
      {"checked fill", Op::kSetChecked, false, 16, Src::kNull, 16, EFI_SUCCESS, Expect::kFilled,
       16},
      {"checked, max 0", Op::kSetChecked, false, 0, Src::kNull, 4, EFI_BAD_BUFFER_SIZE,
       Expect::kUntouched, 16},
      {"checked, max 0x80000000", Op::kSetChecked, false, 0x80000000, Src::kNull, 4,
       EFI_BAD_BUFFER_SIZE, Expect::kUntouched, 16},
      {"checked beyond max", Op::kSetChecked, false, 10, Src::kNull, 16, EFI_BUFFER_TOO_SMALL,
       Expect::kFilled, 10},
      {"checked, NULL", Op::kSetChecked, true, 16, Src::kNull, 4, EFI_INVALID_PARAMETER,
       Expect::kUntouched, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The framework calls SetUp once for the test, so each row needs its own call to start from
    // fresh bytes.
    SetUp();
    // The source bytes as they were before the call, for the copied cases.
    std::array<UINT8, 32> source{};
    if (c.source == Src::kApart) std::copy_n(apart.begin(), 32, source.begin());
    // Starts at the byte below the destination, so 17 bytes take in that one and the 16 of the
    // destination.
    if (c.source == Src::kOneBelow) std::copy_n(arena.begin() + kDest - 1, 17, source.begin());
    // Stays inside the arena while count is at most 24, since 24 + count + 16 must not pass 64.
    if (c.source == Src::kJustAfter) std::copy_n(arena.begin() + kDest + c.count, 16, source.begin());
    EXPECT_EQ(Run(c), c.status);
    EXPECT_EQ(arena, Expected(c, source.data()));
  }
}

TEST(MemOpFailureTest, CallersReportWithTheirNameLineAndStatus) {
  host::testing::ClearCapturedSerialOutput();
  EFI_STATUS Status = EFI_BUFFER_TOO_SMALL;
  // The macro has to stay on the next line for the number to match. TestBody is the function the
  // framework puts a test's code in, and EFI_BUFFER_TOO_SMALL is 5 with the top bit of a 64-bit
  // status set.
  UINTN Line = __LINE__ + 1;
  REPORT_MEM_OP_FAILURE(Status);
  EXPECT_EQ(host::testing::CapturedSerialOutput(),
            "(TestBody) MemOp Failed, Code Line: " + std::to_string(Line) +
                ", ReturnStatus = 0x8000000000000005\r\n");
}

}  // namespace
