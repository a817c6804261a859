// The generated host table of the platform's PCDs: found by the names board
// files use, in step with the firmware's token macros, and every declared
// default accepted by the DXE core model's PCD database as dxe-sim defines it.

#include <PlatformPcdTable.h>
#include <PlatformPcdTokens.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Host/DxeCore/Tables/PcdDatabase.h"
#include "Host/DxeCore/Testing/TestCoreContext.h"

namespace host::pcd {
namespace {

// The lookups work where a board parser may want them: at compile time.
static_assert(FindPlatformPcdByName("CustomBmcNameEnabled")->token ==
              PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED);
static_assert(FindPlatformPcdByToken(PCD_TOKEN_NIC_PORT_BITMAP)->type == PlatformPcdType::kUint8);

struct LookupCase {
  const char* name;
  uint64_t token;
  PlatformPcdType type;
  uint64_t default_value;
  uint64_t max_size;
};

TEST(PlatformPcdTable, FindsDeclaredPcdsByNameAndByToken) {
  const LookupCase kCases[] = {
      {"CustomBmcName", PCD_TOKEN_CUSTOM_BMC_NAME, PlatformPcdType::kPointer, 0, 129},
      {"CustomBmcNameEnabled", PCD_TOKEN_CUSTOM_BMC_NAME_ENABLED, PlatformPcdType::kBool, 0, 0},
      {"NicPortBitmap", PCD_TOKEN_NIC_PORT_BITMAP, PlatformPcdType::kUint8, 0, 0},
      {"Tpm2HashMask", PCD_TOKEN_TPM2_HASH_MASK, PlatformPcdType::kUint32, 0x2, 0},
  };
  for (const LookupCase& c : kCases) {
    SCOPED_TRACE(c.name);
    const PlatformPcd* by_name = FindPlatformPcdByName(c.name);
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(by_name, FindPlatformPcdByToken(c.token));
    EXPECT_EQ(by_name->token, c.token);
    EXPECT_EQ(by_name->type, c.type);
    EXPECT_EQ(by_name->default_value, c.default_value);
    EXPECT_EQ(by_name->max_size, c.max_size);
  }
  // Names are matched exactly, as board files must spell them.
  EXPECT_EQ(FindPlatformPcdByName("customBmcNameEnabled"), nullptr);
  EXPECT_EQ(FindPlatformPcdByName("CustomBmcNameEnabled "), nullptr);
  EXPECT_EQ(FindPlatformPcdByName(""), nullptr);
  EXPECT_EQ(FindPlatformPcdByToken(0), nullptr);
  EXPECT_EQ(FindPlatformPcdByToken(0xFFFF), nullptr);
}

dxe::PcdType ModelType(PlatformPcdType type) {
  switch (type) {
    case PlatformPcdType::kUint8: return dxe::PcdType::kUint8;
    case PlatformPcdType::kUint16: return dxe::PcdType::kUint16;
    case PlatformPcdType::kUint32: return dxe::PcdType::kUint32;
    case PlatformPcdType::kUint64: return dxe::PcdType::kUint64;
    case PlatformPcdType::kBool: return dxe::PcdType::kBool;
    case PlatformPcdType::kPointer: return dxe::PcdType::kPointer;
  }
  return dxe::PcdType::kUint8;
}

TEST(PlatformPcdTable, EveryDeclaredDefaultDefinesInTheModel) {
  dxe::testing::TestCoreContext core;
  dxe::PcdDatabase pcds(core);
  std::vector<UINTN> tokens;
  for (const PlatformPcd& pcd : kPlatformPcds) {
    SCOPED_TRACE(std::string(pcd.name));
    if (pcd.type == PlatformPcdType::kPointer) {
      ASSERT_NO_THROW(pcds.DefinePointer(pcd.token, pcd.max_size, pcd.default_bytes));
      EXPECT_EQ(pcds.MaxSize(pcd.token), pcd.max_size);
      EXPECT_EQ(pcds.Bytes(pcd.token),
                std::vector<uint8_t>(pcd.default_bytes.begin(), pcd.default_bytes.end()));
    } else {
      ASSERT_NO_THROW(pcds.Define(pcd.token, ModelType(pcd.type), pcd.default_value));
      EXPECT_EQ(pcds.Value(pcd.token), pcd.default_value);
    }
    tokens.push_back(pcd.token);
  }
  std::sort(tokens.begin(), tokens.end());
  EXPECT_EQ(pcds.Tokens(), tokens);
}

}  // namespace
}  // namespace host::pcd
