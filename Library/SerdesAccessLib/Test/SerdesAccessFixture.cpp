/*
 * Builds a simulated two-socket board from JSON text and lets the SerDes tests set its inputs and
 * observe what the library does to it. The constructor hands the parts and the text to BoardTest,
 * and SetUp then fills the library's macro table. The setters change configuration words that the
 * library reads on later calls, while the device accessors return the live models. Results come
 * back as text, from the UART output or the I2C bus events. The free functions at the end build
 * expected event lists in the same wording as BusWords, so that whole sequences can be compared
 * directly.
 */
#include "SerdesAccessFixture.h"

#include <algorithm>
#include <cstdio>

#include "Host/Board/BootConfigBlock/BootConfigBlockPart.h"
#include "Host/Devices/I2c/I2cControllers.h"
#include "Host/Devices/I2c/I2cPart.h"
#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/Devices/Pl011Uart/Pl011UartPart.h"
#include "Host/Devices/Serdes/SerdesMacros.h"
#include "Host/Devices/Serdes/SerdesPart.h"
#include "Host/Machine/MemoryMap.h"

namespace serdes_test {
namespace {

// The raw string stops inside the bridge object, so extra text joins it as further members after a
// comma. The last three braces close the bridge, the serdes section and the board.
std::string Board(const std::string& bridge_extra) {
  return R"({
    "bootConfigBlock": [
      {"offset": "0x310", "u8": "0xAA"},
      {"offset": "0xC00", "u8": "0x03"},
      {"offset": "0x1170", "u32": 2}
    ],
    "debugGateWord": "0x55",
    "hobs": [{"guid": "F8870015-6994-4B98-95A2-BD56DA91C07F"}],
    "serdes": {"sockets": [0, 1], "bridge": {"address": "0x40", "socket": 1)" +
         (bridge_extra.empty() ? "" : ", " + bridge_extra) + "}}}";
}

// A byte such as 0x2a takes five characters with the terminator; a value of more than five hex
// digits would be cut.
std::string Hex(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%02x", value);
  return text;
}

}  // namespace

SerdesAccessTest::SerdesAccessTest(std::string bridge_extra)
    : BoardTest({{"bootConfigBlock", "debugGate", "uart", "hobs", "i2c", "serdes"},
                 Board(bridge_extra)}) {}

// The macro table is a global that outlives each test, so its bases are set again for every one.
void SerdesAccessTest::SetUp() {
  BoardTest::SetUp();
  InitSerdesWindowTable();
}

// The offset counts from the start of the block, as in the board text; the base is added here.
void SerdesAccessTest::SetBlockWord(uint32_t offset, uint32_t word) {
  part<host::board::BootConfigBlockPart>().block().Write(BOOT_CONFIG_BLOCK_BASE + offset, &word, 4);
}

void SerdesAccessTest::SetBlockByte(uint32_t offset, uint8_t byte) {
  part<host::board::BootConfigBlockPart>().block().Write(BOOT_CONFIG_BLOCK_BASE + offset, &byte, 1);
}

void SerdesAccessTest::SetRemoteWord(uint32_t word) { SetBlockWord(BootConfigSerdesRemoteAccess.Offset, word); }

void SerdesAccessTest::SetDebugGate(uint32_t word) {
  machine().bus().Write(host::memory_map::kDebugGateWord, 4, word);
}

host::SerdesMacro& SerdesAccessTest::Macro(unsigned socket, unsigned macro) {
  return part<host::SerdesPart>().macros().At(socket, macro);
}

// Dereferences the pointer unchecked, which holds because Board puts a bridge in every board.
host::SerdesBridge& SerdesAccessTest::Bridge() { return *part<host::SerdesPart>().bridge(); }

host::I2cController& SerdesAccessTest::BridgeController() {
  return part<host::I2cPart>().controllers().At(0, host::memory_map::kSerdesBridgeI2cPort);
}

std::string SerdesAccessTest::Log() {
  // The print library ends each line with "\r\n".
  std::string log = part<host::Pl011UartPart>().uart().Transmitted();
  log.erase(std::remove(log.begin(), log.end(), '\r'), log.end());
  return log;
}

// Counts matches that do not overlap. The text must not be empty: an empty match would not move
// the search on, and the loop would not end.
size_t SerdesAccessTest::TimesLogged(const std::string& text) {
  std::string log = Log();
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) {
    count++;
  }
  return count;
}

void SerdesAccessTest::ClearLog() { part<host::Pl011UartPart>().uart().ClearTransmitted(); }

// A byte or address the target did not acknowledge gets " NACK" appended, as in "START 0x40 W
// NACK", so a refused transfer does not compare equal to a good one.
std::vector<std::string> SerdesAccessTest::BusWords() {
  using Kind = host::I2cController::BusEvent::Kind;
  std::vector<std::string> words;
  for (const auto& event : BridgeController().BusEvents()) {
    switch (event.kind) {
      case Kind::kStart:
      case Kind::kRestart:
        words.push_back(std::string(event.kind == Kind::kStart ? "START " : "RESTART ") +
                        Hex(event.address) + (event.read ? " R" : " W") + (event.ack ? "" : " NACK"));
        break;
      case Kind::kWrite:
        words.push_back(Hex(event.byte) + (event.ack ? "" : " NACK"));
        break;
      case Kind::kRead:
        // The value read is left out, so a comparison checks how many bytes were read but not what
        // they held.
        words.push_back("R");
        break;
      case Kind::kStop:
        words.push_back("STOP");
        break;
      case Kind::kAbort:
        words.push_back("ABORT");
        break;
    }
  }
  return words;
}

// The bytes 0x80 and 0x55 give "START 0x40 W", "0x80", "0x55", "STOP", with every byte taken as
// acknowledged.
std::vector<std::string> Transfer(const std::vector<uint8_t>& bytes) {
  std::vector<std::string> words{"START " + Hex(kBridgeAddress) + " W"};
  for (uint8_t byte : bytes) words.push_back(Hex(byte));
  words.push_back("STOP");
  return words;
}

// No STOP stands between the command and the read: the repeated START turns the direction while
// the bus stays held.
std::vector<std::string> ReadBack(uint8_t command, size_t count) {
  std::vector<std::string> words{"START " + Hex(kBridgeAddress) + " W", Hex(command),
                                 "RESTART " + Hex(kBridgeAddress) + " R"};
  for (size_t i = 0; i < count; ++i) words.push_back("R");
  words.push_back("STOP");
  return words;
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> words;
  for (const auto& part : parts) words.insert(words.end(), part.begin(), part.end());
  return words;
}

}  // namespace serdes_test
