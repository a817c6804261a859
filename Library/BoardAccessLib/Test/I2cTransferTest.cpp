// Polled writes and reads through the controller model to its targets:
// what goes on the wire, what the targets keep, and how each failure ends.

#include <Library/BoardAccessLib.h>

#include <array>
#include <string>
#include <vector>

#include "Host/Machine/AccessTrace.h"
#include "I2cTestFixture.h"

namespace i2c_test {
namespace {

using host::I2cController;
using Kind = I2cController::BusEvent::Kind;

// Drives I2cWrite and I2cRead through the modelled controllers to an EEPROM on port 4 and a clock
// on port 5. The fixture initialises both ports first, and each test then compares up to four
// views of one transfer: the returned status, the commands written to the data register, the
// events on the bus and the contents of the target. Failures are provoked in the model, by an
// absent address, a target that stops acknowledging, a held bus or a controller that does not
// enable. Simulated time shows how long the driver waited.
constexpr uint64_t kPort4Base = 0x201160000;
constexpr UINT8 kAbsentAddress = 0x50;

class I2cTransferTest : public I2cDriverTest {
 protected:
  // The base constructor has already written the board and attached the targets, which I2CInit
  // needs. The bus events are cleared last, so that Kinds reports only what a test itself causes.
  // EXPECT is used because the ASSERT macros return from the function and cannot stand in a
  // constructor.
  I2cTransferTest() {
    EXPECT_EQ(I2CInit(0, 4), EFI_SUCCESS);
    EXPECT_EQ(I2CInit(0, 5), EFI_SUCCESS);
    Port4().ClearBusEvents();
  }

  I2cController& Port4() { return Controller(0, 4); }
  std::vector<Kind> Kinds(const I2cController& controller) const {
    std::vector<Kind> kinds;
    for (const auto& event : controller.BusEvents()) kinds.push_back(event.kind);
    return kinds;
  }
  // Checks the request and the reported state, since a controller on a busy bus can stay active
  // after it was asked to stop.
  bool Disabled(const I2cController& controller) const {
    return controller.Get(I2cController::kEnable) == 0 &&
           controller.Get(I2cController::kEnableStatus) == 0;
  }

