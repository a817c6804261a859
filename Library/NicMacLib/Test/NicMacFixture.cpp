/*
 * Builds the simulated board the NIC MAC tests run on and lets them plant and inspect EEPROM
 * records, cached addresses, I2C traffic and clock channel commands. The constructor hands the
 * board description to BoardTest, and SetUp finishes with ClearBuses, so a test reads only
 * activity that came after it. The record helpers work on the EEPROM device, and the cache helpers
 * on the boot configuration block. EepromTransfers and ChannelCommands both count from the last
 * ClearBuses: the bus events are erased there, while the mailbox log is kept and its length
 * remembered in mailbox_mark_.
 */
#include "NicMacFixture.h"

#include <Library/BootConfigBlockLib.h>

#include <cstdio>

#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Devices/Cpld/CpldPart.h"
#include "Host/Devices/I2c/I2cControllers.h"
#include "Host/Devices/I2c/I2cPart.h"
#include "Host/Testing/CapturedSerialPort.h"

namespace nic_mac_test {
namespace {

// The clock's hex bytes must stay equal to kClock in the header, and the two fruId values to
// kFruOfSocket0 and kFruOfSocket1.
constexpr const char* kBoard = R"({
  "bootConfigBlock": [
    {"offset": "0x310", "u8": "0xAA", "comment": "not a single-socket board"},
    {"offset": "0xC00", "u8": "0x07", "comment": "sockets 0 to 2 present"},
    {"offset": "0x1170", "u32": 3}
  ],
  "i2c": {"targets": [
    {"socket": 0, "port": 4, "address": "0x52", "kind": "eeprom", "size": 8192, "offsetBytes": 2,
     "writeCycleUs": 5000},
    {"socket": 2, "port": 4, "address": "0x52", "kind": "eeprom", "size": 8192, "offsetBytes": 2,
     "writeCycleUs": 5000},
    {"socket": 0, "port": 5, "address": "0x68", "kind": "rtc",
     "contents": [{"offset": 0, "hex": "30 59 23 05 31 12 26"}]}
  ]},
  "bmc": {"nicFruIds": [{"device": 1, "fruId": 5}, {"device": 2, "fruId": 6}]}
})";

}  // namespace

// Works from the top bit down, starting from zero, so empty input gives 0.
uint16_t ReferenceCrc(const std::vector<uint8_t>& bytes) {
  uint16_t crc = 0;
  for (uint8_t byte : bytes) {
    crc ^= static_cast<uint16_t>(byte << 8);
    // The top bit, tested before the shift, decides whether the polynomial 0x1021 is folded in.
    // The assignment back to uint16_t drops the bit shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : crc << 1;
  }
  return crc;
}

// Ten bytes: CRC low byte, CRC high byte, 06 00, then the address. The CRC covers the last eight.
// For 00-11-22-33-44-55 it is 0xA34B, so the record starts 4B A3 06 00.
std::vector<uint8_t> RecordOf(const Mac& mac) {
  std::vector<uint8_t> covered = {0x06, 0x00};
  covered.insert(covered.end(), mac.begin(), mac.end());
  uint16_t crc = ReferenceCrc(covered);
  std::vector<uint8_t> record = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
  record.insert(record.end(), covered.begin(), covered.end());
  return record;
}

NicMacTest::NicMacTest() : BoardTest({{"bootConfigBlock", "cpld", "bmc", "ipmi", "i2c"}, kBoard}) {}

void NicMacTest::SetUp() {
  // The base set-up goes first, so that any traffic it causes is cleared as well.
  BoardTest::SetUp();
  ClearBuses();
}

// Returns the first device on the socket that has an EEPROM. A socket without one, such as socket
// 1 here, throws instead of handing back a null reference.
host::I2cEeprom& NicMacTest::Eeprom(unsigned socket) {
  for (const host::I2cPart::Device& device : part<host::I2cPart>().devices()) {
    if (device.socket == socket && device.eeprom != nullptr) return *device.eeprom;
  }
  throw std::logic_error("no EEPROM on that socket");
}

host::I2cRtc& NicMacTest::Rtc() {
  for (const host::I2cPart::Device& device : part<host::I2cPart>().devices()) {
    // The clock is recognised by the type of its target, not by its address, and the cast gives
    // null for other devices.
    if (auto* rtc = dynamic_cast<host::I2cRtc*>(device.target.get())) return *rtc;
  }
  throw std::logic_error("no clock");
}

host::I2cController& NicMacTest::Controller(unsigned socket, unsigned port) {
  return part<host::I2cPart>().controllers().At(socket, port);
}

