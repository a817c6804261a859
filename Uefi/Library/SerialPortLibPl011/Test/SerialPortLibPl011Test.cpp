#include <Uefi.h>

#include <Library/DebugLib.h>
#include <Library/SerialPortLib.h>

#include <gtest/gtest.h>

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

class SerialPortLibPl011Test : public testing::MachineTest {
 protected:
  Pl011Uart& AddUart(bool set_up_by_earlier_stages) {
    Pl011Uart::Config config;  // the debug UART's clock
    config.set_up_by_earlier_stages = set_up_by_earlier_stages;
    return AddDebugUart(machine, config);
  }
};

TEST_F(SerialPortLibPl011Test, InitializeSetsUpAPortInResetStateForDebugOutput) {
  Pl011Uart& uart = AddUart(/*set_up_by_earlier_stages=*/false);
  ASSERT_EQ(SerialPortInitialize(), EFI_SUCCESS);
  Pl011Uart::LineSettings s = uart.Settings();
  EXPECT_TRUE(s.enabled);
  EXPECT_EQ(s.baud, 115207u);
  EXPECT_EQ(s.data_bits, 8u);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.stop_bits, 1u);

  DEBUG((DEBUG_INFO, "port %a\n", "up"));
  EXPECT_EQ(uart.Transmitted(), "port up\r\n");
}

TEST_F(SerialPortLibPl011Test, EveryImageInitializingAGoodPortLeavesItRunning) {
  Pl011Uart& uart = AddUart(/*set_up_by_earlier_stages=*/true);
  uart.SetTransmitTiming(true);
  UINT8 text[] = "first image\n";
  SerialPortWrite(text, sizeof(text) - 1);
  // The next image's constructor must not cut off what is still in flight.
  ASSERT_EQ(SerialPortInitialize(), RETURN_SUCCESS);
  EXPECT_EQ(uart.LineControlWrites(), 0u);
  EXPECT_EQ(uart.Transmitted(), "first image\n");

  uart.Receive("k");
  EXPECT_TRUE(SerialPortPoll());
  UINT8 byte = 0;
  EXPECT_EQ(SerialPortRead(&byte, 1), 1u);
  EXPECT_EQ(byte, 'k');
}

}  // namespace
}  // namespace host
