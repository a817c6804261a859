// The identify frame a phy transmits, as the six words the controller
// sends it from.

#include <gtest/gtest.h>

#include <memory>

#include "Host/Machine/MemoryMap.h"
#include "Test/SasBoardTest.h"

namespace storlink_test {
namespace {

// Start of the register window of controller 0; the cases give register offsets relative to it.
const uint64_t kBar0 = host::memory_map::SasControllerWindow(0).base;

class IdentifyFrameTest : public SasBoardTest {};

TEST_F(IdentifyFrameTest, SixWordsFromTheAddressAndThePhy) {
  // Word 0 depends on the work mode, words 1 and 2 are the high and low half of the address, words
  // 3 and 4 repeat them, and word 5 has the phy in its top byte: phy 5 gives 0x05000000.
  struct Case {
    const char* what;
    UINT32 work_mode;
    UINT32 phy;
    UINT64 address;
    std::vector<uint32_t> words;
  } const cases[] = {
      {"initiator mode", SAL_WORK_MODE_INITIATOR, 5, 0x500005E016000000ull,
       {0x10010E00, 0x500005E0, 0x16000000, 0x500005E0, 0x16000000, 0x05000000}},
      {"target mode, phy 0", SAL_WORK_MODE_TARGET, 0, 0x0102030405060708ull,
       {0x10010000, 0x01020304, 0x05060708, 0x01020304, 0x05060708, 0x00000000}},
      {"phy 7", SAL_WORK_MODE_INITIATOR, 7, 0x5000000000000001ull,
       {0x10010E00, 0x50000000, 0x00000001, 0x50000000, 0x00000001, 0x07000000}},
  };
  auto card = std::make_unique<VERDO_CARD>();
  card->ulRegBase = kBar0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    card->stCfg.Item.work_mode = c.work_mode;
    // The journal covers the whole 32 KiB window, so a stray write to another register fails the
    // comparison too.
    auto journal = Journal(kBar0, kBar0 + 0x7FFF);
    EXPECT_EQ(Verdo_ConfigIdentifyFrame(card.get(), c.phy, c.address), 0);
    std::vector<Write> expected;
    for (size_t word = 0; word < c.words.size(); ++word) {
      // Phys are 0x400 apart and words 4 bytes: word 2 of phy 5 goes to 0x209C + 0x1400 + 8 =
      // 0x34A4.
      expected.push_back({kBar0 + 0x209C + 0x400 * c.phy + 4 * word, c.words[word]});
    }
    EXPECT_EQ(WritesOf(*journal), expected);
  }

  auto journal = Journal(kBar0, kBar0 + 0x7FFF);
  // Phys run from 0 to 7, so 8 is the first one refused. Neither refusal may write a register.
  EXPECT_EQ(Verdo_ConfigIdentifyFrame(card.get(), 8, 1), -1);
  EXPECT_EQ(Verdo_ConfigIdentifyFrame(nullptr, 0, 1), -1);
  EXPECT_TRUE(journal->Writes().empty());
}

}  // namespace
}  // namespace storlink_test
