// The platform's SPI flash protocol on a board: what Erase, Write and Read
// do to the flash array and what the firmware sees of it, the failures a
// board sets, the calls it refuses, and what a boot hands over.

#include <gtest/gtest.h>

#include <Protocol/ZemaSpiFlash.h>

#include <cstring>
#include <vector>

#include "Host/Board/SpiFlash/SpiFlashPart.h"
#include "Host/Board/SpiFlash/SpiFlashProvider.h"
#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Devices/Flash/FlashPart.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/BoardTest.h"

namespace host::board {
namespace {

// Fixture for a board with the flash and its protocol. Bytes can be seen three ways, through the
// protocol, the flash area and the read window, so that tests can tell them apart.
class SpiFlashTest : public testing::BoardTest {
 protected:
  // The default board holds four known bytes at 0x1000; derived fixtures pass other JSON to set
  // failures or leave the protocol out.
  explicit SpiFlashTest(std::string board = R"({"flash": {"contents": [{"offset": "0x1000", "hex": "11 22 33 44"}]}})")
      : BoardTest({{"flash", "spiFlash"}, std::move(board)}) {}

  // Looked up anew on each use, because a reboot brings a new core and a new protocol record; a
  // pointer kept across Reboot would be stale.
  ZEMA_SPI_FLASH_PROTOCOL* Spi() {
    void* found = nullptr;
    EXPECT_EQ(core().boot().table()->LocateProtocol(&gZemaSpiFlashProtocolGuid, nullptr, &found), EFI_SUCCESS);
    return static_cast<ZEMA_SPI_FLASH_PROTOCOL*>(found);
  }
  std::vector<uint8_t> Read(uint32_t offset, size_t length) {
    // The 0xEE fill is neither the erased value nor a byte the tests write, so a byte the read
    // missed stands out.
    std::vector<uint8_t> bytes(length, 0xEE);
    EXPECT_EQ(Spi()->Read(Spi(), offset, bytes.data(), length), EFI_SUCCESS);
    return bytes;
  }
  // What firmware reads through the flash area, and through the window.
  std::vector<uint8_t> Area(uint64_t offset, size_t length) {
    const uint8_t* p = machine().bus().RamPointer(memory_map::kFlashArea.base + offset, length);
    // An empty result means the area isn't mapped; the test without the protocol relies on that.
    return p ? std::vector<uint8_t>(p, p + length) : std::vector<uint8_t>();
  }
  uint8_t Window(uint64_t offset) {
    return static_cast<uint8_t>(machine().bus().Read(memory_map::kSpiFlash.base + offset, 1));
  }
  // Needs a running boot on a board with the protocol: the pointer is null otherwise. Fetch it
  // again after Reboot, which replaces the provider.
  SpiFlashProvider& provider() { return *part<SpiFlashPart>().provider(); }
};

// Follows one small range through erase, overwrite and reboot, checking the neighbouring bytes as
// well as the changed ones.
TEST_F(SpiFlashTest, EraseSetsTheRangeWriteLeavesTheBytesReadCopies) {
  EXPECT_EQ(Read(0x1000, 4), (std::vector<uint8_t>{0x11, 0x22, 0x33, 0x44}));

  EXPECT_EQ(Spi()->Erase(Spi(), 0x1001, 2), EFI_SUCCESS);
  EXPECT_EQ(Read(0x1000, 4), (std::vector<uint8_t>{0x11, 0xFF, 0xFF, 0x44}));

  // A write without an erase leaves exactly the bytes given, 0 bits turned
  // back to 1 as well.
  uint8_t bytes[] = {0xF0, 0x0F, 0xAA};
  EXPECT_EQ(Spi()->Write(Spi(), 0x1000, bytes, sizeof(bytes)), EFI_SUCCESS);
  // Starts one byte early and ends one late. The write turned 11 FF FF into F0 0F AA, while 44 and
  // the erased bytes on both sides must stay.
  EXPECT_EQ(Read(0x0FFF, 6), (std::vector<uint8_t>{0xFF, 0xF0, 0x0F, 0xAA, 0x44, 0xFF}));
  EXPECT_EQ(Window(0x1001), 0x0F) << "the read window shows the write at once";
  EXPECT_EQ(Area(0x1001, 1), std::vector<uint8_t>{0x22}) << "the flash area is what the boot started with";

  EXPECT_EQ(provider().Count(SpiFlashCall::kErase), 1u);
  EXPECT_EQ(provider().Count(SpiFlashCall::kWrite), 1u);
  // The three are the protocol reads made by Read above; Window and Area go through the bus and
  // count for nothing here.
  EXPECT_EQ(provider().Count(SpiFlashCall::kRead), 3u);
  // Entry 0 is the first read, so entry 1 is the erase.
  EXPECT_EQ(provider().Calls()[1].offset, 0x1001u);
  EXPECT_EQ(provider().Calls()[1].length, 2u);

  // Only a new boot refreshes the flash area, which until now still showed the old 0x22.
  Reboot(ResetKind::kPowerLoss);
  EXPECT_EQ(Area(0x1000, 4), (std::vector<uint8_t>{0xF0, 0x0F, 0xAA, 0x44})) << "the flash keeps the writes";
  EXPECT_EQ(Read(0x1000, 1), std::vector<uint8_t>{0xF0});
  EXPECT_EQ(provider().Count(SpiFlashCall::kWrite), 0u) << "each boot counts its own calls";
}

// Measures the virtual clock around single calls. The protocol lookups fall inside the measured
// span, so the exact match also needs them to cost no time.
TEST_F(SpiFlashTest, CallsCostVirtualTimeByTheirSize) {
  struct Case {
    const char* what;
    SpiFlashCall call;
    size_t length;
    uint64_t ns;
  };
  // With the provider's rates these come to 150 ms, 300 ms, 1024 * 2500 ns = 2.56 ms and 65536 *
  // 50 ns = 3.2768 ms.
  const Case cases[] = {
      {"an erase of one byte is a block's", SpiFlashCall::kErase, 1, SpiFlashProvider::kEraseBlockNs},
      {"an erase of a block and a byte is two", SpiFlashCall::kErase, 0x10001, 2 * SpiFlashProvider::kEraseBlockNs},
      {"a write", SpiFlashCall::kWrite, 1024, 1024 * SpiFlashProvider::kWriteByteNs},
      {"a read", SpiFlashCall::kRead, 0x10000, 0x10000 * SpiFlashProvider::kReadByteNs},
  };
  // Sized for the longest case, so each row can share it.
  std::vector<uint8_t> buffer(0x10001);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint64_t start = machine().clock().Now();
    EFI_STATUS status = c.call == SpiFlashCall::kErase ? Spi()->Erase(Spi(), 0, c.length)
                        : c.call == SpiFlashCall::kWrite ? Spi()->Write(Spi(), 0, buffer.data(), c.length)
                                                         : Spi()->Read(Spi(), 0, buffer.data(), c.length);
    EXPECT_EQ(status, EFI_SUCCESS);
    EXPECT_EQ(machine().clock().Now() - start, c.ns);
  }
}

// Covers both sides of the range check, a missing buffer and a foreign protocol pointer, then
// reads a known byte to show the flash is unchanged.
TEST_F(SpiFlashTest, CallsThatCannotBeMetAreRefusedAndChangeNothing) {
  uint8_t byte = 0;
  const uint32_t end = static_cast<uint32_t>(part<FlashPart>().flash().size());
  struct Case {
    const char* what;
    EFI_STATUS status;
    size_t faults;
  };
  // The calls run here, in row order, while the table is built; the loop only compares the
  // statuses. The last row sits exactly at the end with length 0 and no buffer, which is allowed.
  const Case cases[] = {
      {"erase past the end", Spi()->Erase(Spi(), end - 1, 2), 1},
      {"write past the end", Spi()->Write(Spi(), end, &byte, 1), 1},
      {"read with a length that wraps", Spi()->Read(Spi(), 1, &byte, ~UINTN{0}), 1},
      {"write without a buffer", Spi()->Write(Spi(), 0, nullptr, 1), 1},
      {"a read of nothing", Spi()->Read(Spi(), end, nullptr, 0), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.status, c.faults ? EFI_INVALID_PARAMETER : EFI_SUCCESS);
  }
  // Four rows are refused and each records one fault; the read of nothing records none.
  EXPECT_EQ(machine().faults().Take(FaultKind::kDevice), 4u);
  // This table lives on the test's stack, not in the machine's memory, so the provider finds no
  // allocation for it and answers without recording a device fault.
  ZEMA_SPI_FLASH_PROTOCOL foreign{};
  EXPECT_EQ(Spi()->Read(&foreign, 0, &byte, 1), EFI_INVALID_PARAMETER);
  EXPECT_EQ(Read(0x1000, 1), std::vector<uint8_t>{0x11});
}

TEST_F(SpiFlashTest, ABootHandsOverItsCallsAsAFileAndReportFields) {
  uint8_t byte = 0x5A;
  ASSERT_EQ(Spi()->Write(Spi(), 0x20, &byte, 1), EFI_SUCCESS);
  Read(0x20, 1);
  // The report is built from what the part copied when it let go of the core, so the core is
  // released before the boot ends.
  board().ReleaseCore();
  BootRecord record = board().EndBoot();
  EXPECT_EQ(record.report["spiFlashCalls"]["write"], 1);
  EXPECT_EQ(record.report["spiFlashCalls"]["read"], 1);
  EXPECT_EQ(record.report["spiFlashCalls"]["erase"], 0);
  std::string transcript;
  for (const OutputFile& file : record.files.files()) {
    if (file.path == "spi-flash.txt") transcript.assign(file.bytes.begin(), file.bytes.end());
  }
  // Matches the padded columns: six hex digits for offset and length, then two spaces and the
  // status text.
  EXPECT_NE(transcript.find("Write offset 0x000020 length 0x000001  Success"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find("Read  offset 0x000020"), std::string::npos) << transcript;
}

class SpiFlashFaultTest : public SpiFlashTest {
 protected:
  // The write rule lets one call pass and fails the next; the erase rule has no skip and a count
  // of 0, so it fails from the first call on.
  SpiFlashFaultTest()
      : SpiFlashTest(R"({"flash": {"faults": [
            {"call": "write", "skip": 1, "count": 1, "status": "timeout"},
            {"call": "erase", "count": 0, "status": "writeProtected"}]}})") {}
};

