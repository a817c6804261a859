// A board for BoardLabelDxe: the boot configuration block with the
// two-socket machine's socket count, and the BMC behind the BT interface
// and the platform's IPMI provider, whose file store serves the label file.
// The tests run the driver's entry on it and query the protocol it
// installed.

#pragma once

#include <Uefi.h>

#include <Protocol/Silk.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/Testing/BoardTest.h"

namespace board_label_test {

// A record as the protocol serves it.
struct Rec {
  uint8_t socket = 0;
  uint8_t b1 = 0;  // RootPortDeviceId or LogicalChannelId
  uint8_t b2 = 0;  // DeviceType or PhysicalChannelId
  uint8_t b3 = 0;  // SlotId (0-based) or DimmId
  std::string silk;
  bool operator==(const Rec&) const = default;
};
void PrintTo(const Rec& rec, std::ostream* os);

// "[<function>][<n>L]" followed by rest, as a pattern for Logged.
std::string At(std::string_view function, std::string_view rest);
// A whole log line, matched as it stands.
std::string Exactly(std::string_view line);

class BoardLabelTest : public host::testing::BoardTest {
 protected:
  BoardLabelTest();
  void SetUp() override;

  // The BMC's label file (file 0x2A); none until set.
  void SetLabelFile(std::string_view text);
  // The socket-count word of the boot configuration block (2 on this board).
  void SetSocketCountWord(uint32_t word);
  host::BmcModel& bmc();

  // Runs BoardLabelDxe's entry and finds the protocol it installed (silk).
  EFI_STATUS RunEntry();
  // The records of table type, or none when the table reports an error.
  std::vector<Rec> Records(uint32_t type);
  // Whole reads of the label file that reached the BMC: its read-end
  // requests, one at the end of every read.
  size_t LabelFileReads();

  // The debug output since the entry started, "\r\n" as "\n".
  static std::string Log();
  // Whether a whole line of the log matches pattern (ECMAScript).
  static bool Logged(const std::string& pattern);

  SILK_PROTOCOL* silk = nullptr;
};

}  // namespace board_label_test
