// Which road each accessor takes: socket 0 always directly, another socket
// through the bridge only while the remote word reads 0x5A5A5A5A.

#include "SerdesAccessFixture.h"

namespace serdes_test {
namespace {

using SerdesRoutingTest = SerdesAccessTest;

constexpr UINT32 kControlMacro = 5;  // older: the control block
constexpr UINT32 kSliceMacro = 2;    // newer: RemoteId 0x52 reaches it behind the bridge

// Each row drives all four accessors. The first row sets the bridged word for socket 0 to show
// that the socket decides before the word does, and the last row misses the word by one to show
// that it must match exactly.
TEST_F(SerdesRoutingTest, EachAccessorTakesTheRoadTheSocketAndTheRemoteWordGive) {
  struct Case {
    UINT32 socket;
    uint32_t remote_word;
    bool bridged;
  };
  const Case cases[] = {
      {0, kBridged, false},
      {1, kBridged, true},
      {1, 0, false},
      {1, 1, false},
      {1, kBridged + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "socket " << c.socket << ", remote word 0x" << std::hex
                                    << c.remote_word);
    SetRemoteWord(c.remote_word);
    // Both sockets are cleared for each row, so the check that socket 0 stayed empty sees this
    // row's writes alone.
    for (unsigned socket : {0u, 1u}) {
      Macro(socket, kControlMacro).Reset();
      Macro(socket, kSliceMacro).Reset();
    }
    host::SerdesMacro& control = Macro(c.socket, kControlMacro);
    host::SerdesMacro& slice = Macro(c.socket, kSliceMacro);
    // The values to read are put straight into the model, at other offsets than the ones written
    // below, so a read cannot pass by returning what the accessor just wrote.
    control.control().Set(0x2A20, 0x77);
    slice.SetSliceValue(0x4004, 0x1234);
    // Cleared after the set-up, so that bus words seen later come from the accessors.
    BridgeController().ClearBusEvents();

    SerdesMacroCtrlWrite(c.socket, kControlMacro, 0x2A08, 0xA5A5);
    EXPECT_EQ(control.control().Get(0x2A08), 0xA5A5u);
    EXPECT_EQ(SerdesMacroCtrlRead(c.socket, kControlMacro, 0x2A20), 0x77u);
    SerdesRegWrite16(c.socket, kSliceMacro, 0x4002, 0xBEEF);
    EXPECT_EQ(slice.SliceValue(0x4002), 0xBEEF);
    EXPECT_EQ(SerdesRegRead16(c.socket, kSliceMacro, 0x4004), 0x1234);

    EXPECT_EQ(BusWords().empty(), !c.bridged);
    if (c.socket != 0) {
      EXPECT_TRUE(Macro(0, kControlMacro).control().words().empty()) << "socket 0 untouched";
      EXPECT_TRUE(Macro(0, kSliceMacro).slice().words().empty()) << "socket 0 untouched";
    }
  }
  EXPECT_EQ(Log(), "");
}

// Macro 11 and socket 4 are each one past the last valid index. A refused read returns all ones in
// its own width, and the refused write shows only as the third log line.
TEST_F(SerdesRoutingTest, AMacroThatDoesNotExistIsRefused) {
  SerdesMacroCtrlWrite(0, 11, 0x2A08, 1);
  EXPECT_EQ(SerdesMacroCtrlRead(4, 0, 0x2A08), MAX_UINT32);
  EXPECT_EQ(SerdesRegRead16(0, 11, 0), MAX_UINT16);
  EXPECT_EQ(TimesLogged("no SerDes macro"), 3u);
}

}  // namespace
}  // namespace serdes_test
