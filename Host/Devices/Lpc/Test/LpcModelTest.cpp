// The LPC controller and the BT interface as firmware drives them: control
// bit semantics, a request and its response through the buffer, the misuse
// each records, and the controller's cycle registers.

#include <gtest/gtest.h>

#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/Devices/Lpc/BtInterface.h"
#include "Host/Devices/Lpc/LpcController.h"
#include "Host/Machine/FaultLog.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

// Puts a controller with a BT interface on the test machine's bus. The helpers call the
// interface's ports directly, so most tests see only the BT side; the last one goes through the
// controller's registers on the bus.
class LpcModelTest : public testing::MachineTest {
 public:
  void SetUp() override {
    lpc = &machine.Add<LpcController>(machine);
    machine.bus().AddDevice(memory_map::kLpcController.base, memory_map::kLpcController.size,
                            *lpc);
    bt = &lpc->Add<BtInterface>(machine, bmc);
    bt->AttachTo(*lpc);
  }
  void Control(uint8_t value) { bt->IoWrite(0xE4, value); }
  void Data(uint8_t value) { bt->IoWrite(0xE5, value); }
  uint8_t ReadData() { return bt->IoRead(0xE5); }

  // A Get Device ID request, up to H2B_ATN.
  void SendGetDeviceId(uint8_t seq) {
    Control(BtInterface::kClrWrPtr);
    // The length byte 3 counts NetFnLun, sequence and command, not itself.
    for (uint8_t byte : {uint8_t{3}, uint8_t{0x06 << 2}, seq, uint8_t{0x01}}) Data(byte);
    Control(BtInterface::kH2bAtn);
  }

  BmcModel bmc;
  LpcController* lpc = nullptr;
  BtInterface* bt = nullptr;
};

TEST_F(LpcModelTest, ARequestAndItsResponseThroughTheBuffer) {
  SendGetDeviceId(0x21);
  EXPECT_EQ(bt->control(), BtInterface::kBBusy) << "taken: H2B_ATN down, B_BUSY up";
  // This is the default response_ns, so the reply is placed exactly here.
  machine.clock().Advance(100'000);
  EXPECT_EQ(bt->control(), BtInterface::kB2hAtn);

  Control(BtInterface::kHBusy);
  Control(BtInterface::kB2hAtn);
  Control(BtInterface::kClrRdPtr);
  EXPECT_EQ(bt->control(), BtInterface::kHBusy);
  uint8_t length = ReadData();
  // 19 bytes follow the length byte: NetFnLun, sequence, command and completion code, then 15 of
  // data.
  ASSERT_EQ(length, 4 + 15);
  EXPECT_EQ(ReadData(), 0x07 << 2);
  EXPECT_EQ(ReadData(), 0x21);
  EXPECT_EQ(ReadData(), 0x01);
  EXPECT_EQ(ReadData(), 0x00);
  // Reads the 15 data bytes, which leaves the read pointer at 20, the full response length.
  for (int i = 4; i < length; ++i) ReadData();
  Control(BtInterface::kHBusy);
  EXPECT_EQ(bt->control(), 0) << "H_BUSY toggles back";

  ReadData();
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u) << "read past the response";
}

TEST_F(LpcModelTest, AResponseWaitsWhileTheHostHoldsHBusy) {
  Control(BtInterface::kHBusy);
  SendGetDeviceId(1);
  // The response falls due after 100,000 ns, but Respond finds H_BUSY set and only marks it due,
  // so B_BUSY stays up. The second toggle below publishes it at once, with no further clock
  // advance.
  machine.clock().Advance(1'000'000);
  EXPECT_EQ(bt->control(), BtInterface::kHBusy | BtInterface::kBBusy);
  Control(BtInterface::kHBusy);
  EXPECT_EQ(bt->control(), BtInterface::kB2hAtn);
}

TEST_F(LpcModelTest, MisuseOfTheBtInterface) {
  struct Case {
    const char* what;
    void (*act)(LpcModelTest&);
  };
  const Case cases[] = {
      {"a length byte that disagrees with the bytes written",
       [](LpcModelTest& t) {
         t.Control(BtInterface::kClrWrPtr);
         // A length byte of 5 needs six bytes in all, but only four are written.
         for (uint8_t byte : {uint8_t{5}, uint8_t{0x18}, uint8_t{0}, uint8_t{1}}) t.Data(byte);
         t.Control(BtInterface::kH2bAtn);
       }},
      {"writing the buffer while the BMC works on a request",
       [](LpcModelTest& t) {
         t.SendGetDeviceId(2);
         // B_BUSY is up until the response time passes, and the clock is not advanced, so this
         // byte is refused.
         t.Data(0);
       }},
      {"a request longer than the buffer",
       [](LpcModelTest& t) {
         t.Control(BtInterface::kClrWrPtr);
         // The buffer takes 256 bytes, so just the last of the 257 is refused and one fault is
         // recorded.
         for (int i = 0; i < 257; ++i) t.Data(0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Drops a response the previous case left pending, with its B_BUSY, which would refuse the
    // next case's bytes.
    bt->Reset();
    bmc.ClearTranscript();
    c.act(*this);
    EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u);
  }
  // The transcript is empty here: the loop cleared it before its last case, which never sets
  // H2B_ATN.
  bt->Reset();
  Control(BtInterface::kClrWrPtr);
  for (uint8_t byte : {uint8_t{5}, uint8_t{0x18}, uint8_t{0}, uint8_t{1}}) Data(byte);
  Control(BtInterface::kH2bAtn);
  machine.faults().Take(FaultKind::kDevice);
  EXPECT_TRUE(bmc.Transcript().empty()) << "a malformed request never reaches the BMC";
}

TEST_F(LpcModelTest, TheControllerRunsOneByteCycles) {
  const uint64_t b = memory_map::kLpcController.base;
  machine.bus().Write(b + LpcController::kCycleType, 4, LpcController::kCycleIoRead);
  machine.bus().Write(b + LpcController::kByteCount, 4, 1);
  machine.bus().Write(b + LpcController::kPortAddress, 4, 0xE4);
  // Start samples the registers, so type, count and port must be written first.
  machine.bus().Write(b + LpcController::kStart, 4, 1);
  EXPECT_EQ(machine.bus().Read(b + LpcController::kDone, 4), 0u) << "the cycle takes a while";
  machine.clock().Advance(1'000);
  EXPECT_EQ(machine.bus().Read(b + LpcController::kDone, 4), LpcController::kDoneFlag);
  EXPECT_EQ(machine.bus().Read(b + LpcController::kStatus, 4),
            LpcController::kStatusReady | LpcController::kStatusCycleOk);
  machine.bus().Write(b + LpcController::kDone, 4, LpcController::kDoneFlag);
  EXPECT_EQ(machine.bus().Read(b + LpcController::kDone, 4), 0u) << "write 1 to clear";
  ASSERT_EQ(lpc->Cycles().size(), 1u);
  EXPECT_FALSE(lpc->Cycles()[0].interrupts_masked);

  // Type and port keep their values from the first cycle, so the count is the one thing wrong.
  machine.bus().Write(b + LpcController::kByteCount, 4, 2);
  machine.bus().Write(b + LpcController::kStart, 4, 1);
  machine.clock().Advance(1'000);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u) << "cycles move one byte";
  EXPECT_EQ(machine.bus().Read(b + LpcController::kStatus, 4) & LpcController::kStatusCycleOk, 0u);
  machine.bus().Write(b + LpcController::kStatus, 4, 0);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u) << "the status is read-only";
}

}  // namespace
}  // namespace host
