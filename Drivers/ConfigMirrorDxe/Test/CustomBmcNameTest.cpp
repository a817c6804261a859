// SyncCustomBmcName against the PCD database and the variable store: what
// CustomBmcName holds afterwards, how it was written, and whether the
// registry must be published again.

#include "CustomBmcName.h"

#include <OemSetupVariables.h>
#include <PlatformPcdTokens.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Host/Testing/CapturedSerialPort.h"
#include "SettingApplyFixture.h"

namespace setting_apply_test {
namespace {

using Access = host::dxe::VariableStore::Access;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t kNvBs = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS;
const std::u16string kVariable = u"CustomBmcName";

// The variable as a full image: the name, NUL-padded to 129 bytes.
Bytes Image(const std::string& name) {
  Bytes bytes(129, 0);
  std::copy(name.begin(), name.end(), bytes.begin());
  return bytes;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

class CustomBmcNameTest : public SettingApplyTest {
 protected:
  enum class Pcds { kEnabledWithoutName, kDisabled, kEnabledWithName };

  // PCD 9 as the state says; PCD 8 holds name once defined. The state
  // without a name needs PCD 8 undefined, so it must come first.
  void SetPcds(Pcds state, const std::string& name) {
    host::dxe::PcdDatabase& pcds = core().pcds();
    if (!pcds.IsDefined(PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED)) {
      pcds.Define(PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED, host::dxe::PcdType::kBool);
    }
    pcds.SetValue(PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED, state == Pcds::kDisabled ? 0 : 1);
    if (state == Pcds::kEnabledWithoutName) {
      ASSERT_FALSE(pcds.IsDefined(PCD_TOKEN_CUSTOM_BMC_NAME));
      return;
    }
    Bytes value = Text(name);
    value.push_back(0);
    if (!pcds.IsDefined(PCD_TOKEN_CUSTOM_BMC_NAME)) {
      pcds.DefinePointer(PCD_TOKEN_CUSTOM_BMC_NAME, 256);
    }
    pcds.SetBytes(PCD_TOKEN_CUSTOM_BMC_NAME, value);
  }

  // Runs the step once and takes the faults of reading an undefined PCD 8.
  BOOLEAN Sync(Pcds state) {
    BOOLEAN written = SyncCustomBmcName();
    size_t undefined_reads = machine().faults().Take(host::FaultKind::kService);
    EXPECT_EQ(undefined_reads, state == Pcds::kEnabledWithoutName ? 1u : 0u);
    return written;
  }

  void StartCase() {
    variables().Clear();
    ForgetWrites();
    host::testing::ClearCapturedSerialOutput();
  }

  void StoreName(const Bytes& data) { variables().Put(kVariable, gOemConfigGuid, kNvBs, data); }

  std::optional<Bytes> StoredName() {
    const host::dxe::StoredVariable* variable = variables().Find(kVariable, gOemConfigGuid);
    if (variable == nullptr) return std::nullopt;
    EXPECT_EQ(variable->attributes, kNvBs);
    return variable->data;
  }
};

TEST_F(CustomBmcNameTest, TheStoredNameFollowsThePcds) {
  enum class Stored { kAbsent, kSame, kDifferent, kEmpty, kUnreadable };
  const std::string name = "Zema BMC";
  // A short variable, as earlier firmware may have left it.
  const Bytes different = Text(std::string("Old name") + '\0');
  const Bytes cleared_different = Text(std::string("\0ld name", 8) + '\0');
  const Bytes cleared_same = [&] {
    Bytes bytes = Image(name);
    bytes[0] = 0;
    return bytes;
  }();

  struct Case {
    Pcds pcds;
    Stored stored;
    BOOLEAN written;
    std::optional<Bytes> after;  // the variable afterwards
  };
  const std::vector<Case> cases = {
      // PCD 9 set without a configured name acts as PCD 9 clear.
      {Pcds::kEnabledWithoutName, Stored::kAbsent, FALSE, std::nullopt},
      {Pcds::kEnabledWithoutName, Stored::kSame, TRUE, cleared_same},
      {Pcds::kEnabledWithoutName, Stored::kDifferent, TRUE, cleared_different},
      {Pcds::kEnabledWithoutName, Stored::kEmpty, FALSE, Image("")},
      {Pcds::kEnabledWithoutName, Stored::kUnreadable, FALSE, Image(name)},
      {Pcds::kDisabled, Stored::kAbsent, FALSE, std::nullopt},
      {Pcds::kDisabled, Stored::kSame, TRUE, cleared_same},
      {Pcds::kDisabled, Stored::kDifferent, TRUE, cleared_different},
      {Pcds::kDisabled, Stored::kEmpty, FALSE, Image("")},
      {Pcds::kDisabled, Stored::kUnreadable, FALSE, Image(name)},
      {Pcds::kEnabledWithName, Stored::kAbsent, TRUE, Image(name)},
      {Pcds::kEnabledWithName, Stored::kSame, FALSE, Image(name)},
      {Pcds::kEnabledWithName, Stored::kDifferent, TRUE, Image(name)},
      {Pcds::kEnabledWithName, Stored::kEmpty, TRUE, Image(name)},
      {Pcds::kEnabledWithName, Stored::kUnreadable, TRUE, Image(name)},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    StartCase();
    SetPcds(c.pcds, name);
    switch (c.stored) {
      case Stored::kAbsent:
        break;
      case Stored::kSame:
        StoreName(Image(name));
        break;
      case Stored::kDifferent:
        StoreName(different);
        break;
      case Stored::kEmpty:
        StoreName(Image(""));
        break;
      case Stored::kUnreadable:
        StoreName(Image(name));
        variables().FailNext(kVariable, gOemConfigGuid, Access::kRead, EFI_DEVICE_ERROR);
        break;
    }

    EXPECT_EQ(Sync(c.pcds), c.written);

    EXPECT_EQ(StoredName(), c.after);
    std::vector<VariableWrite> writes = WritesOf(kVariable);
    ASSERT_EQ(writes.size(), c.written ? 1u : 0u);
    if (c.written) {
      EXPECT_EQ(writes[0].attributes, kNvBs);
      // A new name is always written whole; a cleared one keeps its size.
      EXPECT_EQ(writes[0].size, c.after->size());
    }
    EXPECT_EQ(Logged("Get CustomBmcName fail, Status = Device Error\n"),
              c.stored == Stored::kUnreadable);
    EXPECT_FALSE(Logged("CustomBmcName Failed"));
  }
}

TEST_F(CustomBmcNameTest, AFailedWriteIsLoggedAndTheRegistryStillRepublished) {
  struct Case {
    Pcds pcds;
    std::string log;
  };
  const Case cases[] = {
      {Pcds::kDisabled, "Clear CustomBmcName Failed, Status = Write Protected\n"},
      {Pcds::kEnabledWithName, "Set CustomBmcName Failed, Status = Write Protected\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    StartCase();
    SetPcds(c.pcds, "New BMC");
    StoreName(Image("Old BMC"));
    variables().FailNext(kVariable, gOemConfigGuid, Access::kWrite, EFI_WRITE_PROTECTED);

    EXPECT_TRUE(Sync(c.pcds));

    EXPECT_EQ(StoredName(), Image("Old BMC"));
    EXPECT_TRUE(Logged(c.log)) << Log();
  }
}

TEST_F(CustomBmcNameTest, ANameTooLongForTheVariableIsCutAndThenKept) {
  SetPcds(Pcds::kEnabledWithName, std::string(200, 'N'));

  EXPECT_TRUE(Sync(Pcds::kEnabledWithName));

  EXPECT_EQ(StoredName(), Image(std::string(128, 'N')));
  EXPECT_TRUE(Logged("Custom BMC name longer than 128 characters, the rest is dropped\n"));

  // The cut name is what the next boot compares with: nothing to write.
  ForgetWrites();
  EXPECT_FALSE(Sync(Pcds::kEnabledWithName));
  EXPECT_TRUE(WritesOf(kVariable).empty());
}

}  // namespace
}  // namespace setting_apply_test
