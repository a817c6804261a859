/*
 * Puts the board and the driver's global records into a known state before each test and takes
 * down afterwards what the test left. The card table in gSalGlobal is how ReleaseCards finds the
 * cards, so it has to run before the next SetUp zeroes that record. The log helpers all read one
 * captured serial text, and the journal helpers reduce traced bus writes to address and value
 * pairs that a test can compare.
 */
#include "Test/SasBoardTest.h"

#include <cstring>
#include <ostream>

#include "Discovery/Saini.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Sal/SalDevice.h"
#include "Sal/SalMessage.h"

namespace storlink_test {

SasBoardTest::SasBoardTest()
    : BoardTest({{"bootConfigBlock", "sas", "socketVersion"},
                 R"({"sas": [{"row": 0}, {"row": 1, "busy": true}, {"row": 2}, {"row": 3}],
                     "socketVersionBits": [false, true]})"}) {}

void SasBoardTest::SetUp() {
  BoardTest::SetUp();
  // The records as a freshly loaded image has them.
  std::memset(&gSalGlobal, 0, sizeof(gSalGlobal));
  // Zeroing also cleared the print levels, and at 0 only level-1 messages would be printed.
  gSalGlobal.uiPrintLevel = SAS_PRINT_LEVEL_AT_START;
  std::memset(&gVerdoGlobal, 0, sizeof(gVerdoGlobal));
  gVerdoGlobal.uiPrintLevel = SAS_PRINT_LEVEL_AT_START;
  std::memset(&gSainiGlobal, 0, sizeof(gSainiGlobal));
  StandIns() = StandInCalls{};
  ClearLog();
}

void SasBoardTest::TearDown() {
  // The cards are released while the board is still up.
  ReleaseCards();
  BoardTest::TearDown();
}

// Walks every slot of the table. Cards without READY own nothing but themselves here, while a
// probed card also has discovery, message, device and engine memory.
void SasBoardTest::ReleaseCards() {
  for (UINT32 id = 0; id < SAL_MAX_CARD_NUM; ++id) {
    SAL_CARD* card = SAL_GetCard(id);
    if (card == nullptr) continue;
    if ((card->uiFlag & SAL_CARD_FLAG_READY) == 0) {  // made by a test, not by a probe
      SAL_PutCard(card);
      continue;
    }
    // The engine's record is reached through the card, so the card itself is put back last.
    VERDO_CARD* engine = VERDO_CARD_OF(card);
    SAINI_ReleaseDiscRsc(id);
    SAL_MsgRscFree(card);
    SAL_DevFree(card);
    Verdo_FreeVerdoReqMem(engine);
    Verdo_FreeVerdoDevMem(engine);
    Verdo_FreeHwMem(engine);
    SAL_PutCard(card);
  }
}

SAS_INIT_CONFIG SasBoardTest::ConfigOfRow(unsigned row) {
  SAS_INIT_CONFIG config;
  SasInitConfigFromRow(&config, &gSasCtrlCfgBuiltIn[row]);
  return config;
}

// Only writes are recorded, and only while the returned capture is in use.
std::unique_ptr<host::TraceCapture> SasBoardTest::Journal(uint64_t first, uint64_t last) {
  return machine().trace().Start({first, last, host::AccessKind::kWrite});
}

std::string SasBoardTest::Log() {
  // The serial port ends lines with CR LF.
  std::string text = host::testing::CapturedSerialOutput();
  std::string lines;
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only when an LF follows it, so "a\r\n" becomes "a\n" and a lone CR stays
    // visible.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}
bool SasBoardTest::Logged(const std::string& text) { return Log().find(text) != std::string::npos; }
void SasBoardTest::ClearLog() { host::testing::ClearCapturedSerialOutput(); }

std::vector<Write> WritesOf(const host::TraceCapture& capture) {
  std::vector<Write> writes;
  for (const host::BusAccess& access : capture.Writes()) {
    // Values are cut to their low 32 bits, the width of the registers compared.
    writes.push_back({access.address, static_cast<uint32_t>(access.value)});
  }
  return writes;
}

// Found by GoogleTest through the argument's type, so a failed comparison shows hexadecimal
// addresses and values instead of raw bytes.
void PrintTo(const Write& write, std::ostream* os) {
  *os << std::hex << "0x" << write.address << " := 0x" << write.value;
}

}  // namespace storlink_test
