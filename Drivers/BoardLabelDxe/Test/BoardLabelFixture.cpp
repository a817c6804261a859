/*
 * Simulates a two-socket board, runs the driver's entry on it and turns the results into values a
 * test can compare. A test sets the label file or the socket-count word first and then calls
 * RunEntry, which empties the captured log and looks up the protocol again. Records reads the
 * tables through that protocol pointer, while Logged searches the serial output and LabelFileReads
 * counts exchanges at the BMC.
 */
#include "BoardLabelFixture.h"

#include <BmcFiles.h>
#include <IpmiOemCommands.h>
#include <Library/BootConfigBlockLib.h>
#include <Library/UefiBootServicesTableLib.h>

#include <cstring>
#include <regex>

#include "BoardLabelDxe.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Bmc/Services/FileStore/BmcFileStore.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Library/PlatformSupportLib/BmcChannelInternal.h"

namespace board_label_test {

namespace {

constexpr const char* kBoard = R"({
  "ipmi": {"pollCount": 20},
  "bootConfigBlock": [
    {"offset": "0x310", "u8": "0xAA", "comment": "not a single-socket board"},
    {"offset": "0x1170", "u32": 2, "comment": "socket count"}
  ]
})";

// The same offset as the "socket count" entry in kBoard; the two have to change together.
constexpr UINTN kSocketCountWord = 0x1170;

std::string Escaped(std::string_view text) {
  static const std::regex kSpecial(R"([.^$|()\[\]{}*+?\\])");
  // The replacement puts a backslash before each match, so "a.b" becomes "a\.b".
  return std::regex_replace(std::string(text), kSpecial, R"(\$&)");
}

}  // namespace

// GoogleTest finds this by argument-dependent lookup, so it must stay in Rec's namespace. The
// casts make the bytes print as numbers, not characters.
void PrintTo(const Rec& rec, std::ostream* os) {
  *os << "{" << int(rec.socket) << ", " << int(rec.b1) << ", " << int(rec.b2) << ", " << int(rec.b3) << ", \""
      << rec.silk << "\"}";
}

std::string At(std::string_view function, std::string_view rest) {
  // The line number is matched as any digits, so moving code in the driver does not break a test.
  return "\\[" + Escaped(function) + "\\]\\[\\d+L\\]" + Escaped(rest);
}

std::string Exactly(std::string_view line) { return Escaped(line); }

BoardLabelTest::BoardLabelTest() : BoardTest({{"bootConfigBlock", "bmc", "ipmi"}, kBoard}) {}

void BoardLabelTest::SetUp() {
  BoardTest::SetUp();
  host::testing::ClearCapturedSerialOutput();
}

host::BmcModel& BoardLabelTest::bmc() { return part<host::BmcPart>().bmc(); }

void BoardLabelTest::SetLabelFile(std::string_view text) {
  bmc().Service<host::BmcFileStore>().SetFile(BMC_FILE_SILK_LABELS, text);
}

void BoardLabelTest::SetSocketCountWord(uint32_t word) { BootConfigWriteAt<UINT32>(kSocketCountWord, word); }

EFI_STATUS BoardLabelTest::RunEntry() {
  // The IPMI client keeps the provider it found, which a reboot replaces.
  IpmiInterfaceLibForgetProtocol();
  host::testing::ClearCapturedSerialOutput();
  EFI_STATUS status = BoardLabelDxeEntryPoint(core().image_handle(), core().system_table());
  // Reset first, so that an entry that installs nothing does not leave the pointer of an earlier
  // run.
  silk = nullptr;
  VOID* interface = nullptr;
  if (gBS->LocateProtocol(&gSilkProtocolGuid, nullptr, &interface) == EFI_SUCCESS) {
    silk = static_cast<SILK_PROTOCOL*>(interface);
  }
  return status;
}

std::vector<Rec> BoardLabelTest::Records(uint32_t type) {
  SILK_RECORD* records = nullptr;
  UINT32 count = 0;
  std::vector<Rec> out;
  if (silk == nullptr || silk->GetSilkTable(type, &records, &count) != EFI_SUCCESS) return out;
  for (UINT32 i = 0; i < count; ++i) {
    const SILK_RECORD& r = records[i];
    // Bounded, so that a label without a NUL fails the test below instead of being read past its
    // field.
    size_t length = strnlen(r.Silk, sizeof(r.Silk));
    EXPECT_LT(length, sizeof(r.Silk)) << "record " << i << "'s label has no NUL";
    // The PCIe names serve for memory records too: Rec relies on both kinds sharing these bytes.
    out.push_back({r.Socket, r.RootPortDeviceId, r.DeviceType, r.SlotId, std::string(r.Silk, length)});
  }
  return out;
}

size_t BoardLabelTest::LabelFileReads() {
  return bmc()
      .Exchanges(host::IpmiMatch::FileStep(IPMI_OEM_SUB_FILE_READ, BMC_FILE_SILK_LABELS, BMC_FILE_STEP_END))
      .size();
}

std::string BoardLabelTest::Log() { return host::testing::CapturedSerialText(); }

bool BoardLabelTest::Logged(const std::string& pattern) {
  // The pattern needs a newline after it, so a last line that is still unfinished does not match.
  return std::regex_search(Log(), std::regex("(^|\n)" + pattern + "\n"));
}

}  // namespace board_label_test
