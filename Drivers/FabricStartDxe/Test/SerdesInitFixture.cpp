/*
 * Builds a simulated two-socket board with SerDes and PCIe models and lets tests set up, trace and
 * read it back. Tests put settings into the boot configuration block, run a driver routine, and
 * then look at the macro model, the captured serial log or a bus trace. The block setters all
 * write through the board's model at an offset from the block's base. Traces cover only what
 * happens while they are held, so one has to be started before the routine under test.
 */
#include "SerdesInitFixture.h"

#include <algorithm>

#include "Host/Board/BootConfigBlock/BootConfigBlockPart.h"
#include "Host/Devices/Serdes/SerdesPart.h"
#include "Host/Devices/Serdes/SerdesMacros.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/CapturedSerialPort.h"

#include <BootConfigBlock.h>

namespace serdes_init_test {
namespace {

namespace mm = host::memory_map;

// Used both in the board description and in SetLaneRecord; the two must agree, or the driver would
// look for records at other offsets than the tests write.
constexpr uint32_t kLaneRecordStride = 8;

// Only socket 0's version bit can be chosen; socket 1's is false on every board.
std::string Board(bool socket0_newer) {
  return std::string(R"({
    "bootConfigBlock": [
      {"offset": "0x310", "u8": "0xAA"},
      {"offset": "0x1170", "u32": 2},
      {"offset": "0x1160", "u32": )") +
         std::to_string(kLaneRecordStride) + R"(}
    ],
    "socketVersionBits": [)" + (socket0_newer ? "true" : "false") + R"(, false],
    "serdes": {"sockets": [0, 1]},
    "pcie": {"sockets": [0, 1]}})";
}

}  // namespace

SerdesInitTest::SerdesInitTest(bool socket0_newer)
    : BoardTest({{"bootConfigBlock", "socketVersion", "serdes", "pcie"}, Board(socket0_newer)}) {}

// The board has to exist before the window table is set up. Clearing the log last makes tests
// count only their own lines.
void SerdesInitTest::SetUp() {
  BoardTest::SetUp();
  InitSerdesWindowTable();
  ClearLog();
}

host::SerdesMacro& SerdesInitTest::Macro(unsigned socket, unsigned macro) {
  return part<host::SerdesPart>().macros().At(socket, macro);
}

void SerdesInitTest::SetBlockWord(uint32_t offset, uint32_t word) {
  part<host::board::BootConfigBlockPart>().block().Write(BOOT_CONFIG_BLOCK_BASE + offset, &word, 4);
}

void SerdesInitTest::SetBlockHalf(uint32_t offset, uint16_t half) {
  part<host::board::BootConfigBlockPart>().block().Write(BOOT_CONFIG_BLOCK_BASE + offset, &half, 2);
}

void SerdesInitTest::SetBlockByte(uint32_t offset, uint8_t byte) {
  part<host::board::BootConfigBlockPart>().block().Write(BOOT_CONFIG_BLOCK_BASE + offset, &byte, 1);
}

void SerdesInitTest::SetBoardIdentity(uint32_t identity) { SetBlockWord(BootConfigBoardIdentity.Offset, identity); }

void SerdesInitTest::SetCpuKind(uint32_t kind) { SetBlockWord(BootConfigCpuKind.Offset, kind); }

// Bytes 1 and 2 of the record are left as they were.
void SerdesInitTest::SetLaneRecord(unsigned socket, unsigned macro, uint8_t function, uint8_t rx_invert,
                                   uint8_t tx_invert) {
  // Records run by socket, eleven macros to each: macro 5 of socket 1 is record 16, 128 bytes from
  // the start.
  uint32_t record = BootConfigSerdesLaneRecords.Offset + (macro + 11 * socket) * kLaneRecordStride;
  SetBlockByte(record + 0, function);
  SetBlockByte(record + 3, rx_invert);
  SetBlockByte(record + 4, tx_invert);
}

// One range covers both blocks, from the lower base to the last byte of the higher block. Anything
// lying between them is captured too. The end is inclusive, hence the - 1.
std::unique_ptr<host::TraceCapture> SerdesInitTest::TraceMacro(unsigned socket, unsigned macro) {
  mm::Window slice = mm::InSocket(mm::SerdesSliceBlock(macro), socket);
  mm::Window control = mm::InSocket(mm::SerdesControlBlock(macro), socket);
  uint64_t first = std::min(slice.base, control.base);
  uint64_t last = std::max(slice.base + slice.size, control.base + control.size) - 1;
  return machine().trace().Start({first, last});
}

// Indices come in time order with repeats kept, so tests can compare whole write sequences.
std::vector<uint64_t> SerdesInitTest::SliceWriteIndices(const host::TraceCapture& trace, unsigned socket,
                                                        unsigned macro) {
  mm::Window slice = mm::InSocket(mm::SerdesSliceBlock(macro), socket);
  std::vector<uint64_t> indices;
  for (const host::BusAccess& access : trace.Writes()) {
    // The trace also holds control-block writes, which have no slice index.
    if (access.address >= slice.base && access.address < slice.base + slice.size) {
      indices.push_back(host::SerdesMacro::SliceIndex(access.address - slice.base));
    }
  }
  return indices;
}

std::vector<uint16_t> SerdesInitTest::SliceWritesTo(const host::TraceCapture& trace, unsigned socket,
                                                    unsigned macro, uint64_t index) {
  // The reverse of the step above: the index is turned into a bus address, and only writes to
  // exactly that address count.
  uint64_t address = mm::InSocket(mm::SerdesSliceBlock(macro), socket).base + host::SerdesMacro::SliceOffset(index);
  std::vector<uint16_t> values;
  for (const host::BusAccess& access : trace.Writes()) {
    if (access.address == address) values.push_back(static_cast<uint16_t>(access.value));
  }
  return values;
}

std::string SerdesInitTest::Log() { return host::testing::CapturedSerialText(); }

// Matches do not overlap, as the search goes on after the end of each one. The text must not be
// empty, since the search would then never advance.
size_t SerdesInitTest::TimesLogged(const std::string& text) {
  std::string log = Log();
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) count++;
  return count;
}

void SerdesInitTest::ClearLog() { host::testing::ClearCapturedSerialOutput(); }

}  // namespace serdes_init_test
