// Where a port's address comes from: the cache, the EEPROM record, or the
// clock (written back only over a blank record); and the record's place in
// its EEPROM page.

#include <optional>

#include "Host/Testing/CapturedSerialPort.h"
#include "Host/Testing/CaseNames.h"
#include "NicMacFixture.h"

namespace nic_mac_test {
namespace {

// The place the address is expected to come from; it selects the set of checks that the test runs.
enum class Source { kCache, kEeprom, kClock };

// One row of the table: the state before the call, then what must come out of it. The rows are
// filled by position, so a new field belongs at the end, with a default.
struct Case {
  const char* name;
  std::optional<Mac> cache;
  std::optional<std::vector<uint8_t>> record;  // blank (0xFF) otherwise
  Source source;
  // Must be set for the cache and EEPROM rows, where the test dereferences it. Clock rows leave it
  // empty because their low bits come from the running counter.
  std::optional<Mac> mac = std::nullopt;  // the cache's or the record's
  // When false, the test requires the record to be unchanged.
  bool written_back = false;
  bool eeprom_silent = false;       // the EEPROM acknowledges nothing
  bool eeprom_bus_dead = false;     // its controller never enables
  const char* logged = nullptr;
};

// Port 3's record starts at 0xC00 + 30 = 0xC1E with 34 bytes left in its page, so it moves in a
// single transfer.
constexpr unsigned kPort = 3;
const Mac kStored = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};

// Flips one bit of the stored CRC and leaves the address alone, so the record fails the CRC check
// and not the blank check before it.
std::vector<uint8_t> WithBadCrc(std::vector<uint8_t> record) {
  record[0] ^= 0x01;
  return record;
}

// The cache and the EEPROM differ in what they refuse. The cache rejects any mix of 00 and FF
// bytes, the EEPROM only six equal ones, so 00 FF 00 FF 00 FF is used when it comes from a record
// with a good CRC.
const Case kCases[] = {
    {"cache 00 00 00 00 00 01 is usable", Mac{0, 0, 0, 0, 0, 1}, RecordOf(kStored), Source::kCache,
     Mac{0, 0, 0, 0, 0, 1}},
    {"cache FF 00 FF 00 FF 00 is not", Mac{0xFF, 0, 0xFF, 0, 0xFF, 0}, RecordOf(kStored), Source::kEeprom, kStored},
    {"cache all 00 is not", Mac{0, 0, 0, 0, 0, 0}, RecordOf(kStored), Source::kEeprom, kStored},
    {"cache all FF is not", Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, RecordOf(kStored), Source::kEeprom, kStored},
    {"EEPROM 00 FF 00 FF 00 FF with a good CRC is no blank", std::nullopt,
     RecordOf({0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}), Source::kEeprom, Mac{0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF}},
    {"a bad CRC is generated over, not written", std::nullopt, WithBadCrc(RecordOf(kStored)), Source::kClock,
     std::nullopt, false, false, false, "] CRC Err !\n"},
    {"a blank FF record is generated and written back", std::nullopt, std::nullopt, Source::kClock, std::nullopt,
     true, false, false, "] Port:3 Mac is 0 or 0xff,invalid parameter\n"},
    {"a blank 00 record is generated and written back", std::nullopt, std::vector<uint8_t>(10, 0x00),
     Source::kClock, std::nullopt, true},
    {"an EEPROM read failure is generated over", std::nullopt, RecordOf(kStored), Source::kClock, std::nullopt,
     false, true, false, "[OemGetMacE2prom]:["},
    {"an EEPROM bus that never enables is generated over", std::nullopt, RecordOf(kStored), Source::kClock,
     std::nullopt, false, false, true, "] Call I2CInit failed! p1=0x7.\n"},
};

class MacSourcesTest : public NicMacTest, public ::testing::WithParamInterface<Case> {};

TEST_P(MacSourcesTest, TheAddressAndWhatWasTouched) {
  const Case& c = GetParam();
  if (c.cache) SetCache(kPort, *c.cache);
  if (c.record) PutRecord(kPort, *c.record);
  // Taken once the row's own record is in place, to compare with after the call.
  std::vector<uint8_t> record_before = Record(kPort);
  if (c.eeprom_silent) Eeprom(0).StopAcknowledgingAfter(0);
  if (c.eeprom_bus_dead) Controller(0, 4).SetNeverEnables(true);

  Mac mac = GetMac(kPort);

  switch (c.source) {
    case Source::kCache:
      EXPECT_EQ(mac, *c.mac);
      EXPECT_TRUE(EepromTransfers(0).empty()) << "the EEPROM is not read";
      EXPECT_TRUE(ChannelCommands().empty()) << "nor the clock channel touched";
      break;
    case Source::kEeprom:
      EXPECT_EQ(mac, *c.mac);
      // A single read of ten bytes at 0xC1E and no write: a good record is never rewritten.
      EXPECT_EQ(EepromTransfers(0), (std::vector<Transfer>{{true, 0xC1E, 10}}));
      // OemGetMac releases the channel on each path past the cache, so the release stands here
      // without a claim.
      EXPECT_EQ(ChannelCommands(), std::vector<std::string>{"write 00"}) << "released though never claimed";
      EXPECT_TRUE(Controller(0, 5).BusEvents().empty()) << "the clock is not read";
      break;
    case Source::kClock:
      // 2012-05-31 23:59:30: 00 13 88 D9, then the counter's low bits.
      EXPECT_EQ((std::vector<uint8_t>{mac[0], mac[1], mac[2], mac[3]}),
                (std::vector<uint8_t>{0x00, 0x13, 0x88, 0xD9}));
      // The counter's ten low bits fill mac[5] and the two low bits of mac[4]. The mask drops
      // those two and keeps the clock's part, 0xC0.
      EXPECT_EQ(mac[4] & 0xFC, 0xC0);
      // One read finds the channel free, then come the claim and OemGetMac's release.
      EXPECT_EQ(ChannelCommands(), (std::vector<std::string>{"read", "write 01", "write 00"}));
      break;
  }
  // Holds for all three sources: a usable entry stays as it was, and any other is overwritten with
  // the address found.
  EXPECT_EQ(Cache(kPort), mac) << "cached";
  if (c.written_back) {
    EXPECT_EQ(Record(kPort), RecordOf(mac));
  } else {
    EXPECT_EQ(Record(kPort), record_before) << "the record is left as it was";
  }
  if (c.logged != nullptr) {
    EXPECT_NE(host::testing::CapturedSerialText().find(c.logged), std::string::npos)
        << host::testing::CapturedSerialText();
  }
  if (c.eeprom_silent) machine().faults().Clear();
}

INSTANTIATE_TEST_SUITE_P(Rows, MacSourcesTest, ::testing::ValuesIn(kCases), host::testing::CaseName<Case>);

// Port 6 is given no record, so its blank one is read, an address is generated and the record is
// written back. One call thus shows both the split read and the split write.
TEST_F(NicMacTest, ARecordThatCrossesItsPageIsReadAndWrittenInTwo) {
  // Port 6's record at 0xC3C leaves 4 bytes in its page; port 0's record
  // opens that page and would take the wrapped bytes of one write.
  constexpr unsigned kSplitPort = 6;
  PutRecord(0, RecordOf(kStored));
  // These 128 bytes span both pages that hold the records of ports 0 to 7, so a byte wrapped to
  // 0xC00 would show up in the comparison.
  std::vector<uint8_t> page_before = Eeprom(0).Peek(0xC00, 0x80);

  Mac mac = GetMac(kSplitPort);

  std::vector<Transfer> transfers = EepromTransfers(0);
  ASSERT_EQ(transfers, (std::vector<Transfer>{{true, 0xC3C, 4}, {true, 0xC40, 6}, {false, 0xC3C, 4},
                                              {false, 0xC40, 6}}));
  // Measured from the end of the first write to the start of the second: 5,000,000 ns is the 5000
  // us wait.
  EXPECT_GE(transfers[3].start_ns - transfers[2].stop_ns, 5'000'000u) << "the write cycle between";
  std::vector<uint8_t> page = Eeprom(0).Peek(0xC00, 0x80);
  std::vector<uint8_t> expected = page_before;
  std::vector<uint8_t> record = RecordOf(mac);
  // 0x3C is port 6's place, 6 * 10 bytes from 0xC00.
  std::copy(record.begin(), record.end(), expected.begin() + 0x3C);
  EXPECT_EQ(page, expected) << "only port 6's record changed";
  EXPECT_EQ(Cache(0), (Mac{})) << "port 0 untouched";
}

TEST_F(NicMacTest, Port8UsesSocket2sEepromAndPort9IsRefused) {
  Mac stored = {0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x08};
  PutRecord(8, RecordOf(stored));
  EXPECT_EQ(GetMac(8), stored);
  // Socket 2's EEPROM is used from its base, the same offset that port 0 has in socket 0's.
  EXPECT_EQ(EepromTransfers(2), (std::vector<Transfer>{{true, 0xC00, 10}}));
  EXPECT_TRUE(EepromTransfers(0).empty());
  EXPECT_EQ(Cache(8), stored);

  ClearBuses();
  SetCache(0, {0, 0, 0, 0, 0, 0});
  Mac untouched;
  // Six 0xEE bytes are what GetMac hands back when OemGetMac has not written to the buffer.
  untouched.fill(0xEE);
  Mac mac = GetMac(9, EFI_INVALID_PARAMETER);
  EXPECT_EQ(mac, untouched);
  EXPECT_TRUE(EepromTransfers(0).empty());
  EXPECT_TRUE(EepromTransfers(2).empty());
  EXPECT_TRUE(Controller(0, 5).BusEvents().empty());
  EXPECT_TRUE(ChannelCommands().empty());
  UINT16 offset = 0;
  UINT16 left = 0;
  I2C_DEVICE device{};
  // Called directly because OemGetMac turns port 9 away before it gets this far, which would leave
  // this function's own check untested.
  EXPECT_EQ(I2CInitConfig(9, &offset, &device, &left), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Controller(2, 4).Get(host::I2cController::kEnable), 0u) << "no controller set up";
  EXPECT_EQ(Cache(0), (Mac{})) << "the cache past entry 8 is not written";
}

TEST_F(NicMacTest, TheRecordsPlaces) {
  // Port 5 starts 50 bytes into the page and its ten fit in the 14 left; port 6 at 60 has only 4
  // left; port 7 at 70 is 6 bytes into the next page, with 58 left. A record at the start of a
  // page has all 64, not 0.
  struct Place {
    UINT32 port, socket;
    UINT16 offset, left;
  } const places[] = {{0, 0, 0xC00, 64}, {5, 0, 0xC32, 14}, {6, 0, 0xC3C, 4}, {7, 0, 0xC46, 58}, {8, 2, 0xC00, 64}};
  for (const Place& p : places) {
    UINT16 offset = 0;
    UINT16 left = 0;
    I2C_DEVICE device{};
    ASSERT_EQ(I2CInitConfig(p.port, &offset, &device, &left), EFI_SUCCESS) << p.port;
    EXPECT_EQ(offset, p.offset) << p.port;
    EXPECT_EQ(left, p.left) << p.port;
    EXPECT_EQ(device.Socket, p.socket);
    EXPECT_EQ(device.Port, 4u);
    EXPECT_EQ(device.OffsetIs16Bit, 1u);
    EXPECT_EQ(device.SlaveAddress, 0x52u);
  }
}

}  // namespace
}  // namespace nic_mac_test