  // The third value selects the offset width: 1 sends two offset bytes, 0 sends one.
  I2C_DEVICE eeprom_device{0, 4, 1, kEepromAddress};
  I2C_DEVICE rtc_device{0, 5, 0, kRtcAddress};
};

TEST_F(I2cTransferTest, AThreeByteReadSendsTheOffsetThenReadsWithStopOnTheLast) {
  eeprom.Load(0x0123, {0xA1, 0xB2, 0xC3});
  // The controller still points at another target: the read must not
  // send its offset there.
  ASSERT_EQ(I2cSetTargetAddress(0, 4, kAbsentAddress), EFI_SUCCESS);
  // Started after the target address was set, and limited to writes of the data register, so the
  // list holds the commands of the read alone.
  auto commands = machine.trace().Start(
      {kPort4Base + I2C_IC_DATA_CMD, kPort4Base + I2C_IC_DATA_CMD, host::AccessKind::kWrite});
  std::array<UINT8, 3> buffer{};
  ASSERT_EQ(I2cRead(&eeprom_device, 0x0123, 3, buffer.data()), EFI_SUCCESS);

  std::vector<uint64_t> written;
  for (const host::BusAccess& access : commands->Accesses()) written.push_back(access.value);
  // The offset goes out high byte first. Each read command sets bit 8, and the last adds bit 9 for
  // STOP, which gives 0x300. The change from writing to reading makes the RESTART seen on the bus.
  EXPECT_EQ(written, (std::vector<uint64_t>{0x01, 0x23, 0x100, 0x100, 0x300}));
  EXPECT_EQ(buffer, (std::array<UINT8, 3>{0xA1, 0xB2, 0xC3}));
  EXPECT_EQ(Kinds(Port4()),
            (std::vector<Kind>{Kind::kStart, Kind::kWrite, Kind::kWrite, Kind::kRestart,
                               Kind::kRead, Kind::kRead, Kind::kRead, Kind::kStop}))
      << Port4().Transcript();
  EXPECT_EQ(Port4().BusEvents()[0].address, kEepromAddress);
  EXPECT_TRUE(Disabled(Port4()));
}

TEST_F(I2cTransferTest, SixteenBitOffsetRoundTripAcrossAPageEnd) {
  // A 10-byte record at 0x0C3C leaves 4 bytes in its 64-byte page: written
  // as two transfers at the page end, read back as one.
  const std::vector<UINT8> record = {0x4E, 0x9A, 0x06, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  // 0x0C3C is byte 60 of its page, so 4 bytes fit before 0x0C40. Written in one transfer, the
  // other 6 would wrap to the page start at 0x0C00, which is why that byte is checked for 0xFF
  // below.
  ASSERT_EQ(I2cWrite(&eeprom_device, 0x0C3C, 4, record.data()), EFI_SUCCESS);
  ASSERT_EQ(I2cWrite(&eeprom_device, 0x0C40, 6, record.data() + 4), EFI_SUCCESS);
  std::vector<UINT8> back(record.size());
  ASSERT_EQ(I2cRead(&eeprom_device, 0x0C3C, static_cast<UINT32>(back.size()), back.data()),
            EFI_SUCCESS);
  EXPECT_EQ(back, record);
  EXPECT_EQ(eeprom.Peek(0x0C3C, record.size()), record);
  EXPECT_EQ(eeprom.Peek(0x0C00, 1), std::vector<uint8_t>{0xFF}) << "nothing wrapped";

  // Longer than the FIFO: the writer waits for room, nothing is lost.
  std::vector<UINT8> page(64);
  // Multiplying by the odd number 7 gives 64 different byte values, even after the cast wraps, so
  // a lost or swapped byte shows up.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<UINT8>(i * 7 + 1);
  ASSERT_EQ(I2cWrite(&eeprom_device, 0x1000, 64, page.data()), EFI_SUCCESS);
  std::vector<UINT8> page_back(64);
  ASSERT_EQ(I2cRead(&eeprom_device, 0x1000, 64, page_back.data()), EFI_SUCCESS);
  EXPECT_EQ(page_back, page);
  // Two record writes and one page write; the offset phase of a read must not count as a write.
  EXPECT_EQ(eeprom.committed_writes(), 3u);
}

TEST_F(I2cTransferTest, TheClockOnPort5WithOneOffsetByte) {
  rtc.SetTime({2026, 12, 18, 8, 30, 15, 5});
  std::array<UINT8, 7> time{};
  uint64_t start = machine.clock().Now();
  ASSERT_EQ(I2cRead(&rtc_device, 0, 7, time.data()), EFI_SUCCESS);
  // Registers hold binary-coded decimal, in the order seconds, minutes, hours, weekday, day,
  // month, year. Minute 30 therefore reads as 0x30, not 0x1E.
  EXPECT_EQ(time, (std::array<UINT8, 7>{0x15, 0x30, 0x08, 0x05, 0x18, 0x12, 0x26}));
  // Each byte is seen on the poll after it arrived: 1 ms apart on this port.
  EXPECT_GE(machine.clock().Now() - start, 7'000'000u);
  EXPECT_LT(machine.clock().Now() - start, 20'000'000u);

  const UINT8 seconds = 0x00;
  ASSERT_EQ(I2cWrite(&rtc_device, 0, 1, &seconds), EFI_SUCCESS);
  EXPECT_EQ(rtc.reg(0), 0x00);
  // The minutes keep their value, so a one-byte write stops after the register it names.
  EXPECT_EQ(rtc.reg(1), 0x30);
}

TEST_F(I2cTransferTest, AWriteToAnAbsentTargetAbortsAfterTheOffset) {
  I2C_DEVICE absent{0, 4, 1, kAbsentAddress};
  auto commands = machine.trace().Start(
      {kPort4Base + I2C_IC_DATA_CMD, kPort4Base + I2C_IC_DATA_CMD, host::AccessKind::kWrite});
  const UINT8 data[2] = {0xDE, 0xAD};
  uint64_t start = machine.clock().Now();
  // The driver waits after the offset and looks for an abort before it queues data. The two data
  // bytes must therefore be missing from the recorded commands.
  EXPECT_EQ(I2cWrite(&absent, 0x0010, 2, data), EFI_ABORTED);
  EXPECT_GE(machine.clock().Now() - start, 5'000'000u) << "the 5 ms settle wait";
  EXPECT_NE(Log().find("I2C operation abort, there is no ack returned!!\r\n"), std::string::npos)
      << Log();
  EXPECT_EQ(commands->Accesses().size(), 2u) << "the offset bytes only";
  EXPECT_EQ(Port4().Transcript().find("START 0x50 W NACK") != std::string::npos, true)
      << Port4().Transcript();
  EXPECT_TRUE(Disabled(Port4()));

  // The abort is cleared: the next read of a present target goes through.
  eeprom.Load(0x0010, {0x77});
  UINT8 byte = 0;
  EXPECT_EQ(I2cRead(&eeprom_device, 0x0010, 1, &byte), EFI_SUCCESS);
  EXPECT_EQ(byte, 0x77);
  EXPECT_EQ(I2cRead(&absent, 0x0010, 1, &byte), EFI_ABORTED) << "the offset was not taken";
}

TEST_F(I2cTransferTest, ATargetThatStopsAcknowledgingAbortsTheWrite) {
  struct Case {
    const char* what;
    // With 3, the address and offset pass and the first data byte is refused. With 5, two data
    // bytes pass as well and only the third is refused, so the driver must still look for an abort
    // after queuing its last byte.
    uint64_t acknowledged;  // the address and the two offset bytes are 3
  } const cases[] = {
      {"first data byte", 3},
      {"last data byte", 5},
  };
  const UINT8 data[3] = {1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::testing::ClearCapturedSerialOutput();
    eeprom.StopAcknowledgingAfter(c.acknowledged);
    EXPECT_EQ(I2cWrite(&eeprom_device, 0x0200, 3, data), EFI_ABORTED);
    EXPECT_NE(Log().find("I2C operation abort, source 0x8\r\n"), std::string::npos) << Log();
    EXPECT_TRUE(Disabled(Port4()));
    eeprom.AcknowledgeAgain();
  }
}

TEST_F(I2cTransferTest, OffsetOnlyWritesAndEmptyReads) {
  eeprom.Load(0x0040, {0x99});
  // A null buffer is accepted when the length is 0. With no data byte to carry the STOP, the last
  // offset byte has to, and the EEPROM is left with its pointer at 0x0040.
  ASSERT_EQ(I2cWrite(&eeprom_device, 0x0040, 0, nullptr), EFI_SUCCESS);
  EXPECT_EQ(Kinds(Port4()),
            (std::vector<Kind>{Kind::kStart, Kind::kWrite, Kind::kWrite, Kind::kStop}))
      << "the offset ends with STOP";
  EXPECT_EQ(eeprom.pointer(), 0x0040u);
  EXPECT_TRUE(Disabled(Port4()));

  auto capture = machine.trace().Start();
  EXPECT_EQ(I2cRead(&eeprom_device, 0x0040, 0, nullptr), EFI_SUCCESS);
  EXPECT_TRUE(capture->Accesses().empty()) << "nothing to read, nothing touched";
}

TEST_F(I2cTransferTest, BadRequestsAreRefusedBeforeAnyRegisterAccess) {
  UINT8 buffer[4] = {};
  struct Case {
    const char* what;
    I2C_DEVICE device;
    // Lets a row pass a null pointer in place of its device, whose fields are then unused.
    bool null_device;
    UINT32 offset;
    UINT32 length;
    bool null_buffer;
  } const cases[] = {
      {"no device", {}, true, 0, 1, false},
      {"socket 3", {3, 4, 1, kEepromAddress}, false, 0, 1, false},
      {"port 10", {0, 10, 1, kEepromAddress}, false, 0, 1, false},
      {"an 8-bit address", {0, 4, 1, 0x80}, false, 0, 1, false},
      {"offset beyond one byte", {0, 5, 0, kRtcAddress}, false, 0x100, 1, false},
      {"offset beyond two bytes", {0, 4, 1, kEepromAddress}, false, 0x10000, 1, false},
      {"no buffer", {0, 4, 1, kEepromAddress}, false, 0, 1, true},
  };
  // One capture spans the whole table, so a single register access by any row fails the test.
  auto capture = machine.trace().Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const I2C_DEVICE* device = c.null_device ? nullptr : &c.device;
    UINT8* data = c.null_buffer ? nullptr : buffer;
    EXPECT_EQ(I2cWrite(device, c.offset, c.length, data), EFI_INVALID_PARAMETER);
    EXPECT_EQ(I2cRead(device, c.offset, c.length, data), EFI_INVALID_PARAMETER);
  }
  EXPECT_TRUE(capture->Accesses().empty());
}

// The lower limits show that a wait ran its full length, the upper ones that it was not repeated.
// For the held write, 20 + 20 ms of disabling and 501 * 2 us of completion polling make 41.002 ms.
TEST_F(I2cTransferTest, EveryWaitIsBounded) {
  struct Case {
    const char* what;
    bool never_enables;
    bool write;
    EFI_STATUS status;
    uint64_t at_least_ns;
    uint64_t below_ns;
  } const cases[] = {
      // 25000 polls of 50 us.
      {"write, never enabled", true, true, EFI_DEVICE_ERROR, 1'250'000'000, 1'260'000'000},
      {"read, never enabled", true, false, EFI_DEVICE_ERROR, 1'250'000'000, 1'260'000'000},
      // The disable before the write and after the time-out wait 20 ms
      // each; the completion wait 501 polls of 2 us.
      {"write, bus held", false, true, EFI_TIMEOUT, 41'000'000, 42'000'000},
      // The offset is not sent in time: one completion wait and a disable.
      {"read, bus held", false, false, EFI_ABORTED, 21'000'000, 22'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Done before the fault is set, because a disable on a held bus would not complete. It also
    // makes the transfer enable the controller itself.
    ASSERT_EQ(I2cControllerDisable(0, 4), EFI_SUCCESS);
    Port4().SetNeverEnables(c.never_enables);
    Port4().HoldBus(c.never_enables ? I2cController::BusHold::kNone
                                    : I2cController::BusHold::kForGood);
    UINT8 byte = 0x5A;
    uint64_t start = machine.clock().Now();
    EFI_STATUS status =
        c.write ? I2cWrite(&eeprom_device, 0, 1, &byte) : I2cRead(&eeprom_device, 0, 1, &byte);
    uint64_t spent = machine.clock().Now() - start;
    EXPECT_EQ(status, c.status);
    EXPECT_GE(spent, c.at_least_ns);
    EXPECT_LT(spent, c.below_ns);
    EXPECT_EQ(Port4().Get(I2cController::kEnable) & 1, c.never_enables ? 0u : 1u)
        << "cleared unless the bus stays active";
    // Both faults are lifted before I2CInit, which would otherwise fail, so the next row starts
    // from a working controller.
    Port4().SetNeverEnables(false);
    Port4().HoldBus(I2cController::BusHold::kNone);
    ASSERT_EQ(I2CInit(0, 4), EFI_SUCCESS);
  }
}

// Setting the target replaces bits 0 to 9 and keeps the rest: 0x1000 with address 0x52 becomes
// 0x1052. For an absent socket or a bad port the level functions return 0, which a caller cannot
// tell from an empty FIFO.
TEST_F(I2cTransferTest, LevelsAndTargetAddress) {
  EXPECT_EQ(I2cSetTargetAddress(0, 4, 0x7FF), EFI_SUCCESS);
  EXPECT_EQ(Port4().Get(I2cController::kTar), 0x3FFu) << "bits 0..9 only";
  Port4().Set(I2cController::kTar, 0x1000);
  EXPECT_EQ(I2cSetTargetAddress(0, 4, 0x52), EFI_SUCCESS);
  EXPECT_EQ(Port4().Get(I2cController::kTar), 0x1052u) << "the other bits kept";
  EXPECT_EQ(I2cGetTxFifoLevel(0, 4), 0u);
  EXPECT_EQ(I2cGetRxFifoLevel(0, 4), 0u);

  SetBoard(1, 0x01);
  host::testing::ClearCapturedSerialOutput();
  EXPECT_EQ(I2cSetTargetAddress(1, 4, 0x52), EFI_DEVICE_ERROR);
  EXPECT_EQ(I2cGetTxFifoLevel(1, 4), 0u);
  EXPECT_EQ(I2cGetRxFifoLevel(0, 10), 0u);
  EXPECT_EQ(I2cControllerEnable(1, 4), EFI_DEVICE_ERROR);
  EXPECT_EQ(I2cControllerDisable(1, 4), EFI_DEVICE_ERROR);
  // The model keeps a controller on socket 1 although the board no longer lists it, so a write
  // that slipped past the refusal would be visible here.
  EXPECT_EQ(Controller(1, 4).Get(I2cController::kTar), 0x55u) << "untouched";
}

}  // namespace
}  // namespace i2c_test
