/*
 * Drives the UART through memory-mapped accesses at its bus address, as firmware would, and
 * compares the outcome with what the device object and the machine's fault record report. Each
 * test adds its own UART first, since the address is mapped only then.
 */
#include <Library/IoLib.h>

#include <gtest/gtest.h>

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

class Pl011UartTest : public testing::MachineTest {
 protected:
  Pl011Uart& AddUart(Pl011Uart::Config config = {}) { return AddDebugUart(machine, config); }
  static constexpr UINTN kBase = memory_map::kDebugUart.base;
  // What a polled debug port write does: wait while the FIFO is full, then
  // write the byte.
  static void PolledWrite(UINTN base, const std::string& text) {
    for (char c : text) {
      // Only the read itself can move virtual time here, so with transmit timing on the loop ends
      // only because accesses advance the clock.
      while (MmioRead32(base + Pl011Uart::kFr) & Pl011Uart::kFrTxff) {
      }
      MmioWrite8(base + Pl011Uart::kDr, static_cast<UINT8>(c));
    }
  }
};

TEST_F(Pl011UartTest, StartsAsTheEarlierStagesLeftItAndCaptures) {
  Pl011Uart& uart = AddUart();
  Pl011Uart::LineSettings s = uart.Settings();
  EXPECT_EQ(s.baud, 115207u) << "108 + 32/64 from 200 MHz";
  EXPECT_EQ(s.data_bits, 8u);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.stop_bits, 1u);
  EXPECT_TRUE(s.fifo_enabled);
  EXPECT_TRUE(s.enabled);
  PolledWrite(kBase, "hello\r\n");
  EXPECT_EQ(uart.Transmitted(), "hello\r\n");
  EXPECT_EQ(MmioRead32(kBase + 0xFE0), 0x11u) << "peripheral id";
}

TEST_F(Pl011UartTest, DivisorsTakeEffectWhenLineControlIsWritten) {
  Pl011Uart& uart = AddUart();
  UINTN base = kBase;
  // 57600 baud, 7 data bits, even parity, two stop bits.
  MmioWrite32(base + Pl011Uart::kCr, 0);
  MmioWrite32(base + Pl011Uart::kIbrd, 217);
  MmioWrite32(base + Pl011Uart::kFbrd, 1);
  // The new divisor is 64 * 217 + 1 = 13889, and 800,000,000 / 13889 = 57599.54, which rounds to
  // the 57600 expected after the line-control write.
  EXPECT_EQ(uart.Settings().baud, 115207u) << "not latched yet";
  MmioWrite32(base + Pl011Uart::kLcrH, (2u << 5) | Pl011Uart::kLcrPen | Pl011Uart::kLcrEps |
                                           Pl011Uart::kLcrStp2 | Pl011Uart::kLcrFen);
  MmioWrite32(base + Pl011Uart::kCr, Pl011Uart::kCrUarten | Pl011Uart::kCrTxe);
  Pl011Uart::LineSettings s = uart.Settings();
  EXPECT_EQ(s.baud, 57600u);
  EXPECT_EQ(s.data_bits, 7u);
  EXPECT_EQ(s.parity, 'E');
  EXPECT_EQ(s.stop_bits, 2u);
  // The setup done by Reset() is not counted, only the write above.
  EXPECT_EQ(uart.LineControlWrites(), 1u);
}

TEST_F(Pl011UartTest, ResetStateIsDisabledAndDropsOutput) {
  Pl011Uart::Config config;
  config.set_up_by_earlier_stages = false;
  Pl011Uart& uart = AddUart(config);
  EXPECT_FALSE(uart.Settings().enabled);
  // The polling does not hang on a disabled UART: dropped bytes are never queued, so the full flag
  // stays clear.
  PolledWrite(kBase, "lost");
  EXPECT_EQ(uart.Transmitted(), "");
  EXPECT_EQ(uart.DroppedBytes(), 4u);
}

TEST_F(Pl011UartTest, TimedFifoFillsAndAWaitingWriterLosesNothing) {
  Pl011Uart& uart = AddUart();
  uart.SetTransmitTiming(true);
  // With 32 entries, byte 100 fits only after 68 have completed, at about 68 * 86,800 = 5,902,400
  // ns. The bound below uses 86,000 to leave some slack.
  std::string text(100, 'x');
  uint64_t start = machine.clock().Now();
  PolledWrite(kBase, text);
  EXPECT_EQ(uart.Transmitted(), text);
  EXPECT_EQ(uart.DroppedBytes(), 0u);
  // 68 bytes had to leave the line before the last one fit: 10 bit times
  // of 1/115207 s each.
  EXPECT_GE(machine.clock().Now() - start, 68u * 86'000);
}

TEST_F(Pl011UartTest, WritingIntoAFullFifoLosesTheByteAndFaults) {
  Pl011Uart& uart = AddUart();
  uart.SetTransmitTiming(true);
  // The first 32 bytes fill the FIFO and the 33rd is lost. This relies on all the writes taking
  // less virtual time than one frame, 86,800 ns, or an entry would free up.
  for (int i = 0; i < 33; ++i) MmioWrite8(kBase + Pl011Uart::kDr, 'y');
  EXPECT_EQ(uart.Transmitted().size(), 32u);
  EXPECT_EQ(uart.DroppedBytes(), 1u);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 1u);
}

TEST_F(Pl011UartTest, WideAndReservedAccessesAreDeviceFaults) {
  AddUart();
  // The flag register's offset 0x018 is a multiple of 8, so only the width breaks the rules. The
  // write below is a proper word access, but to an offset that Write() does not know.
  MmioRead64(kBase + Pl011Uart::kFr);
  MmioWrite32(kBase + 0x100, 1);
  EXPECT_EQ(machine.faults().Take(FaultKind::kDevice), 2u);
}

}  // namespace
}  // namespace host
