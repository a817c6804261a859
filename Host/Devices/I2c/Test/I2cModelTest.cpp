// The I2C controller model, its bus targets and the recovery registers,
// driven through their registers and bus interface as firmware and the
// controller drive them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/Devices/I2c/I2cController.h"
#include "Host/Devices/I2c/I2cControllers.h"
#include "Host/Devices/I2c/I2cRecoveryRegisters.h"
#include "Host/Devices/I2c/I2cTarget.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

using Event = I2cController::BusEvent;

// The EEPROM and RTC through their bus interface, as a controller calls it.
TEST(I2cEepromTest, WritesWrapInsideTheirPageAndLandOnlyAtStop) {
  I2cEeprom eeprom("eeprom", 8192, 2);
  // 10 bytes at 0x0C3C: four fit before the page end at 0x0C40, the rest
  // wrap to the page start 0x0C00.
  ASSERT_TRUE(eeprom.Start(false, 0));
  ASSERT_TRUE(eeprom.Write(0x0C, 0));
  ASSERT_TRUE(eeprom.Write(0x3C, 0));
  for (uint8_t byte = 1; byte <= 10; ++byte) ASSERT_TRUE(eeprom.Write(byte, 0));
  EXPECT_EQ(eeprom.Peek(0x0C3C, 4), std::vector<uint8_t>(4, 0xFF)) << "nothing before STOP";
  eeprom.Stop(0);
  EXPECT_EQ(eeprom.Peek(0x0C3C, 4), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(eeprom.Peek(0x0C00, 6), (std::vector<uint8_t>{5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(eeprom.Peek(0x0C40, 1), std::vector<uint8_t>{0xFF}) << "the next page is untouched";
  // The pointer wraps with the data: four bytes take it from 0x0C3C to the page start and the
  // other six to 0x0C06.
  EXPECT_EQ(eeprom.pointer(), 0x0C06u);

  // A repeated START before STOP abandons the data.
  ASSERT_TRUE(eeprom.Start(false, 0));
  ASSERT_TRUE(eeprom.Write(0x00, 0));
  ASSERT_TRUE(eeprom.Write(0x10, 0));
  ASSERT_TRUE(eeprom.Write(0xAB, 0));
  ASSERT_TRUE(eeprom.Start(true, 0));
  EXPECT_EQ(eeprom.Read(0), 0xFF) << "read from 0x0010, where the pointer was set";
  eeprom.Stop(0);
  EXPECT_EQ(eeprom.Peek(0x0010, 1), std::vector<uint8_t>{0xFF});
  // The count is of transfers, not bytes: the ten bytes made one commit, and the second STOP found
  // nothing pending.
  EXPECT_EQ(eeprom.committed_writes(), 1u);
}

TEST(I2cEepromTest, ReadsRollOverTheWholeMemoryAndOffsetBitsBeyondItAreIgnored) {
  I2cEeprom eeprom("eeprom", 256, 1, 16);
  // Two bytes at 0xFE end exactly at the last address of the 256, so this is the longest load that
  // still fits there.
  eeprom.Load(0xFE, {0x11, 0x22});
  eeprom.Load(0x00, {0x33});
  ASSERT_TRUE(eeprom.Start(false, 0));
  ASSERT_TRUE(eeprom.Write(0xFE, 0));
  ASSERT_TRUE(eeprom.Start(true, 0));
  EXPECT_EQ(eeprom.Read(0), 0x11);
  EXPECT_EQ(eeprom.Read(0), 0x22);
  EXPECT_EQ(eeprom.Read(0), 0x33) << "past the last byte to the first";
  eeprom.Stop(0);
  // A read without an offset goes on from the pointer.
  ASSERT_TRUE(eeprom.Start(true, 0));
  // The three reads left the pointer at 1, which was never loaded and still holds the 0xFF of a
  // new EEPROM.
  EXPECT_EQ(eeprom.Read(0), 0xFF);
  eeprom.Stop(0);

  I2cEeprom small("small", 4096, 2);
  small.Load(0x0123, {0x5A});
  ASSERT_TRUE(small.Start(false, 0));
  ASSERT_TRUE(small.Write(0xF1, 0));
  ASSERT_TRUE(small.Write(0x23, 0));
  ASSERT_TRUE(small.Start(true, 0));
  EXPECT_EQ(small.Read(0), 0x5A) << "0xF123 is 0x0123 in a 4 KiB part";
}

TEST(I2cEepromTest, DoesNotAnswerDuringItsWriteCycle) {
  I2cEeprom eeprom("eeprom", 8192, 2);
  eeprom.SetWriteCycle(5'000'000);
  ASSERT_TRUE(eeprom.Start(false, 1000));
  ASSERT_TRUE(eeprom.Write(0x00, 1000));
  ASSERT_TRUE(eeprom.Write(0x00, 1000));
  ASSERT_TRUE(eeprom.Write(0x42, 1000));
  eeprom.Stop(1000);
  // STOP at 1000 makes the EEPROM busy until 5'001'000. A START one nanosecond earlier is refused,
  // and one at exactly that time is answered.
  EXPECT_FALSE(eeprom.Start(false, 1000 + 4'999'999));
  EXPECT_TRUE(eeprom.Start(false, 1000 + 5'000'000));
  // The byte was in memory from STOP on; the write cycle delays only the acknowledge, and Peek
  // does not go over the bus.
  EXPECT_EQ(eeprom.Peek(0, 1), std::vector<uint8_t>{0x42});
}

TEST(I2cEepromTest, APowerCycleEndsTheWriteCycleAndKeepsTheContents) {
  // The next boot's clock starts again at 0: the write cycle of the last
  // boot must not keep the EEPROM silent.
  I2cEeprom eeprom("eeprom", 8192, 2);
  eeprom.SetWriteCycle(5'000'000);
  ASSERT_TRUE(eeprom.Start(false, 9'000'000));
  for (uint8_t byte : {0x00, 0x10, 0x42}) ASSERT_TRUE(eeprom.Write(byte, 9'000'000));
  eeprom.Stop(9'000'000);
  // Without this call the EEPROM would stay busy until 14'000'000 on a clock that is back at 0,
  // and the START below would be refused.
  eeprom.PowerCycle();
  EXPECT_TRUE(eeprom.Start(true, 0));
  EXPECT_EQ(eeprom.Peek(0x10, 1), std::vector<uint8_t>{0x42});
}

TEST(I2cTargetTest, AStoppedTargetAcknowledgesItsBudgetThenNothing) {
  I2cRtc rtc("rtc");
  // The address byte of the START and the pointer byte use up the two, so the first data byte is
  // the one refused.
  rtc.StopAcknowledgingAfter(2);
  EXPECT_TRUE(rtc.Start(false, 0));
  EXPECT_TRUE(rtc.Write(0x00, 0));
  EXPECT_FALSE(rtc.Write(0x12, 0)) << "the third byte";
  EXPECT_FALSE(rtc.Start(true, 0));
  EXPECT_EQ(rtc.Read(0), 0xFF) << "SDA released";
  EXPECT_EQ(rtc.reg(0), 0x00) << "the refused byte was not stored";
  rtc.AcknowledgeAgain();
  EXPECT_TRUE(rtc.Start(true, 0));
}

TEST(I2cTargetTest, RtcRegistersBehindAnAdvancingPointer) {
  // With eight registers, 7 is the last one, so a single further byte shows the wrap to register
  // 0.
  I2cRtc rtc("rtc", 8);
  // The fields run from year down to second, then weekday, while the registers start with the
  // seconds. Only the last two digits of the year are kept, so 2026 reads 0x26.
  rtc.SetTime({2026, 12, 18, 23, 59, 30, 5});
  EXPECT_EQ(rtc.registers(), (std::vector<uint8_t>{0x30, 0x59, 0x23, 0x05, 0x18, 0x12, 0x26, 0}));
  ASSERT_TRUE(rtc.Start(false, 0));
  ASSERT_TRUE(rtc.Write(0x07, 0));  // pointer
  ASSERT_TRUE(rtc.Write(0xAA, 0));  // register 7
  ASSERT_TRUE(rtc.Write(0xBB, 0));  // wraps to register 0
  rtc.Stop(0);
  EXPECT_EQ(rtc.reg(7), 0xAA);
  EXPECT_EQ(rtc.reg(0), 0xBB);
  ASSERT_TRUE(rtc.Start(false, 0));
  ASSERT_TRUE(rtc.Write(0x06, 0));
  ASSERT_TRUE(rtc.Start(true, 0));
  // The repeated START keeps the pointer at 6, so the reads give the year, then register 7, then
  // register 0 after the wrap.
  EXPECT_EQ(rtc.Read(0), 0x26);
  EXPECT_EQ(rtc.Read(0), 0xAA);
  EXPECT_EQ(rtc.Read(0), 0xBB);
}

// A controller on the bus, driven register by register.
class I2cControllerTest : public testing::MachineTest {
 protected:
  static constexpr uint64_t kBase = 0x94140000;

  // The members declared below are initialized before this body runs, so both the controller and
  // the EEPROM exist when they are wired up here.
  I2cControllerTest() {
    machine.bus().AddDevice(kBase, memory_map::kI2cControllerSize, controller,
                            I2cController::Rules());
    controller.Attach(0x52, eeprom);
  }

  // A read can change the controller: kDataCmd takes a byte out of the receive FIFO and kClrTxAbrt
  // clears an abort. Tests call it for that effect too.
  uint32_t R(uint64_t offset) {
    return static_cast<uint32_t>(machine.bus().Read(kBase + offset, 4));
  }
  void W(uint64_t offset, uint32_t value) { machine.bus().Write(kBase + offset, 4, value); }
  // Standard mode, target 0x52, enabled.
  void Start() {
    // kCon and the SCL counts are accepted only while the controller is disabled, so kEnable has
    // to come last. Calling this on an enabled controller would raise device faults.
    W(I2cController::kCon, 0x63);
    // 0x493 and 0x4FE are 1171 and 1278 cycles, together 2449; at 4 ns each that is the 9796 ns a
    // bit takes in the timing test.
    W(I2cController::kSsSclHcnt, 0x493);
    W(I2cController::kSsSclLcnt, 0x4FE);
    W(I2cController::kTar, 0x52);
    W(I2cController::kEnable, 1);
  }
  void RunUntilIdle() {
    // The limit is 1000 steps of 10 us, or 10 ms of model time, a little over 1000 bits at this
    // speed. A transfer held open without STOP never goes idle, so the loop then just runs out;
    // callers must check the status themselves.
    for (int i = 0; i < 1000 && (R(I2cController::kStatus) & 1) != 0; ++i) {
      machine.clock().Advance(10'000);
    }
  }
  std::vector<Event::Kind> Kinds() const {
    std::vector<Event::Kind> kinds;
    for (const Event& event : controller.BusEvents()) kinds.push_back(event.kind);
    return kinds;
  }

  I2cController& controller = machine.Add<I2cController>(machine, "i2c");
  I2cEeprom eeprom{"eeprom", 8192, 2};
};

TEST_F(I2cControllerTest, FifoLevelsFollowTheWireAtStandardModeSpeed) {
  Start();
  // (0x493 + 0x4FE) cycles of 250 MHz: a bit of 9.796 us.
  const uint64_t bit = 9796;
  uint64_t t0 = machine.clock().Now();
  W(I2cController::kDataCmd, 0x00);
  W(I2cController::kDataCmd, 0x10);
  // Bit 0x200 asks for STOP after this byte, and bit 0x100, used further down, makes a command a
  // read.
  W(I2cController::kDataCmd, 0x5A | 0x200);
  EXPECT_EQ(R(I2cController::kTxflr), 3u) << "nothing leaves before the address is acknowledged";
  EXPECT_EQ(R(I2cController::kStatus) & 0x21, 0x21u) << "ACTIVITY and MST_ACTIVITY";
  // START takes one bit, and the address with its acknowledge takes nine, so the first data byte
  // can leave the FIFO at bit 10. Each later one follows nine bits on, at 19 and 28.
  machine.clock().AdvanceTo(t0 + 10 * bit);
  EXPECT_EQ(R(I2cController::kTxflr), 2u) << "the first byte is on the wire";
  machine.clock().AdvanceTo(t0 + 19 * bit);
  EXPECT_EQ(R(I2cController::kTxflr), 1u);
  machine.clock().AdvanceTo(t0 + 28 * bit);
  EXPECT_EQ(R(I2cController::kTxflr), 0u);
  EXPECT_EQ(R(I2cController::kStatus) & 1, 1u) << "the last byte and STOP are still to go";
  // The last byte leaves the FIFO at bit 28, takes nine bits to bit 37, and STOP takes one more.
  machine.clock().AdvanceTo(t0 + 38 * bit);
  EXPECT_EQ(R(I2cController::kStatus) & 1, 0u);
  EXPECT_NE(R(I2cController::kRawIntrStat) & I2cController::kIntrStopDet, 0u);
  EXPECT_EQ(eeprom.Peek(0x0010, 1), std::vector<uint8_t>{0x5A});

  // A read: the byte enters the receive FIFO when it has arrived.
  W(I2cController::kDataCmd, 0x00);
  W(I2cController::kDataCmd, 0x10);
  W(I2cController::kDataCmd, 0x100 | 0x200);
  uint64_t t1 = machine.clock().Now();
  // START, two offset bytes, repeated START, the byte: 47 bits.
  machine.clock().AdvanceTo(t1 + 46 * bit);
  EXPECT_EQ(R(I2cController::kRxflr), 0u);
  machine.clock().AdvanceTo(t1 + 47 * bit);
  EXPECT_EQ(R(I2cController::kRxflr), 1u);
  EXPECT_EQ(R(I2cController::kDataCmd), 0x5Au);
  RunUntilIdle();
  std::string transcript = controller.Transcript();
  // The newline and plus sign tie the match to the end of one record and the start of the next, so
  // it also shows that another event followed.
  EXPECT_NE(transcript.find("RESTART 0x52 R ACK\n+"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("R 0x5a\n+"), std::string::npos) << transcript;
}

TEST_F(I2cControllerTest, ARepeatedStartForReadingAStopAndStartForANewTarget) {
  I2cRtc rtc("rtc");
  controller.Attach(0x68, rtc);
  rtc.set_reg(3, 0x77);
  Start();
  // One byte is only half of this EEPROM's offset, so its pointer does not move. That is fine
  // here, as the test looks at the bus events and not at the EEPROM's data.
  W(I2cController::kDataCmd, 0x03);
  W(I2cController::kDataCmd, 0x100);
  RunUntilIdle();
  EXPECT_EQ(R(I2cController::kStatus) & 1, 1u) << "no STOP yet: the master holds the bus";
  // The target may change while the controller is enabled. The next command then closes the
  // transfer still open to 0x52 with STOP and opens one to 0x68 with a full START.
  W(I2cController::kTar, 0x68);
  W(I2cController::kDataCmd, 0x03);
  W(I2cController::kDataCmd, 0x100 | 0x200);
  RunUntilIdle();
  EXPECT_EQ(R(I2cController::kStatus) & 1, 0u);
  using K = Event::Kind;
  EXPECT_EQ(Kinds(), (std::vector<K>{K::kStart, K::kWrite, K::kRestart, K::kRead, K::kStop,
                                     K::kStart, K::kWrite, K::kRestart, K::kRead, K::kStop}));
  EXPECT_EQ(controller.BusEvents()[5].address, 0x68);
  EXPECT_EQ(R(I2cController::kRxflr), 2u);
  // The first byte in the FIFO came from the EEPROM and is thrown away; the second is the clock's
  // register 3.
  R(I2cController::kDataCmd);
  EXPECT_EQ(R(I2cController::kDataCmd), 0x77u);

  // With restarts off, a change of direction is STOP and START.
  W(I2cController::kEnable, 0);
  W(I2cController::kCon, 0x43);
  W(I2cController::kEnable, 1);
  controller.ClearBusEvents();
  W(I2cController::kDataCmd, 0x03);
  W(I2cController::kDataCmd, 0x100 | 0x200);
  RunUntilIdle();
  EXPECT_EQ(Kinds(),
            (std::vector<K>{K::kStart, K::kWrite, K::kStop, K::kStart, K::kRead, K::kStop}));
}

TEST_F(I2cControllerTest, AnAbortFlushesTheFifoUntilItIsCleared) {
  Start();
  W(I2cController::kTar, 0x50);  // nobody there
  W(I2cController::kDataCmd, 0x00);
  W(I2cController::kDataCmd, 0x01);
  // The missing acknowledge of the address ends the transfer, and both queued commands are thrown
  // away with it.
  RunUntilIdle();
  EXPECT_NE(R(I2cController::kRawIntrStat) & I2cController::kIntrTxAbrt, 0u);
  EXPECT_EQ(R(I2cController::kTxAbrtSource), I2cController::kAbrt7bAddrNoack);
  EXPECT_EQ(R(I2cController::kTxflr), 0u);
  W(I2cController::kTar, 0x52);
  W(I2cController::kDataCmd, 0x00);
  EXPECT_EQ(R(I2cController::kTxflr), 0u) << "dropped while the abort holds";
  // The read itself does the clearing; until then every command written is dropped, even after the
  // target address has been corrected.
  EXPECT_EQ(R(I2cController::kClrTxAbrt), 1u);
  EXPECT_EQ(R(I2cController::kTxAbrtSource), 0u);
  W(I2cController::kDataCmd, 0x00);
  EXPECT_EQ(R(I2cController::kTxflr), 1u);

  // A data byte that is refused; disabling clears what the abort left.
  eeprom.StopAcknowledgingAfter(2);
  // The address and the 0x00 queued above spend the budget of two, so this second 0x00 is refused
  // and 0x5A is never sent. The transcript check at the end therefore looks for W 0x00 NACK.
  W(I2cController::kDataCmd, 0x00);
  W(I2cController::kDataCmd, 0x5A | 0x200);
  RunUntilIdle();
  EXPECT_EQ(R(I2cController::kTxAbrtSource), I2cController::kAbrtTxdataNoack);
  W(I2cController::kEnable, 0);
  EXPECT_EQ(R(I2cController::kEnableStatus), 0u);
  EXPECT_EQ(R(I2cController::kRawIntrStat), 0u);
  EXPECT_EQ(R(I2cController::kTxAbrtSource), 0u);
  EXPECT_NE(controller.Transcript().find("W 0x00 NACK"), std::string::npos)
      << controller.Transcript();
}

TEST_F(I2cControllerTest, DisablingAnOpenTransferSendsStopFirst) {
  Start();
  W(I2cController::kDataCmd, 0x00);
  RunUntilIdle();
  ASSERT_EQ(R(I2cController::kStatus) & 1, 1u) << "held: no STOP was asked for";
  W(I2cController::kEnable, 0);
  // kEnable reads back the request at once, while kEnableStatus follows the bus. Code that must
  // know the controller is off has to wait for the second.
  EXPECT_EQ(R(I2cController::kEnable), 0u);
  EXPECT_EQ(R(I2cController::kEnableStatus), 1u) << "until STOP is out";
  RunUntilIdle();
  EXPECT_EQ(R(I2cController::kEnableStatus), 0u);
  EXPECT_EQ(controller.BusEvents().back().kind, Event::Kind::kStop);
}

TEST_F(I2cControllerTest, InjectedFaults) {
  controller.SetNeverEnables(true);
  W(I2cController::kEnable, 1);
  machine.clock().Advance(10'000'000);
  // The request is stored and reads back as 1, but even after 10 ms the status does not follow,
  // which is what a driver's enable timeout has to cope with.
  EXPECT_EQ(R(I2cController::kEnable), 1u);
  EXPECT_EQ(R(I2cController::kEnableStatus), 0u);
  W(I2cController::kEnable, 0);
  controller.SetNeverEnables(false);

  controller.HoldBus(I2cController::BusHold::kForGood);
  Start();
  // The bus shows as busy though nothing has been queued, because the hold alone sets the activity
  // bit.
  EXPECT_EQ(R(I2cController::kStatus) & 1, 1u);
  W(I2cController::kDataCmd, 0x00);
  machine.clock().Advance(100'000'000);
  EXPECT_EQ(R(I2cController::kTxflr), 1u) << "nothing starts on a held bus";
  // Nine clocks free only a bus held with kUntilRecovered; kForGood stays held whatever the clocks
  // do. Eight are one too few for the other kind.
  controller.RecoveryClocks(9);
  EXPECT_EQ(controller.bus_hold(), I2cController::BusHold::kForGood);
  controller.HoldBus(I2cController::BusHold::kUntilRecovered);
  controller.RecoveryClocks(8);
  EXPECT_EQ(controller.bus_hold(), I2cController::BusHold::kUntilRecovered);
  controller.RecoveryClocks(9);
  EXPECT_EQ(controller.bus_hold(), I2cController::BusHold::kNone);
}

TEST_F(I2cControllerTest, MisuseIsADeviceFaultAndChangesNothing) {
  // Each case names one access and a piece of text that its fault's detail must contain, so a
  // fault raised for another reason does not pass.
  struct Case {
    const char* what;
    bool enabled_first;
    unsigned width;
    uint64_t offset;
    bool write;
    uint32_t value;
    const char* detail;
  } const cases[] = {
      {"byte write", false, 1, I2cController::kCon, true, 0x63, "whole 32-bit words"},
      {"halfword read", false, 2, I2cController::kTxflr, false, 0, "whole 32-bit words"},
      {"IC_CON while enabled", true, 4, I2cController::kCon, true, 0x63, "only while"},
      {"SCL count while enabled", true, 4, I2cController::kSsSclHcnt, true, 1, "only while"},
      {"command while disabled", false, 4, I2cController::kDataCmd, true, 0x00, "disabled"},
      {"read with nothing received", true, 4, I2cController::kDataCmd, false, 0, "empty"},
      {"write of a status register", false, 4, I2cController::kRawIntrStat, true, 0x40,
       "read-only"},
      {"a hole in the map", false, 4, 0x84, false, 0, "no register"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a freshly reset, disabled controller, so what one case enables cannot
    // change the result of the next.
    controller.Reset();
    if (c.enabled_first) W(I2cController::kEnable, 1);
    std::string before = controller.Dump();
    if (c.write) {
      machine.bus().Write(kBase + c.offset, c.width, c.value);
    } else {
      machine.bus().Read(kBase + c.offset, c.width);
    }
    // Exactly one fault must match. Take also removes it, which is why the later count in this
    // test starts again from zero.
    EXPECT_EQ(machine.faults().Take([&](const Fault& f) {
      return f.kind == FaultKind::kDevice && f.detail.find(c.detail) != std::string::npos;
    }),
              1u);
    // The cases on kDataCmd are left out of this comparison; for every other register the refused
    // access must leave the dump exactly as it was.
    if (c.offset != I2cController::kDataCmd) {
      EXPECT_EQ(controller.Dump(), before);
    }
  }

  controller.Reset();
  Start();
  W(I2cController::kTar, 0x60);  // nobody: the first command stays queued
  controller.HoldBus(I2cController::BusHold::kForGood);
  // The held bus lets nothing leave, so eight commands fill the FIFO and the ninth raises the
  // fault and the overflow interrupt while the first eight stay queued.
  for (int i = 0; i < 9; ++i) W(I2cController::kDataCmd, 0);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u) << "the ninth command is lost";
  EXPECT_EQ(R(I2cController::kTxflr), 8u);
  EXPECT_NE(R(I2cController::kRawIntrStat) & I2cController::kIntrTxOver, 0u);
}

// The recovery registers of a socket, wired to its controllers.
class I2cRecoveryTest : public testing::MachineTest {
 protected:
  // The second argument is a bit mask of the sockets present; 0b01 builds the controllers of
  // socket 0 alone.
  I2cControllers controllers{machine, 0b01, {250'000'000, true}};
  I2cRecoveryRegisters& die3 = controllers.Recovery(0, 0);
  void W(uint64_t address, uint32_t value) { machine.bus().Write(address, 4, value); }
  void Pulse(uint32_t scl) {
    // Going low first makes every call give exactly one rising edge, whatever the line was before.
    // The whole register is written, so the SCL bits of other buses stay low and get no edge.
    W(0x94110000, 0);
    W(0x94110000, scl);
  }
};

TEST_F(I2cRecoveryTest, NinePulsesFreeAHeldBusAndTheResetLineHoldsTheController) {
  I2cController& port0 = controllers.At(0, 0);
  I2cController& port1 = controllers.At(0, 1);
  port0.HoldBus(I2cController::BusHold::kUntilRecovered);
  port1.HoldBus(I2cController::BusHold::kUntilRecovered);

  // SCL pulsed while its pins are still the controller's counts for nothing.
  W(0x94110004, 1u << 17);
  for (int i = 0; i < 9; ++i) Pulse(1u << 17);
  EXPECT_EQ(die3.pulses(0), 0u);

  // Both pin registers must be 1 before pulses count, so the nine edges above, sent with the same
  // direction bit set, left the count at 0.
  W(0x94190088, 1);
  W(0x94190084, 1);
  for (int i = 0; i < 9; ++i) Pulse(1u << 17);
  EXPECT_EQ(die3.pulses(0), 9u);
  EXPECT_EQ(port0.bus_hold(), I2cController::BusHold::kUntilRecovered) << "pins still GPIOs";
  // Giving back one of the two pins is enough to end GPIO mode and hand the nine pulses to the
  // controller; the other register still reads 1.
  W(0x94190088, 0);
  EXPECT_EQ(port0.bus_hold(), I2cController::BusHold::kNone);
  EXPECT_EQ(port1.bus_hold(), I2cController::BusHold::kUntilRecovered) << "port 1 not clocked";

  // The value is a mask with one bit for each controller, so 2 holds port 1 in reset and leaves
  // port 0 running. Release takes the same bit in the other register.
  W(0x94000C30, 2);
  EXPECT_TRUE(port1.held_in_reset());
  EXPECT_FALSE(port0.held_in_reset());
  // The value read is of no interest; the access is made for the one device fault it must raise.
  machine.bus().Read(memory_map::I2cControllerBase(0, 1) + I2cController::kStatus, 4);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u) << "a controller held in reset";
  W(0x94000C34, 2);
  EXPECT_FALSE(port1.held_in_reset());

  // An assertion that stops the test, as calling back() on an empty list would be undefined.
  ASSERT_GE(die3.Writes().size(), 2u);
  EXPECT_EQ(die3.Writes().back().address, 0x94000C34u);
  EXPECT_EQ(die3.Writes().back().value, 2u);
  // The match begins after the time stamp, so it does not depend on when the write was made.
  EXPECT_NE(die3.Transcript().find(" 0x94190084 = 0x00000001\n"), std::string::npos);
}

TEST(I2cControllersTest, EveryBaseOfThePresentSocketsHoldsAController) {
  Machine machine;
  // Bits 0 and 2 are set, so sockets 0 and 2 get controllers and socket 1 stays empty, which the
  // null result of Find confirms below.
  I2cControllers controllers(machine, 0b0101);
  for (unsigned socket : {0u, 2u}) {
    for (unsigned port = 0; port < I2cControllers::kPorts; ++port) {
      SCOPED_TRACE(std::to_string(socket) + "." + std::to_string(port));
      uint64_t base = memory_map::I2cControllerBase(socket, port);
      EXPECT_EQ(machine.bus().Read(base + I2cController::kCompType, 4), 0x44570140u);
    }
  }
  // Comparing addresses shows that ports 7 and 9 are one and the same controller, so a change made
  // through either is seen through both.
  EXPECT_EQ(&controllers.At(0, 7), &controllers.At(0, 9));
  EXPECT_EQ(controllers.Find(1, 0), nullptr);
  // Addresses are computed for absent sockets too. Taking 0x200000000000 for each socket, port 5
  // lies at 0x202020000 within socket 1 but at 0x201020000 within socket 2, so one fixed offset
  // for the port would not do.
  EXPECT_EQ(memory_map::I2cControllerBase(1, 5), 0x200202020000u);
  EXPECT_EQ(memory_map::I2cControllerBase(2, 5), 0x201020000u + 0x400000000000u);
  // This covers the loop above as well: none of its identity reads may have raised a fault.
  EXPECT_TRUE(machine.faults().Empty());
}

}  // namespace
}  // namespace host
