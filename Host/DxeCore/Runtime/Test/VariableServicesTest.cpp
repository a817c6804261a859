// The variable services as firmware uses them: GetVariable's size query,
// SetVariable's attribute rules, deletion, APPEND_WRITE, persistence across
// boots, injected failures, the size limit, GetNextVariableName walks and
// what is left visible after ExitBootServices.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "Host/DxeCore/Runtime/Test/RuntimeFixture.h"

namespace host::dxe::testing {
namespace {

using ::testing::ElementsAre;

using VariableServicesTest = RuntimeTest;

// GetVariable of a 6-byte variable with each kind of buffer.
struct SizeQueryCase {
  // Also used as the suffix of the test's name, so it may hold only letters, digits and
  // underscores.
  const char* what;
  // The DataSize the call claims. The real buffer has 16 bytes in every case, so a wrong write
  // lands in memory the test can inspect.
  UINTN data_size;
  bool null_data;
  EFI_STATUS status;
  // What DataSize must hold afterwards; the variable's own size, 6, in every case, whether the
  // buffer was too small, exact or larger.
  UINTN size_after;
};

// Test names and failure messages show the case by its name.
void PrintTo(const SizeQueryCase& c, std::ostream* os) { *os << c.what; }

class GetVariableSizeTest : public RuntimeTest,
                            public ::testing::WithParamInterface<SizeQueryCase> {};

TEST_P(GetVariableSizeTest, ReportsTheSizeAndFillsOnlyABufferThatFits) {
  const SizeQueryCase& c = GetParam();
  ASSERT_EQ(Set(u"Size", kVendorA, kNvBs, Bytes("abcdef")), EFI_SUCCESS);

  // The filler does not occur in the variable's data, so any byte that changes was written by the
  // service.
  std::vector<uint8_t> buffer(16, 0xEE);
  UINTN size = c.data_size;
  UINT32 attributes = 0;
  EFI_GUID guid = kVendorA;
  EXPECT_EQ(rt->GetVariable(u"Size", &guid, &attributes, &size,
                            c.null_data ? nullptr : buffer.data()),
            c.status);
  EXPECT_EQ(size, c.size_after);
  if (c.status == EFI_SUCCESS) {
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 6), "abcdef");
    // For the 16-byte case this shows that only 6 bytes are copied although there is room for
    // more.
    EXPECT_EQ(buffer[6], 0xEE) << "wrote past the variable's own size";
  } else {
    EXPECT_EQ(buffer[0], 0xEE) << "filled a buffer that was refused";
  }
  // The attributes are delivered along with EFI_BUFFER_TOO_SMALL too, so a caller can learn size
  // and attributes from one query. For an invalid call nothing is expected of them.
  if (c.status != EFI_INVALID_PARAMETER) {
    EXPECT_EQ(attributes, kNvBs);
  }
}

