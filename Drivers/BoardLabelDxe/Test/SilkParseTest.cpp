// The parse on its own, where what it must not do is the point: read past
// the text it was given, hand hostile nesting to cJSON's recursive parser,
// or lose the other table when one table's records find no pool.

#include <Library/JsonSupportLib.h>
#include <Library/MemoryAllocationLib.h>

#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "BoardLabelFixture.h"
#include "Host/DxeCore/DxeCore.h"
#include "SilkFixtures.h"
#include "SilkParse.h"

namespace board_label_test {
namespace {

using namespace silk_fixtures;
using Allocator = host::dxe::BootServices::Allocator;

class SilkParseTest : public BoardLabelTest {
 protected:
  void SetUp() override {
    BoardLabelTest::SetUp();
    InitBoardLabelPrivate(&private_);
  }
  void TearDown() override {
    for (SILK_TABLE& table : private_.SilkTable) {
      if (table.Records != nullptr) FreePool(table.Records);
    }
    BoardLabelTest::TearDown();
  }

  uint64_t PoolCalls() { return core().boot().AllocationCalls(Allocator::kPool); }

  // text in a buffer of exactly size bytes, so that a read past it is seen.
  EFI_STATUS Parse(const std::string& text, size_t size) {
    buffer_ = std::make_unique<char[]>(size);
    memcpy(buffer_.get(), text.data(), std::min(size, text.size()));
    return ParseSilkFile(&private_, buffer_.get(), static_cast<UINT32>(size));
  }

  BOARD_LABEL_PRIVATE_DATA private_{};
  std::unique_ptr<char[]> buffer_;
};

TEST_F(SilkParseTest, NestingBeyondTheBoundNeverReachesCJson) {
  for (unsigned depth : {9u, 20u, 24000u}) {
    std::string text = NestedFile(depth);
    uint64_t before = PoolCalls();
    EXPECT_EQ(Parse(text, text.size() + 1), EFI_DEVICE_ERROR) << depth;
    EXPECT_EQ(PoolCalls(), before) << "cJSON allocates its first item before it recurses; depth " << depth;
    EXPECT_EQ(private_.SilkTable[0].Status, EFI_UNSUPPORTED);
    EXPECT_EQ(private_.SilkTable[1].Status, EFI_UNSUPPORTED);
  }
  std::string within = NestedFile(SILK_FILE_MAX_NESTING);
  EXPECT_EQ(Parse(within, within.size() + 1), EFI_SUCCESS) << "the bound itself is allowed";
}

TEST_F(SilkParseTest, ReadsNoFurtherThanTheLengthItIsGiven) {
  std::string text = LabelFile(std::nullopt, std::vector<std::string>{Mem(0, 0, 1, 0, "A")});
  // Without a NUL in the buffer: the size alone bounds the text.
  EXPECT_EQ(Parse(text, text.size()), EFI_SUCCESS);
  EXPECT_EQ(private_.SilkTable[1].Count, 1u);
  // A size that cuts the document leaves no JSON.
  InitBoardLabelPrivate(&private_);
  EXPECT_EQ(Parse(text, text.size() - 3), EFI_DEVICE_ERROR);
  EXPECT_EQ(private_.SilkTable[1].Status, EFI_UNSUPPORTED);
}

TEST_F(SilkParseTest, ReadsAtMostTheLargestFileAReadAccepts) {
  std::string text = LabelFile(std::nullopt, std::vector<std::string>{Mem(0, 0, 1, 0, "A")});
  text.resize(SILK_FILE_MAX_LENGTH, ' ');
  text += "not read";
  EXPECT_EQ(Parse(text, text.size() + 1), EFI_SUCCESS);
  EXPECT_EQ(private_.SilkTable[1].Count, 1u);
}

TEST_F(SilkParseTest, ATableWithoutPoolForItsRecordsLeavesTheOtherTable) {
  std::string text = LabelFile(std::vector<std::string>{Pcie(0, 0, "PCIe", 1)},
                               std::vector<std::string>{Mem(0, 0, 1, 0, "A")});
  // The records' allocation is the first one after cJSON's own.
  uint64_t before = PoolCalls();
  JsonUseBootServicesPool();
  cJSON* root = cJSON_Parse(text.c_str());
  ASSERT_NE(root, nullptr);
  uint64_t cjson_allocations = PoolCalls() - before;
  cJSON_Delete(root);
  core().boot().FailNthAllocation(Allocator::kPool, cjson_allocations + 1);

  EXPECT_EQ(Parse(text, text.size() + 1), EFI_SUCCESS);
  EXPECT_EQ(private_.SilkTable[0].Status, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(private_.SilkTable[0].Records, nullptr);
  EXPECT_EQ(private_.SilkTable[1].Status, EFI_SUCCESS);
  EXPECT_EQ(private_.SilkTable[1].Count, 1u);
  EXPECT_TRUE(Logged(At("ParseSilk", " AllocateZeroPool failed")));
  EXPECT_TRUE(Logged(At("ParseAllSilk", " SilkTable[0] Type[0] Parse Status:Out of Resources")));
}

}  // namespace
}  // namespace board_label_test
