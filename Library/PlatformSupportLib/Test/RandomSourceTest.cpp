// GetRandomNumber against the TRNG model: how many reads each word takes,
// when it gives up, and which words make the value.

#include <Library/PlatformSupport/RandomSource.h>

#include <gtest/gtest.h>

#include <array>

#include "Host/Devices/Trng/Trng.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/MachineTest.h"

namespace {

using host::Trng;

class RandomSourceTest : public host::testing::MachineTest {
 protected:
  RandomSourceTest() { host::testing::ClearCapturedSerialOutput(); }
  Trng& trng = host::AddTrng(machine);
};

TEST_F(RandomSourceTest, ReadsEachWordUntilItHasOutput) {
  struct Case {
    const char* what;
    std::array<unsigned, 4> no_output;  // reads of each word that give 0
    bool result;
    std::array<uint64_t, 4> reads;
  } const cases[] = {
      {"all ready", {0, 0, 0, 0}, true, {1, 1, 1, 1}},
      {"third word never ready", {0, 0, 10, 0}, false, {1, 1, 10, 0}},
      {"first word never ready", {10, 0, 0, 0}, false, {10, 0, 0, 0}},
      {"ready on the last read", {9, 0, 0, 9}, true, {10, 1, 1, 10}},
      {"slow words", {2, 5, 0, 1}, true, {3, 6, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine.ResetDevices();
    host::testing::ClearCapturedSerialOutput();
    for (unsigned word = 0; word < 4; ++word) trng.SetNoOutput(word, c.no_output[word]);
    UINT64 rand = 0x5A5A5A5A5A5A5A5Aull;
    EXPECT_EQ(GetRandomNumber(&rand), c.result ? TRUE : FALSE);
    for (unsigned word = 0; word < 4; ++word) EXPECT_EQ(trng.Reads(word), c.reads[word]) << word;
    if (c.result) {
      EXPECT_EQ(host::testing::CapturedSerialOutput(), "");
    } else {
      EXPECT_EQ(rand, 0x5A5A5A5A5A5A5A5Aull) << "left as it was";
      EXPECT_EQ(host::testing::CapturedSerialOutput(), "RandCanary GetRandomNumber failed!\r\n");
    }
    for (unsigned word = 0; word < 4; ++word) trng.SetNoOutput(word, 0);
  }
}

TEST_F(RandomSourceTest, AllFourWordsGoIntoTheValue) {
  trng.SetSequence(0, {0x00000011});
  trng.SetSequence(1, {0x00002200});
  trng.SetSequence(2, {0x00330000});
  trng.SetSequence(3, {0x44000000});
  UINT64 rand = 0;
  ASSERT_TRUE(GetRandomNumber(&rand));
  EXPECT_EQ(rand, 0x4400220000330011ull);

  EXPECT_FALSE(GetRandomNumber(nullptr));
}

}  // namespace
