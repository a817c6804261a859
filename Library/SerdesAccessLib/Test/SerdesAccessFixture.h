// A two-socket board for the SerDes access library: the boot configuration
// block, the gated debug port with the gate open, the I2C controllers at
// standard timing, both sockets' SerDes macros and the bridge to socket 1
// at 0x40 on socket 0's controller 4. What the library prints is what
// reached the UART.

#pragma once

#include <Library/SerdesAccessLib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Host/Devices/I2c/I2cController.h"
#include "Host/Devices/Serdes/SerdesBridge.h"
#include "Host/Devices/Serdes/SerdesMacro.h"
#include "Host/Testing/BoardTest.h"

namespace serdes_test {

inline constexpr uint8_t kBridgeAddress = 0x40;
inline constexpr uint32_t kBridged = 0x5A5A5A5A;

class SerdesAccessTest : public host::testing::BoardTest {
 protected:
  // board: more board-file text for the serdes section's bridge, merged
  // after the fixture's ("faults": [...]).
  explicit SerdesAccessTest(std::string bridge_extra = {});
  void SetUp() override;

  void SetRemoteWord(uint32_t word);
  void SetBlockWord(uint32_t offset, uint32_t word);
  void SetBlockByte(uint32_t offset, uint8_t byte);
  void SetDebugGate(uint32_t word);

  host::SerdesMacro& Macro(unsigned socket, unsigned macro);
  host::SerdesBridge& Bridge();
  host::I2cController& BridgeController();

  // What reached the UART since the start or the last ClearLog, lines
  // ending in "\n".
  std::string Log();
  size_t TimesLogged(const std::string& text);
  void ClearLog();

  // The bus events on the bridge's controller as text, one a word:
  // "START 0x40 W", "RESTART 0x40 R", "0x2a" (a byte written), "R" (a
  // byte read), "STOP", "ABORT".
  std::vector<std::string> BusWords();
};

// The stream words a request of these bytes makes: START, the bytes, STOP.
std::vector<std::string> Transfer(const std::vector<uint8_t>& bytes);
// A command byte, then count bytes read behind a repeated START.
std::vector<std::string> ReadBack(uint8_t command, size_t count);
std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts);

}  // namespace serdes_test