host::CpldMailbox& NicMacTest::Mailbox() { return part<host::CpldPart>().cpld().mailbox(); }

// Loads the bytes as given, without adding a CRC, so a test can plant a damaged record. Port 3
// goes to socket 0 at 0xC00 + 30 = 0xC1E; ports from 8 up share 0xC00 on socket 2.
void NicMacTest::PutRecord(unsigned port, const std::vector<uint8_t>& record) {
  Eeprom(port < 8 ? 0 : 2).Load(RecordOffset(port), record);
}

std::vector<uint8_t> NicMacTest::Record(unsigned port) {
  return Eeprom(port < 8 ? 0 : 2).Peek(RecordOffset(port), 10);
}

void NicMacTest::SetCache(unsigned port, const Mac& mac) {
  // Each port has a slot of 8 bytes and uses the first 6: port 2 starts at 0x42C + 16 = 0x43C, and
  // its last two bytes stay untouched.
  for (unsigned i = 0; i < 6; ++i) BootConfigWriteAt<UINT8>(0x42C + 8 * port + i, mac[i]);
}

Mac NicMacTest::Cache(unsigned port) {
  Mac mac;
  for (unsigned i = 0; i < 6; ++i) mac[i] = BootConfigReadAt<UINT8>(0x42C + 8 * port + i);
  return mac;
}

// Folds the event log into one Transfer per start and stop pair. A transfer with no stop or abort
// yet is left out.
std::vector<Transfer> NicMacTest::EepromTransfers(unsigned socket) {
  using Kind = host::I2cController::BusEvent::Kind;
  std::vector<Transfer> transfers;
  Transfer current;
  std::vector<uint8_t> written;
  bool open = false;
  for (const auto& event : Controller(socket, 4).BusEvents()) {
    switch (event.kind) {
      case Kind::kStart:
        current = Transfer{};
        current.start_ns = event.time_ns;
        written.clear();
        open = true;
        break;
      case Kind::kRestart:
        // The direction comes from the restart, because a read first writes its offset. A transfer
        // without a restart therefore counts as a write.
        current.read = event.read;
        break;
      case Kind::kWrite:
        written.push_back(event.byte);
        break;
      case Kind::kRead:
        ++current.bytes;
        break;
      case Kind::kStop:
      case Kind::kAbort:
        // A stop or abort with no start before it, for example after the log was cleared, yields
        // no transfer.
        if (!open) break;
        // Bytes 0C 1E give offset 0xC1E. With fewer than two bytes written the offset stays 0.
        if (written.size() >= 2) current.offset = uint32_t{written[0]} << 8 | written[1];
        // A write's count leaves out the two offset bytes, so 12 bytes written are 10 of data. A
        // read keeps the count gathered from its read events.
        if (!current.read) current.bytes = written.size() >= 2 ? written.size() - 2 : 0;
        current.stop_ns = event.time_ns;
        transfers.push_back(current);
        open = false;
        break;
    }
  }
  return transfers;
}

void NicMacTest::ClearBuses() {
  for (unsigned socket : {0u, 2u}) Controller(socket, 4).ClearBusEvents();
  Controller(0, 5).ClearBusEvents();
  mailbox_mark_ = Mailbox().Commands().size();
  host::testing::ClearCapturedSerialOutput();
}

std::vector<std::string> NicMacTest::ChannelCommands() {
  std::vector<std::string> commands;
  const auto& all = Mailbox().Commands();
  for (size_t i = mailbox_mark_; i < all.size(); ++i) {
    uint32_t word = all[i].command;
    // The reply flag is masked off, so both directions of the clock channel command pass; other
    // commands are skipped.
    if ((word & ~host::CpldMailbox::kReplyFlag) != host::CpldMailbox::kCmdRtcChannel) continue;
    if ((word & host::CpldMailbox::kReplyFlag) != 0) {
      commands.push_back("read");
    } else {
      char text[16];
      // Only the first request byte is shown, and an empty request also prints as "write 00".
      std::snprintf(text, sizeof(text), "write %02x", all[i].request.empty() ? 0 : all[i].request[0]);
      commands.push_back(text);
    }
  }
  return commands;
}

Mac NicMacTest::GetMac(unsigned port, EFI_STATUS expected) {
  Mac mac;
  // The fill shows which bytes OemGetMac left alone when it fails.
  mac.fill(0xEE);
  // EXPECT rather than ASSERT, since a gtest ASSERT cannot be used in a function that returns a
  // value.
  EXPECT_EQ(OemGetMac(mac.data(), port), expected) << "port " << port;
  return mac;
}

}  // namespace nic_mac_test
