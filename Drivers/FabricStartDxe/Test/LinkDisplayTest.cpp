// The link display data in OemDisplay: kept boot-service only, defaults
// for what cannot be read whole.

#include <Guid/OemDisplay.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Host/Testing/BoardTest.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/CaseNames.h"
#include "PciePortList.h"

namespace {

constexpr uint32_t kBs = EFI_VARIABLE_BOOTSERVICE_ACCESS;
constexpr uint32_t kNvBs = EFI_VARIABLE_NON_VOLATILE | kBs;
constexpr uint32_t kNvBsRt = kNvBs | EFI_VARIABLE_RUNTIME_ACCESS;

// The 240 bytes are three arrays of 80, one byte per port in each: zeros, ones, zeros. Port n owns
// bytes n, 80 + n and 160 + n, so port 18 has bytes 18, 98 and 178.
std::vector<uint8_t> Defaults() {
  std::vector<uint8_t> data(240, 0);
  for (size_t i = 80; i < 160; ++i) data[i] = 1;
  return data;
}
// A stored copy whose every byte tells it apart from the defaults.
std::vector<uint8_t> Stored(size_t size = 240) { return std::vector<uint8_t>(size, 0x77); }

struct Case {
  const char* name;
  // With nullopt the test stores no variable at all.
  std::optional<std::vector<uint8_t>> stored;
  uint32_t attributes = kBs;
  bool read_fails = false;
  bool kept = false;     // the stored bytes survive
  bool deleted = false;  // the old copy is deleted first
  bool defaults_logged = false;
};

// The sizes 100 and 300 fall on either side of the required 240, and both lose their contents to
// the defaults. Deletion depends on the attributes alone: the long NV copy is deleted although its
// bytes are not used, while the short boot-service copy is simply overwritten.
const Case kCases[] = {
    {"none stored", std::nullopt, kBs, false, false, false, true},
    {"a boot-service copy is kept", Stored(), kBs, false, true, false, false},
    {"an NV copy is deleted and written boot-service only", Stored(), kNvBs, false, true, true, false},
    {"an NV and RT copy likewise", Stored(), kNvBsRt, false, true, true, false},
    {"a short copy counts as unreadable", Stored(100), kBs, false, false, false, true},
    {"a long NV copy counts as unreadable and goes", Stored(300), kNvBs, false, false, true, true},
    {"a failed read", Stored(), kBs, true, false, false, true},
};

class LinkDisplayTest : public host::testing::BoardTest, public ::testing::WithParamInterface<Case> {
 protected:
  LinkDisplayTest() : BoardTest({{"bootConfigBlock"}}) {}
};

// Checks the stored bytes, the attributes, the exact sequence of variable writes and the log for
// one call on port 18.
TEST_P(LinkDisplayTest, ThePortsBytesOverWhatCouldBeRead) {
  const Case& c = GetParam();
  if (c.stored) variables().Put(u"OemDisplay", gOemDisplayGuid, c.attributes, *c.stored);
  if (c.read_fails) {
    variables().FailNext(u"OemDisplay", gOemDisplayGuid, host::dxe::VariableStore::Access::kRead, EFI_DEVICE_ERROR, 1);
  }
  host::testing::ClearCapturedSerialOutput();
  // Marks where the call's own writes begin, so that anything recorded while the test was set up
  // is left out.
  size_t writes_before = core().runtime().VariableWrites().size();

  SetPcieLinkDisplayData(18, 1, 4, 3);

  std::vector<uint8_t> expected = c.kept ? Stored() : Defaults();
  expected[18] = 1;
  expected[80 + 18] = 4;
  expected[160 + 18] = 3;
  const host::dxe::StoredVariable* after = variables().Find(u"OemDisplay", gOemDisplayGuid);
  ASSERT_NE(after, nullptr);
  EXPECT_EQ(after->data, expected);
  EXPECT_EQ(after->attributes, kBs);

  std::vector<std::pair<uint32_t, uint64_t>> writes;  // attributes, size
  const auto& all = core().runtime().VariableWrites();
  for (size_t i = writes_before; i < all.size(); ++i) writes.emplace_back(all[i].attributes, all[i].size);
  std::vector<std::pair<uint32_t, uint64_t>> expected_writes;
  // A delete is a SetVariable call with size 0. It has to come before the new write, because UEFI
  // does not let a write change the attributes of an existing variable; comparing the vectors
  // checks that order too.
  if (c.deleted) expected_writes.emplace_back(c.attributes, 0);
  expected_writes.emplace_back(kBs, 240);
  EXPECT_EQ(writes, expected_writes);
  bool logged = host::testing::CapturedSerialText().find("Get DisplayData Error, Load Default Value.\n") !=
                std::string::npos;
  EXPECT_EQ(logged, c.defaults_logged);
}

INSTANTIATE_TEST_SUITE_P(Rows, LinkDisplayTest, ::testing::ValuesIn(kCases), host::testing::CaseName<Case>);

class LinkDisplayPortsTest : public host::testing::BoardTest {
 protected:
  LinkDisplayPortsTest() : BoardTest({{"bootConfigBlock"}}) {}
};

// The second call must build on what the first one stored, so the bytes of both ports are expected
// together.
TEST_F(LinkDisplayPortsTest, TheLastPortIndexAndOneBeyond) {
  SetPcieLinkDisplayData(0, 1, 16, 4);
  SetPcieLinkDisplayData(79, 1, 8, 3);
  const host::dxe::StoredVariable* after = variables().Find(u"OemDisplay", gOemDisplayGuid);
  ASSERT_NE(after, nullptr);
  std::vector<uint8_t> expected = Defaults();
  expected[0] = 1, expected[80] = 16, expected[160] = 4;
  expected[79] = 1, expected[159] = 8, expected[239] = 3;
  EXPECT_EQ(after->data, expected);

  size_t writes = core().runtime().VariableWrites().size();
  // Port 80's first byte would be byte 80, which belongs to port 0 in the second array, and its
  // last would be byte 240, one past the end.
  SetPcieLinkDisplayData(80, 1, 1, 1);
  EXPECT_EQ(core().runtime().VariableWrites().size(), writes) << "nothing written for port 80";
  EXPECT_EQ(variables().Find(u"OemDisplay", gOemDisplayGuid)->data, expected);
}

// The injected failure is used up by the delete. The write that follows reaches the store and is
// refused there because the NV copy still exists with other attributes, so two different errors
// are logged and the old bytes survive.
TEST_F(LinkDisplayPortsTest, AFailedDeleteAndWriteAreLogged) {
  variables().Put(u"OemDisplay", gOemDisplayGuid, kNvBs, Stored());
  variables().FailNext(u"OemDisplay", gOemDisplayGuid, host::dxe::VariableStore::Access::kWrite, EFI_WRITE_PROTECTED,
                       1);
  host::testing::ClearCapturedSerialOutput();
  SetPcieLinkDisplayData(2, 1, 2, 2);
  std::string log = host::testing::CapturedSerialText();
  EXPECT_NE(log.find("L]Remove Attributes failed, Status: Write Protected\n"), std::string::npos) << log;
  // The NV copy stays, so a boot-service write of it is refused.
  EXPECT_NE(log.find("L]Set PCIE Link Display Data Status Error, Status: Invalid Parameter\n"), std::string::npos)
      << log;
  EXPECT_EQ(variables().Find(u"OemDisplay", gOemDisplayGuid)->data, Stored());
}

}  // namespace
