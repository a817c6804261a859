// The bridged path on the wire: the byte streams as the bridge's bus saw
// them, the remote register access sequence, and how every wait ends when
// the bridge does not answer.

#include "Host/Devices/I2c/I2cController.h"
#include "SerdesAccessFixture.h"

namespace serdes_test {
namespace {

// Control register 0x2A08 of macro 5 in socket 0's numbering, and the word
// after it.
constexpr UINT64 kLowWord = 0x200252A08;
constexpr UINT64 kHighWord = 0x200252A0C;

// The upper address word and the end of every request.
const std::vector<uint8_t> kRequestEnd{0x02, 0x00, 0x00, 0x00, 0x00};

std::vector<uint8_t> Bytes(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> bytes;
  for (const auto& part : parts) bytes.insert(bytes.end(), part.begin(), part.end());
  return bytes;
}

std::vector<std::string> ReadStream(std::vector<uint8_t> address) {
  return Join({Transfer(Bytes({{0x30}, address, kRequestEnd})), Transfer({0x80, 0xAA}),
               ReadBack(0x70, 1), ReadBack(0x71, 8)});
}

class SerdesBridgeTest : public SerdesAccessTest {
 protected:
  void SetUp() override {
    SerdesAccessTest::SetUp();
    SetRemoteWord(kBridged);
    BridgeController().ClearBusEvents();
  }
};

TEST_F(SerdesBridgeTest, AWriteSendsTheValueInTheHalfItsAddressNames) {
  SerdesIndirectRegAccess(kLowWord, 0x11223344);
  EXPECT_EQ(BusWords(),
            Join({Transfer(Bytes({{0x00, 0x08, 0x2A, 0x25, 0x00},
                                  {0x44, 0x33, 0x22, 0x11, 0x00, 0x00, 0x00, 0x00},
                                  {0x0F},
                                  kRequestEnd})),
                  Transfer({0x80, 0x55})}));
  BridgeController().ClearBusEvents();

  SerdesIndirectRegAccess(kHighWord, 0x55);
  EXPECT_EQ(BusWords(),
            Join({Transfer(Bytes({{0x00, 0x0C, 0x2A, 0x25, 0x00},
                                  {0x00, 0x00, 0x00, 0x00, 0x55, 0x00, 0x00, 0x00},
                                  {0xF0},
                                  kRequestEnd})),
                  Transfer({0x80, 0x55})}));
  EXPECT_EQ(Macro(1, 5).control().Get(0x2A08), 0x11223344u);
  EXPECT_EQ(Macro(1, 5).control().Get(0x2A0C), 0x55u);
  EXPECT_TRUE(machine().faults().Empty()) << "no command written into a full FIFO";
}

TEST_F(SerdesBridgeTest, AReadReturnsTheHalfItsAddressNames) {
  Macro(1, 5).control().Set(0x2A08, 0x11111111);
  Macro(1, 5).control().Set(0x2A0C, 0x22222222);
  EXPECT_EQ(SerdesIndirectRegAccess(kHighWord), 0x22222222u);
  EXPECT_EQ(BusWords(), ReadStream({0x0C, 0x2A, 0x25, 0x00}));
  EXPECT_EQ(SerdesIndirectRegAccess(kLowWord), 0x11111111u);
  EXPECT_TRUE(machine().faults().Empty()) << "no command written into a full FIFO";
}

TEST_F(SerdesBridgeTest, TheRemoteControllerIsDrivenInTheOrderItNeeds) {
  SerdesRegWrite16(1, 3, 0x4202, 0xBEEF);
  EXPECT_EQ(Macro(1, 3).SliceValue(0x4202), 0xBEEF);
  Macro(1, 3).SetSliceValue(0x4204, 0x0A0B);
  EXPECT_EQ(SerdesRegRead16(1, 3, 0x4204), 0x0A0B);
  EXPECT_EQ(Bridge().Transcript(),
            "write 0x2002cd818 := 0x000000002053ffff (bytes 0x0f)\n"
            "write 0x2002cd810 := 0x0000000000004202 (bytes 0x0f)\n"
            "write 0x2002cd810 := 0x0000beef00000000 (bytes 0xf0)\n"
            "write 0x2002cd818 := 0x0000000100000000 (bytes 0xf0)\n"
            "remote write macro 3 index 0x4202 := 0xbeef\n"
            "read 0x2002cd818 = 0x000000002053ffff\n"
            "read 0x2002ce828 = 0x0000000000000100\n"
            "write 0x2002cd818 := 0x000000000053ffff (bytes 0x0f)\n"
            "write 0x2002cd810 := 0x0000000000004204 (bytes 0x0f)\n"
            "write 0x2002cd818 := 0x0000000100000000 (bytes 0xf0)\n"
            "remote read macro 3 index 0x4204 = 0x0a0b\n"
            "read 0x2002cd818 = 0x000000000053ffff\n"
            "read 0x2002ce828 = 0x0000000000000100\n"
            "read 0x2002ce800 = 0x0000000000000a0b\n");
  EXPECT_EQ(Log(), "");
}

// Each way the bridge can fail to answer, for a read through the remote
// controller and a plain bridged read: the access ends within the bound,
// says so once and reads as all ones.
struct Silence {
  const char* name;
  const char* bridge;  // the bridge's faults in the board
};

class SerdesBridgeSilenceTest : public SerdesAccessTest,
                                public ::testing::WithParamInterface<Silence> {
 protected:
  SerdesBridgeSilenceTest() : SerdesAccessTest(GetParam().bridge) {}
};

TEST_P(SerdesBridgeSilenceTest, EveryWaitEndsWithinTheBoundWithOneLineAndAllOnes) {
  SetRemoteWord(kBridged);
  uint64_t start = machine().clock().Now();
  EXPECT_EQ(SerdesRegRead16(1, 2, 0x4000), MAX_UINT16);
  uint64_t took = machine().clock().Now() - start;
  EXPECT_LE(took, 130'000'000u) << "one wait of 100 ms and the accesses before it";
  EXPECT_EQ(TimesLogged("failed"), 1u) << Log();
  EXPECT_EQ(BridgeController().Get(host::I2cController::kEnable), 0u) << "left disabled";

  ClearLog();
  if (std::string(GetParam().name) != "goStuck") {
    EXPECT_EQ(SerdesIndirectRegAccess(kLowWord), MAX_UINT32);
    EXPECT_EQ(TimesLogged("failed"), 1u) << Log();
  }
  EXPECT_TRUE(Macro(1, 2).slice().words().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SerdesBridgeSilenceTest,
    ::testing::Values(Silence{"noStop", R"("faults": [{"fault": "noStop"}])"},
                      Silence{"noAcknowledge", R"("faults": [{"fault": "noAcknowledge"}])"},
                      Silence{"goStuck", R"("faults": [{"fault": "goStuck"}])"},
                      // The earlier stages left the controller pointed at another target.
                      Silence{"elsewhere", R"("icTar": "0x41")"}),
    [](const ::testing::TestParamInfo<Silence>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace serdes_test