// Checks status and flash contents together, since an injected failure must leave the bytes alone,
// then reboots to show the counters carry over.
TEST_F(SpiFlashFaultTest, TheBoardsFailuresAnswerBeforeTheCallActsAndCountAcrossTheRun) {
  uint8_t bytes[] = {1, 2};
  EXPECT_EQ(Spi()->Write(Spi(), 0, &bytes[0], 1), EFI_SUCCESS);
  EXPECT_EQ(Spi()->Write(Spi(), 1, &bytes[1], 1), EFI_TIMEOUT) << "the second write fails";
  EXPECT_EQ(Read(0, 2), (std::vector<uint8_t>{1, 0xFF})) << "and writes nothing";
  EXPECT_EQ(Spi()->Erase(Spi(), 0, 1), EFI_WRITE_PROTECTED);
  EXPECT_EQ(Read(0, 1), std::vector<uint8_t>{1});
  // Entry 1 is the second write: a call failed by a rule is still logged, with the status it got.
  EXPECT_EQ(provider().Calls()[1].status, EFI_TIMEOUT);

  Reboot(ResetKind::kCold);
  // The write rule has now seen two calls, so this one gives 2 - 1 = 1, which is not below its
  // count of 1.
  EXPECT_EQ(Spi()->Write(Spi(), 1, &bytes[1], 1), EFI_SUCCESS) << "the one failure of the run is spent";
  EXPECT_EQ(Spi()->Erase(Spi(), 0, 1), EFI_WRITE_PROTECTED) << "count 0 fails every one";
}

class NoSpiFlashProtocolTest : public SpiFlashTest {
 protected:
  NoSpiFlashProtocolTest() : SpiFlashTest(R"({"flash": {"protocol": false}})") {}
};

// With "protocol" false the part makes no provider, so the locate fails and provider() is null,
// while the flash area stays mapped.
TEST_F(NoSpiFlashProtocolTest, ABoardWithoutTheProtocolInstallsNone) {
  void* found = nullptr;
  EXPECT_EQ(core().boot().table()->LocateProtocol(&gZemaSpiFlashProtocolGuid, nullptr, &found), EFI_NOT_FOUND);
  EXPECT_EQ(part<SpiFlashPart>().provider(), nullptr);
  EXPECT_FALSE(Area(0, 1).empty()) << "the flash itself is there";
}

}  // namespace
}  // namespace host::board