// The first and last cases fix the order of the checks: a null buffer with size 0 is an ordinary
// size query and gives EFI_BUFFER_TOO_SMALL, while a null buffer with a sufficient size of 6 is a
// caller error.
INSTANTIATE_TEST_SUITE_P(
    Buffers, GetVariableSizeTest,
    ::testing::Values(SizeQueryCase{"ZeroAndNull", 0, true, EFI_BUFFER_TOO_SMALL, 6},
                      SizeQueryCase{"TooSmall", 5, false, EFI_BUFFER_TOO_SMALL, 6},
                      SizeQueryCase{"Exact", 6, false, EFI_SUCCESS, 6},
                      SizeQueryCase{"Larger", 16, false, EFI_SUCCESS, 6},
                      SizeQueryCase{"LargeEnoughButNull", 6, true, EFI_INVALID_PARAMETER, 6}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(VariableServicesTest, GetVariableRefusesMissingArgumentsAndUnknownNames) {
  ASSERT_EQ(Set(u"Here", kVendorA, kBs, Bytes("x")), EFI_SUCCESS);
  EFI_GUID guid = kVendorA;
  UINT8 data[4];
  UINTN size = sizeof(data);
  EXPECT_EQ(rt->GetVariable(nullptr, &guid, nullptr, &size, data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->GetVariable(u"Here", nullptr, nullptr, &size, data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->GetVariable(u"Here", &guid, nullptr, nullptr, data), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->GetVariable(u"Elsewhere", &guid, nullptr, &size, data), EFI_NOT_FOUND);
  EFI_GUID other = kVendorB;
  EXPECT_EQ(rt->GetVariable(u"Here", &other, nullptr, &size, data), EFI_NOT_FOUND)
      << "the vendor GUID is part of the name";
  // The same kind of call with every argument right, to show that the refusals above came from the
  // one argument each of them changed.
  EXPECT_EQ(rt->GetVariable(u"Here", &guid, nullptr, &size, data), EFI_SUCCESS);
}

TEST_F(VariableServicesTest, AttributesAreKeptAsWritten) {
  const UINT32 cases[] = {
      kBs,
      kBsRt,
      kNvBs,
      kNvBsRt,
      kNvBsRt | EFI_VARIABLE_TIME_BASED_AUTHENTICATED_WRITE_ACCESS,
      kNvBsRt | EFI_VARIABLE_AUTHENTICATED_WRITE_ACCESS,
      kNvBsRt | EFI_VARIABLE_ENHANCED_AUTHENTICATED_ACCESS,
  };
  // The same name is used in each round, so the variable has to be deleted at the end; rewriting
  // it with the next attributes would be refused as an attribute change.
  for (UINT32 attributes : cases) {
    SCOPED_TRACE(AttributeLetters(attributes));
    ASSERT_EQ(Set(u"Attr", kVendorA, attributes, Bytes("data")), EFI_SUCCESS);
    UINT32 read = 0;
    // For the authenticated kinds as well, the model hands back the bytes exactly as they were
    // passed in.
    EXPECT_EQ(Get(u"Attr", kVendorA, &read), Bytes("data"));
    EXPECT_EQ(read, attributes);
    // Zero attributes delete whatever attributes the variable was stored with, so this works for
    // every case in the list.
    ASSERT_EQ(Set(u"Attr", kVendorA, 0, {}), EFI_SUCCESS);
  }
}

// SetVariable calls refused before anything is stored.
struct RefusedWrite {
  const char* what;
  // Null and empty are separate cases: both are refused, but they are different pointers to the
  // service.
  const CHAR16* name;
  bool null_guid;
  UINT32 attributes;
  // The DataSize passed in. The data array in the test has 4 bytes, so a case must not claim more.
  UINTN size;
  bool null_data;
};

// Test names and failure messages show the case by its name.
void PrintTo(const RefusedWrite& c, std::ostream* os) { *os << c.what; }

class SetVariableRefusedTest : public RuntimeTest,
                               public ::testing::WithParamInterface<RefusedWrite> {};

// Goes straight to the table instead of through Set, which cannot pass a null GUID, or a size that
// disagrees with its data pointer.
TEST_P(SetVariableRefusedTest, IsAnInvalidParameter) {
  const RefusedWrite& c = GetParam();
  EFI_GUID guid = kVendorA;
  UINT8 data[4] = {1, 2, 3, 4};
  EXPECT_EQ(rt->SetVariable(c.name, c.null_guid ? nullptr : &guid, c.attributes, c.size,
                            c.null_data ? nullptr : data),
            EFI_INVALID_PARAMETER);
  // The store starts empty in each test, so a size of 0 proves that the refused call left nothing
  // behind.
  EXPECT_EQ(store.size(), 0u);
}

// Each case has one thing wrong. AppendWithoutAccess differs from a plain write without access
// attributes: that one counts as a delete, but with EFI_VARIABLE_APPEND_WRITE added it is an
// invalid call.
INSTANTIATE_TEST_SUITE_P(
    Arguments, SetVariableRefusedTest,
    ::testing::Values(
        RefusedWrite{"NullName", nullptr, false, kBs, 4, false},
        RefusedWrite{"EmptyNameWithData", u"", false, kBs, 4, false},
        RefusedWrite{"NullGuid", u"V", true, kBs, 4, false},
        RefusedWrite{"SizeWithoutData", u"V", false, kBs, 4, true},
        RefusedWrite{"RuntimeWithoutBootService", u"V", false,
                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_RUNTIME_ACCESS, 4, false},
        RefusedWrite{"HardwareErrorRecord", u"V", false,
                     kNvBsRt | EFI_VARIABLE_HARDWARE_ERROR_RECORD, 4, false},
        RefusedWrite{"UnknownAttributeBit", u"V", false, kBs | 0x100, 4, false},
        RefusedWrite{"AppendWithoutAccess", u"V", false,
                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_APPEND_WRITE, 4, false}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(VariableServicesTest, ZeroSizeOrZeroAttributesDelete) {
  ASSERT_EQ(Set(u"BySize", kVendorA, kNvBs, Bytes("1")), EFI_SUCCESS);
  ASSERT_EQ(Set(u"ByAttributes", kVendorA, kNvBs, Bytes("2")), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Stays", kVendorA, kNvBs, Bytes("3")), EFI_SUCCESS);

  EXPECT_EQ(Set(u"BySize", kVendorA, kNvBs, {}), EFI_SUCCESS);
  // Data passed with zero attributes is ignored; the call is a delete all the same.
  EXPECT_EQ(Set(u"ByAttributes", kVendorA, 0, Bytes("ignored")), EFI_SUCCESS);
  EXPECT_EQ(store.size(), 1u);
  EXPECT_EQ(Get(u"Stays", kVendorA), Bytes("3"));
  // Only Stays is left, 5 name characters and 1 data byte, so both deletes must have given their
  // space back.
  EXPECT_EQ(store.used_bytes(), VariableStore::Footprint(5, 1));

  // Deleting again reports EFI_NOT_FOUND, so a delete is not silently repeatable.
  EXPECT_EQ(Set(u"BySize", kVendorA, kNvBs, {}), EFI_NOT_FOUND);
  EXPECT_EQ(Set(u"ByAttributes", kVendorA, 0, {}), EFI_NOT_FOUND);
  // Without access attributes a write is a delete too.
  EXPECT_EQ(Set(u"NeverThere", kVendorB, EFI_VARIABLE_NON_VOLATILE, Bytes("x")), EFI_NOT_FOUND);
  EXPECT_EQ(store.size(), 1u);
}

TEST_F(VariableServicesTest, RewritingWithOtherAttributesChangesNothing) {
  ASSERT_EQ(Set(u"Fixed", kVendorA, kNvBsRt, Bytes("old")), EFI_SUCCESS);
  // Each attempt drops one attribute from the stored set: first runtime access, then non-volatile.
  // Both are refused, since attributes are fixed when the variable is created.
  EXPECT_EQ(Set(u"Fixed", kVendorA, kNvBs, Bytes("new")), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"Fixed", kVendorA, kBsRt, Bytes("new")), EFI_INVALID_PARAMETER);
  // A zero-size delete still has its attributes compared with the stored ones. Only zero
  // attributes delete without naming them.
  EXPECT_EQ(Set(u"Fixed", kVendorA, kNvBs, {}), EFI_INVALID_PARAMETER)
      << "a delete that names other attributes";
  UINT32 attributes = 0;
  EXPECT_EQ(Get(u"Fixed", kVendorA, &attributes), Bytes("old"));
  EXPECT_EQ(attributes, kNvBsRt);

  // With the original attributes the data is replaced as a whole, even by a longer value.
  EXPECT_EQ(Set(u"Fixed", kVendorA, kNvBsRt, Bytes("replaced")), EFI_SUCCESS);
  EXPECT_EQ(Get(u"Fixed", kVendorA), Bytes("replaced"));
}

TEST_F(VariableServicesTest, AppendWriteAddsToTheEndAndIsNotStored) {
  constexpr UINT32 kAppend = kNvBs | EFI_VARIABLE_APPEND_WRITE;
  EXPECT_EQ(Set(u"List", kVendorA, kAppend, Bytes("ab")), EFI_SUCCESS) << "creates";
  EXPECT_EQ(Set(u"List", kVendorA, kAppend, Bytes("cd")), EFI_SUCCESS);
  // With the append bit, size 0 means there is nothing to add. Without that bit the same call
  // would delete the variable.
  EXPECT_EQ(Set(u"List", kVendorA, kAppend, {}), EFI_SUCCESS) << "appending nothing";
  UINT32 attributes = 0;
  EXPECT_EQ(Get(u"List", kVendorA, &attributes), Bytes("abcd"));
  // The append bit describes the call, not the variable, so it is dropped before the attributes
  // are stored.
  EXPECT_EQ(attributes, kNvBs);
  // The remaining attributes, kBs, are compared with the stored kNvBs after the append bit is set
  // aside, so an append cannot change them either.
  EXPECT_EQ(Set(u"List", kVendorA, kBs | EFI_VARIABLE_APPEND_WRITE, Bytes("ef")),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(Get(u"List", kVendorA), Bytes("abcd"));
  // Accounted like a variable written in one go: 4 name characters and the 4 bytes of abcd, with
  // no extra cost for the separate appends.
  EXPECT_EQ(store.used_bytes(), VariableStore::Footprint(4, 4));
}

TEST_F(VariableServicesTest, NonVolatileVariablesSurviveTheNextBoot) {
  ASSERT_EQ(Set(u"Kept", kVendorA, kNvBsRt, Bytes("nv")), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Lost", kVendorA, kBsRt, Bytes("volatile")), EFI_SUCCESS);

  // Ends the old boot as far as the store is concerned. The store object itself lives on, and this
  // step is what removes the volatile variables.
  store.BeginBoot();
  // Declared before the services that refer to it, so it is destroyed after them.
  TestCoreContext next_core;
  RuntimeServices next_boot(next_core, store, rtc);
  EFI_RUNTIME_SERVICES* next_rt = next_boot.table();
  EFI_GUID guid = kVendorA;
  UINT8 data[8];
  UINTN size = sizeof(data);
  EXPECT_EQ(next_rt->GetVariable(u"Kept", &guid, nullptr, &size, data), EFI_SUCCESS);
  EXPECT_EQ(std::string(data, data + size), "nv");
  // GetVariable left the size of Kept, 2, in here, so the full buffer size has to be restored
  // before the next call.
  size = sizeof(data);
  EXPECT_EQ(next_rt->GetVariable(u"Lost", &guid, nullptr, &size, data), EFI_NOT_FOUND);
  // Only Kept, 4 name characters and 2 data bytes, still takes up space; the volatile variable no
  // longer counts.
  EXPECT_EQ(store.used_bytes(), VariableStore::Footprint(4, 2));
}

TEST_F(VariableServicesTest, InjectedFailuresRunOutAfterTheirCount) {
  ASSERT_EQ(Set(u"Flaky", kVendorA, kNvBs, Bytes("good")), EFI_SUCCESS);
  // Reads and writes have separate counts. The calls below alternate read, write, read, so a
  // failed write that used up a read failure would make the second read succeed too early.
  store.FailNext(u"Flaky", kVendorA, VariableStore::Access::kRead, EFI_DEVICE_ERROR, 2);
  store.FailNext(u"Flaky", kVendorA, VariableStore::Access::kWrite, EFI_WRITE_PROTECTED, 1);

  EFI_STATUS status = EFI_SUCCESS;
  Get(u"Flaky", kVendorA, nullptr, &status);
  EXPECT_EQ(status, EFI_DEVICE_ERROR);
  EXPECT_EQ(Set(u"Flaky", kVendorA, kNvBs, Bytes("bad")), EFI_WRITE_PROTECTED);
  Get(u"Flaky", kVendorA, nullptr, &status);
  EXPECT_EQ(status, EFI_DEVICE_ERROR);
  // The third read is past the count of 2 and sees the old data, which shows that the failed write
  // stored nothing.
  EXPECT_EQ(Get(u"Flaky", kVendorA, nullptr, &status), Bytes("good"))
      << "the failed write changed the store";
  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(Set(u"Flaky", kVendorA, kNvBs, Bytes("better")), EFI_SUCCESS);
}

TEST_F(VariableServicesTest, AnEveryTimeFailureAlsoHitsDeletesAndAbsentVariables) {
  ASSERT_EQ(Set(u"Stuck", kVendorA, kNvBs, Bytes("1")), EFI_SUCCESS);
  store.FailNext(u"Stuck", kVendorA, VariableStore::Access::kWrite, EFI_DEVICE_ERROR,
                 VariableStore::kEveryTime);
  // Ghost is never created. The failure is tied to name and GUID, so it is reported in place of
  // EFI_NOT_FOUND.
  store.FailNext(u"Ghost", kVendorA, VariableStore::Access::kRead, EFI_NOT_READY,
                 VariableStore::kEveryTime);
  // Three rounds stand in for every time: a failure with a finite count would have to survive all
  // of them to pass.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Set(u"Stuck", kVendorA, 0, {}), EFI_DEVICE_ERROR);
    EFI_STATUS status = EFI_SUCCESS;
    Get(u"Ghost", kVendorA, nullptr, &status);
    EXPECT_EQ(status, EFI_NOT_READY);
  }
  EXPECT_EQ(Get(u"Stuck", kVendorA), Bytes("1"));
  // Stuck under the other GUID has no failure armed, so the call gets through to the normal answer
  // for an absent variable.
  EXPECT_EQ(Set(u"Stuck", kVendorB, 0, {}), EFI_NOT_FOUND) << "another GUID is another variable";
  store.ClearFailures();
  // The same delete that failed in the loop now works, so the failure and not the variable was the
  // obstacle.
  EXPECT_EQ(Set(u"Stuck", kVendorA, 0, {}), EFI_SUCCESS);
}

TEST_F(VariableServicesTest, TheSizeLimitCountsNamesAndData) {
  // Leaves room for exactly two variables with one-character names, one of 10 data bytes and one
  // of 6. A fills the first share, so B fails with 7 bytes and fits with 6.
  store.set_size_limit(VariableStore::Footprint(1, 10) + VariableStore::Footprint(1, 6));
  ASSERT_EQ(Set(u"A", kVendorA, kNvBs, std::vector<uint8_t>(10, 1)), EFI_SUCCESS);
  EXPECT_EQ(Set(u"B", kVendorA, kNvBs, std::vector<uint8_t>(7, 2)), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Set(u"B", kVendorA, kNvBs, std::vector<uint8_t>(6, 2)), EFI_SUCCESS) << "exact fit";
  // The store is now full, so appending even one byte is over the limit.
  EXPECT_EQ(Set(u"B", kVendorA, kNvBs | EFI_VARIABLE_APPEND_WRITE, Bytes("x")),
            EFI_OUT_OF_RESOURCES);
  // With no space left this works only if the old A is taken off the total before the new one is
  // added.
  EXPECT_EQ(Set(u"A", kVendorA, kNvBs, std::vector<uint8_t>(10, 3)), EFI_SUCCESS)
      << "a rewrite reuses the variable's own space";
  // The refused append must not have added its byte.
  EXPECT_EQ(Get(u"B", kVendorA), std::vector<uint8_t>(6, 2));

  UINT64 maximum = 0;
  UINT64 remaining = 0;
  UINT64 largest = 0;
  EXPECT_EQ(rt->QueryVariableInfo(kNvBs, &maximum, &remaining, &largest), EFI_SUCCESS);
  EXPECT_EQ(maximum, store.size_limit());
  EXPECT_EQ(remaining, 0u);
  ASSERT_EQ(Set(u"B", kVendorA, 0, {}), EFI_SUCCESS);
  // Asks with kBs where the first query used kNvBs: both see the same limit, and the space freed
  // by deleting B is reported as available.
  EXPECT_EQ(rt->QueryVariableInfo(kBs, &maximum, &remaining, &largest), EFI_SUCCESS);
  EXPECT_EQ(remaining, VariableStore::Footprint(1, 6));
}

TEST_F(VariableServicesTest, QueryVariableInfoRefusesBadAttributes) {
  UINT64 a = 0;
  UINT64 b = 0;
  UINT64 c = 0;
  EXPECT_EQ(rt->QueryVariableInfo(0, &a, &b, &c), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->QueryVariableInfo(EFI_VARIABLE_RUNTIME_ACCESS, &a, &b, &c),
            EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->QueryVariableInfo(kNvBs, nullptr, &b, &c), EFI_INVALID_PARAMETER);
  // A hardware error record gives EFI_UNSUPPORTED here, although SetVariable answers the same
  // attribute with EFI_INVALID_PARAMETER.
  EXPECT_EQ(rt->QueryVariableInfo(kNvBsRt | EFI_VARIABLE_HARDWARE_ERROR_RECORD, &a, &b, &c),
            EFI_UNSUPPORTED);
}

// Walks the store with GetNextVariableName from a 2-byte buffer that grows
// only when the service asks for more.
// Each variable as "name GUID".
std::string Entry(std::u16string_view name, const EFI_GUID& guid) {
  // Copies each 16-bit unit into a char, which keeps the text intact only for ASCII names such as
  // those in these tests.
  return std::string(name.begin(), name.end()) + " " + GuidText(guid);
}

// Returns the variables in the order the service gives them, and adds to too_small, when given,
// the number of times the buffer had to grow. The caller sets the starting value of that count.
std::vector<std::string> Walk(EFI_RUNTIME_SERVICES* rt, int* too_small = nullptr) {
  std::vector<std::string> seen;
  // One zero unit is an empty name, which asks the service for the first variable. The buffer and
  // guid then carry the position from one call to the next.
  std::vector<CHAR16> buffer(1, 0);
  EFI_GUID guid{};
  // The bound turns an endless walk into a test failure. Calls that only make the buffer grow
  // count as steps too.
  for (int steps = 0; steps < 100; ++steps) {
    UINTN size = buffer.size() * sizeof(CHAR16);
    EFI_STATUS status = rt->GetNextVariableName(&size, buffer.data(), &guid);
    if (status == EFI_NOT_FOUND) return seen;
    if (status == EFI_BUFFER_TOO_SMALL) {
      EXPECT_GT(size, buffer.size() * sizeof(CHAR16));
      if (too_small != nullptr) ++*too_small;
      // resize keeps the previous name and guid is untouched, so the retry asks again from the
      // same position and no variable is skipped.
      buffer.resize(size / sizeof(CHAR16));
      continue;
    }
    EXPECT_EQ(status, EFI_SUCCESS);
    // Checked again because EXPECT does not stop the function, and buffer and guid are no position
    // to go on from after an unexpected status.
    if (status != EFI_SUCCESS) return seen;
    // Reads up to the NUL, since the buffer may be longer than the name it now holds.
    std::u16string name(buffer.data());
    // On success the size is that of the name just returned, NUL included, not that of the buffer.
    EXPECT_EQ(size, (name.size() + 1) * sizeof(CHAR16));
    seen.push_back(Entry(name, guid));
  }
  ADD_FAILURE() << "the walk does not end";
  return seen;
}

TEST_F(VariableServicesTest, GetNextVariableNameVisitsEveryVariableOnceInOrder) {
  // Written in an order that differs from the expected one, with the name A under both GUIDs. The
  // walk must go by GUID first and by name within each GUID.
  ASSERT_EQ(Set(u"Timeout", kVendorA, kNvBsRt, Bytes("1")), EFI_SUCCESS);
  ASSERT_EQ(Set(u"BootOrder", kVendorA, kNvBsRt, Bytes("2")), EFI_SUCCESS);
  ASSERT_EQ(Set(u"A", kVendorB, kBs, Bytes("3")), EFI_SUCCESS);
  ASSERT_EQ(Set(u"PlatformLanguageCodes", kVendorB, kBs, Bytes("4")), EFI_SUCCESS);
  ASSERT_EQ(Set(u"A", kVendorA, kBs, Bytes("5")), EFI_SUCCESS);

  int too_small = 0;
  auto seen = Walk(rt, &too_small);
  EXPECT_THAT(seen, ElementsAre(Entry(u"A", kVendorA), Entry(u"BootOrder", kVendorA),
                                Entry(u"Timeout", kVendorA), Entry(u"A", kVendorB),
                                Entry(u"PlatformLanguageCodes", kVendorB)));
  // The buffer starts at 1 unit and grows to 2 for A and to 10 for BootOrder. Timeout needs 8 and
  // the second A needs 2, so both fit; PlatformLanguageCodes needs 22 and forces the third growth.
  EXPECT_EQ(too_small, 3) << "the buffer grows for A, BootOrder and PlatformLanguageCodes";
}

TEST_F(VariableServicesTest, GetNextVariableNameChecksTheNameItIsGiven) {
  ASSERT_EQ(Set(u"Only", kVendorA, kBs, Bytes("1")), EFI_SUCCESS);
  CHAR16 name[16] = u"Only";
  EFI_GUID guid = kVendorA;
  UINTN size = sizeof(name);
  EXPECT_EQ(rt->GetNextVariableName(&size, name, &guid), EFI_NOT_FOUND) << "the last one";

  CHAR16 unknown[16] = u"Other";
  // The size is both input and output, so it is set afresh before each call to keep one call's
  // result out of the next.
  size = sizeof(unknown);
  EXPECT_EQ(rt->GetNextVariableName(&size, unknown, &guid), EFI_INVALID_PARAMETER);
  EFI_GUID other = kVendorB;
  size = sizeof(name);
  // The name is right but the GUID is not, so the pair is no variable in the store and cannot
  // serve as a position.
  EXPECT_EQ(rt->GetNextVariableName(&size, name, &other), EFI_INVALID_PARAMETER);

  size = 4 * sizeof(CHAR16);  // "Only" without room for its NUL
  EXPECT_EQ(rt->GetNextVariableName(&size, name, &guid), EFI_INVALID_PARAMETER);
  CHAR16 empty[1] = {0};
  size = 0;
  EXPECT_EQ(rt->GetNextVariableName(&size, empty, &guid), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->GetNextVariableName(nullptr, empty, &guid), EFI_INVALID_PARAMETER);
  size = sizeof(empty);
  EXPECT_EQ(rt->GetNextVariableName(&size, empty, nullptr), EFI_INVALID_PARAMETER);

  // An empty name starts from the beginning whatever the GUID, so kVendorB is accepted here
  // although no variable has it. The first name, Only, needs 5 units with its NUL and the buffer
  // has one, so the needed 10 bytes are reported.
  size = sizeof(empty);
  EXPECT_EQ(rt->GetNextVariableName(&size, empty, &other), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 5 * sizeof(CHAR16));
  EXPECT_EQ(empty[0], 0) << "a refused buffer is left alone";
}

TEST_F(VariableServicesTest, OnlyRuntimeVariablesRemainAfterExitBootServices) {
  ASSERT_EQ(Set(u"BootOnly", kVendorA, kNvBs, Bytes("b")), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Runtime", kVendorA, kNvBsRt, Bytes("r")), EFI_SUCCESS);
  ASSERT_EQ(Set(u"Temp", kVendorA, kBsRt, Bytes("t")), EFI_SUCCESS);
  // Only flips the state the services look at; the store still holds all three variables.
  core.SetBootServicesEnded(true);

  EFI_STATUS status = EFI_SUCCESS;
  Get(u"BootOnly", kVendorA, nullptr, &status);
  EXPECT_EQ(status, EFI_NOT_FOUND);
  EXPECT_EQ(Get(u"Runtime", kVendorA), Bytes("r"));
  // Runtime access alone decides: the volatile Temp is listed and the non-volatile BootOnly is
  // passed over.
  EXPECT_THAT(Walk(rt), ElementsAre(Entry(u"Runtime", kVendorA), Entry(u"Temp", kVendorA)));
  CHAR16 hidden[16] = u"BootOnly";
  EFI_GUID guid = kVendorA;
  UINTN size = sizeof(hidden);
  // BootOnly is in the store but hidden, so it is refused as a position just like a name that does
  // not exist.
  EXPECT_EQ(rt->GetNextVariableName(&size, hidden, &guid), EFI_INVALID_PARAMETER);

  // A variable without runtime access could not be seen once written, so from now on such
  // attributes are refused.
  EXPECT_EQ(Set(u"New", kVendorA, kNvBs, Bytes("n")), EFI_INVALID_PARAMETER);
  // Hidden does not mean free: the name is still taken by a variable with other attributes, so it
  // cannot be created anew with runtime access.
  EXPECT_EQ(Set(u"BootOnly", kVendorA, kNvBsRt, Bytes("n")), EFI_INVALID_PARAMETER);
  // A delete of a hidden variable is answered as if it were absent, and the last check of this
  // test shows that it was not removed.
  EXPECT_EQ(Set(u"BootOnly", kVendorA, 0, {}), EFI_NOT_FOUND);
  EXPECT_EQ(Set(u"New", kVendorA, kNvBsRt, Bytes("n")), EFI_SUCCESS);
  EXPECT_EQ(Set(u"Temp", kVendorA, 0, {}), EFI_SUCCESS);

  UINT64 a = 0;
  UINT64 b = 0;
  UINT64 c = 0;
  // The query follows the same rule as SetVariable: once boot services have ended, attributes
  // without runtime access are invalid.
  EXPECT_EQ(rt->QueryVariableInfo(kNvBs, &a, &b, &c), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rt->QueryVariableInfo(kNvBsRt, &a, &b, &c), EFI_SUCCESS);

  core.SetBootServicesEnded(false);
  EXPECT_EQ(Get(u"BootOnly", kVendorA), Bytes("b")) << "hidden, not gone";
}

TEST_F(VariableServicesTest, EveryWriteIsTracedWithWhatItReturned) {
  ASSERT_EQ(Set(u"Traced", kVendorA, kNvBs, Bytes("abc")), EFI_SUCCESS);
  EXPECT_EQ(Set(u"Traced", kVendorA, kNvBsRt, Bytes("abc")), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Set(u"Traced", kVendorA, kNvBs, {}), EFI_SUCCESS);
  // A reference to the live list, so it must be used while services exists. It holds just the
  // three calls above, because each test has its own instance.
  const auto& writes = services.VariableWrites();
  ASSERT_EQ(writes.size(), 3u);
  EXPECT_EQ(writes[0].name, u"Traced");
  EXPECT_EQ(writes[0].size, 3u);
  // The attributes differ from the stored ones, so this write was refused, yet it keeps its place
  // between the two that succeeded.
  EXPECT_EQ(writes[1].status, EFI_INVALID_PARAMETER) << "a refused write is traced too";
  // The delete is recorded as the call was made, with size 0 and no special mark.
  EXPECT_EQ(writes[2].size, 0u);
}

}  // namespace
}  // namespace host::dxe::testing
