// A two-socket board for the SerDes macro initialisations: the boot
// configuration block (socket count, lane records eight bytes apart), the
// sockets' version registers, both sockets' SerDes macros with their own
// behaviour (Host/Devices/Serdes/SerdesBehaviour.h) and their PCIe
// controllers. Every socket is reached directly. What the routines print
// is kept; SetUp computes the macro table's bases and clears the log.

#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Host/Devices/Serdes/SerdesMacro.h"
#include "Host/Machine/AccessTrace.h"
#include "Host/Testing/BoardTest.h"
#include "SerdesMacroAccess.h"

namespace serdes_init_test {

// The helpers are public: the tables of cases reach them.
class SerdesInitTest : public host::testing::BoardTest {
 protected:
  // socket0_newer: the socket version bit of socket 0.
  explicit SerdesInitTest(bool socket0_newer = false);
  void SetUp() override;

 public:
  host::SerdesMacro& Macro(unsigned socket, unsigned macro);
  host::SerdesBehaviour& Behaviour(unsigned socket, unsigned macro) { return Macro(socket, macro).behaviour(); }
  // Model side: the 16-bit value of slice register index (no hooks).
  uint16_t Slice(unsigned socket, unsigned macro, uint64_t index) { return Macro(socket, macro).SliceValue(index); }
  void SetSlice(unsigned socket, unsigned macro, uint64_t index, uint16_t value) {
    Macro(socket, macro).SetSliceValue(index, value);
  }
  uint32_t Control(unsigned socket, unsigned macro, uint64_t offset) {
    return static_cast<uint32_t>(Macro(socket, macro).control().Get(offset));
  }
  static unsigned FieldOf(uint16_t value, unsigned high, unsigned low) {
    return (value >> low) & ((1u << (high - low + 1)) - 1);
  }

  void SetBlockWord(uint32_t offset, uint32_t word);
  void SetBlockHalf(uint32_t offset, uint16_t half);
  void SetBlockByte(uint32_t offset, uint8_t byte);
  void SetBoardIdentity(uint32_t identity);
  void SetCpuKind(uint32_t kind);
  // The macro's lane record: function code, lane split, RX and TX
  // inversion bits.
  void SetLaneRecord(unsigned socket, unsigned macro, uint8_t function, uint8_t rx_invert, uint8_t tx_invert);

  // Every bus access to the macro's two windows from now on, and the
  // slice writes among them as register indices in time order.
  std::unique_ptr<host::TraceCapture> TraceMacro(unsigned socket, unsigned macro);
  static std::vector<uint64_t> SliceWriteIndices(const host::TraceCapture& trace, unsigned socket, unsigned macro);
  // The values written to one slice register, in time order.
  static std::vector<uint16_t> SliceWritesTo(const host::TraceCapture& trace, unsigned socket, unsigned macro,
                                             uint64_t index);

  // What the routines printed since SetUp or the last ClearLog, lines
  // ending in "\n".
  std::string Log();
  size_t TimesLogged(const std::string& text);
  void ClearLog();
};

// The image word that lands on R(0x18000 + 2k).
constexpr uint64_t ImageIndex(uint64_t k) { return 0x18000 + 2 * k; }
// The words below the calibration interface area, which the routines do
// not write once the image is in.
inline constexpr uint64_t kImageCodeWords = 0x3F62;

}  // namespace serdes_init_test
