/*
 * Runs the polled PL011 library against a simulated UART and checks both ends: the registers and
 * decoded line settings of the device, and the values handed back through the in-out arguments. A
 * test adds its UARTs through the fixture, which maps each one into a window of its own on the
 * machine's bus and remembers the base address. The library is then called with that base, as
 * firmware would call it. Set-up has to come first where a test starts from a UART that no earlier
 * stage has configured.
 */
#include <Uefi.h>

#include <Library/IoLib.h>
#include <Library/Pl011UartLib.h>

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/MachineTest.h"

namespace host {
namespace {

// At 200 MHz the library's divisor in 64ths is 800,000,000 / baud, rounded to the nearest; the
// expected IBRD and FBRD values below follow from that.
constexpr UINT32 kClockHz = 200'000'000;

// What a caller asks for; every field is in-out.
struct Request {
  // The zeros and Default values ask for the library's own defaults. After a successful call the
  // fields hold the settings in effect.
  UINT64 Baud = 0;
  UINT32 Fifo = 0;
  EFI_PARITY_TYPE Parity = DefaultParity;
  UINT8 DataBits = 0;
  EFI_STOP_BITS_TYPE StopBits = DefaultStopBits;
};

class Pl011UartLibTest : public testing::MachineTest {
 protected:
  // Each UART of a test gets its own window, from the debug UART's on.
  Pl011Uart& AddUart(bool set_up_by_earlier_stages) {
    Pl011Uart::Config config;
    config.set_up_by_earlier_stages = set_up_by_earlier_stages;
    Pl011Uart& uart = machine.Add<Pl011Uart>(machine, config);
    const memory_map::Window window = memory_map::kDebugUart;
    // The count of UARTs so far picks the window: the first gets window.base, the second
    // window.base + window.size. The entry is therefore added to the map only after the base is
    // computed.
    UINTN base = window.base + bases_.size() * window.size;
    machine.bus().AddDevice(base, window.size, uart, Pl011Uart::Rules());
    bases_[&uart] = base;
    return uart;
  }
  UINTN Base(const Pl011Uart& uart) const { return bases_.at(&uart); }

  // The request is taken by reference, so a test sees what the library writes back.
  RETURN_STATUS Initialize(const Pl011Uart& uart, Request& r, UINT32 clock = kClockHz) {
    return PL011UartInitializePort(Base(uart), clock, &r.Baud, &r.Fifo, &r.Parity, &r.DataBits,
                                   &r.StopBits);
  }

  // The line-setting registers as firmware reads them.
  std::array<UINT32, 4> Registers(const Pl011Uart& uart) const {
    UINTN base = Base(uart);
    return {MmioRead32(base + Pl011Uart::kIbrd), MmioRead32(base + Pl011Uart::kFbrd),
            MmioRead32(base + Pl011Uart::kLcrH), MmioRead32(base + Pl011Uart::kCr)};
  }

  std::map<const Pl011Uart*, UINTN> bases_;
};

TEST_F(Pl011UartLibTest, ZeroValuesSetUpTheDefaultLineAndReportIt) {
  Pl011Uart& uart = AddUart(/*set_up_by_earlier_stages=*/false);
  Request r;
  ASSERT_EQ(Initialize(uart, r), RETURN_SUCCESS);
  EXPECT_EQ(r.Baud, 115200u);
  EXPECT_EQ(r.Fifo, 32u);
  EXPECT_EQ(r.Parity, NoParity);
  EXPECT_EQ(r.DataBits, 8u);
  EXPECT_EQ(r.StopBits, OneStopBit);

  Pl011Uart::LineSettings s = uart.Settings();
  EXPECT_TRUE(s.enabled);
  // 800,000,000 / 115200 rounds to 6944, which is 108 * 64 + 32. The rate that results is
  // 200,000,000 / (16 * 108.5), or 115207.
  EXPECT_EQ(s.baud, 115207u) << "IBRD 108, FBRD 32: the nearest divisor";
  EXPECT_EQ(s.data_bits, 8u);
  EXPECT_EQ(s.parity, 'N');
  EXPECT_EQ(s.stop_bits, 1u);
  EXPECT_TRUE(s.fifo_enabled);
}

// The divisors check the rounding as well: 57600 baud gives 13888.9, rounded up to 13889 = 217 *
// 64 + 1, while 9600 gives 83333.3, rounded down to 83333 = 1302 * 64 + 5. 12,500,000 baud gives
// exactly 64, the smallest divisor accepted.
TEST_F(Pl011UartLibTest, EachLineSettingReachesTheRegisters) {
  struct Case {
    const char* name;
    Request request;
    UINT32 ibrd, fbrd;
    unsigned data_bits;
    char parity;
    unsigned stop_bits;
    bool fifo;
  } const cases[] = {
      {"57600 7E2", {57600, 32, EvenParity, 7, TwoStopBits}, 217, 1, 7, 'E', 2, true},
      {"9600 5O1, FIFOs off", {9600, 1, OddParity, 5, OneStopBit}, 1302, 5, 5, 'O', 1, false},
      {"mark parity", {115200, 0, MarkParity, 8, OneStopBit}, 108, 32, 8, 'M', 1, true},
      {"space parity", {115200, 0, SpaceParity, 6, OneStopBit}, 108, 32, 6, 'S', 1, true},
      {"fastest divisor", {12'500'000, 0, NoParity, 8, OneStopBit}, 1, 0, 8, 'N', 1, true},
      {"slowest divisor", {191, 0, NoParity, 8, OneStopBit}, 65445, 2, 8, 'N', 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new UART for each case, so no setting carries over from the one before.
    Pl011Uart& uart = AddUart(false);
    Request r = c.request;
    ASSERT_EQ(Initialize(uart, r), RETURN_SUCCESS);
    EXPECT_EQ(MmioRead32(Base(uart) + Pl011Uart::kIbrd), c.ibrd);
    EXPECT_EQ(MmioRead32(Base(uart) + Pl011Uart::kFbrd), c.fbrd);
    Pl011Uart::LineSettings s = uart.Settings();
    EXPECT_TRUE(s.enabled);
    EXPECT_EQ(s.data_bits, c.data_bits);
    EXPECT_EQ(s.parity, c.parity);
    EXPECT_EQ(s.stop_bits, c.stop_bits);
    EXPECT_EQ(s.fifo_enabled, c.fifo);
  }
}

// The baud cases lie just outside the divisor range of 64 to 4194240: 13,000,000 gives 62 and 190
// gives 4210526. A clock of 0 gives a divisor of 0.
TEST_F(Pl011UartLibTest, RefusedSettingsLeaveTheUartAndTheArgumentsAlone) {
  struct Case {
    const char* name;
    Request request;
    UINT32 clock = kClockHz;
  } const cases[] = {
      {"FIFO depth 2", {0, 2}},
      {"FIFO depth 64", {0, 64}},
      {"4 data bits", {0, 0, DefaultParity, 4}},
      {"9 data bits", {0, 0, DefaultParity, 9}},
      {"one and a half stop bits", {0, 0, DefaultParity, 0, OneFiveStopBits}},
      {"unknown stop bits", {0, 0, DefaultParity, 0, static_cast<EFI_STOP_BITS_TYPE>(4)}},
      {"unknown parity", {0, 0, static_cast<EFI_PARITY_TYPE>(6)}},
      {"divisor below 1", {13'000'000}},
      {"divisor above IBRD", {190}},
      {"no clock", {115200}, 0},
  };
  Pl011Uart& uart = AddUart(/*set_up_by_earlier_stages=*/true);
  const std::array<UINT32, 4> before = Registers(uart);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Request r = c.request;
    EXPECT_EQ(Initialize(uart, r, c.clock), RETURN_INVALID_PARAMETER);
    EXPECT_EQ(Registers(uart), before);
    // Comparing registers would miss a rewrite with equal values; the write count does not.
    EXPECT_EQ(uart.LineControlWrites(), 0u);
    EXPECT_EQ(r.Baud, c.request.Baud);
    EXPECT_EQ(r.Fifo, c.request.Fifo);
    EXPECT_EQ(r.DataBits, c.request.DataBits);
  }
  UINT64 baud = 0;
  UINT32 fifo = 0;
  EFI_PARITY_TYPE parity = DefaultParity;
  UINT8 bits = 0;
  EXPECT_EQ(PL011UartInitializePort(Base(uart), kClockHz, &baud, &fifo, &parity, &bits, NULL),
            RETURN_INVALID_PARAMETER);
  EXPECT_EQ(Registers(uart), before);
}

TEST_F(Pl011UartLibTest, APortRunningWithTheSameSettingsIsNotReprogrammed) {
  Pl011Uart& uart = AddUart(/*set_up_by_earlier_stages=*/true);  // 115200 8N1, FIFOs on
  Request same;
  ASSERT_EQ(Initialize(uart, same), RETURN_SUCCESS);
  Request explicit_same{115200, 32, NoParity, 8, OneStopBit};
  ASSERT_EQ(Initialize(uart, explicit_same), RETURN_SUCCESS);
  EXPECT_EQ(uart.LineControlWrites(), 0u);

  // The same registers on a disabled UART still need the UART enabled.
  MmioWrite32(Base(uart) + Pl011Uart::kCr, 0);
  // By now the first call has filled in this request, so it names the default settings explicitly.
  ASSERT_EQ(Initialize(uart, same), RETURN_SUCCESS);
  EXPECT_TRUE(uart.Settings().enabled);

  Request other{0, 0, EvenParity};
  ASSERT_EQ(Initialize(uart, other), RETURN_SUCCESS);
  // One write came from enabling the disabled UART again, the second from the change of parity.
  EXPECT_EQ(uart.LineControlWrites(), 2u);
  EXPECT_EQ(uart.Settings().parity, 'E');
}

TEST_F(Pl011UartLibTest, WritesWaitOnAFullFifoAndLoseNothing) {
  // A depth of 1 runs with the FIFOs disabled, so the writer has to wait far more often.
  for (UINT32 fifo : {32u, 1u}) {
    SCOPED_TRACE(fifo);
    Pl011Uart& uart = AddUart(false);
    Request r{0, fifo};
    ASSERT_EQ(Initialize(uart, r), RETURN_SUCCESS);
    uart.SetTransmitTiming(true);
    std::string text(80, 'w');
    uint64_t start = machine.clock().Now();
    EXPECT_EQ(PL011UartWrite(Base(uart), reinterpret_cast<UINT8*>(text.data()), text.size()),
              text.size());
    EXPECT_EQ(uart.Transmitted(), text);
    EXPECT_EQ(uart.DroppedBytes(), 0u);
    // All but the FIFO's worth had to leave the line first, 10 bit times each.
    EXPECT_GE(machine.clock().Now() - start, (80 - fifo) * 86'000u);
  }
}

TEST_F(Pl011UartLibTest, ReadTakesWhatHasArrivedWithoutWaiting) {
  Pl011Uart& uart = AddUart(true);
  UINT8 buffer[8] = {};
  EXPECT_FALSE(PL011UartPoll(Base(uart)));
  EXPECT_EQ(PL011UartRead(Base(uart), buffer, sizeof(buffer)), 0u);

  uart.Receive("ok!");
  EXPECT_TRUE(PL011UartPoll(Base(uart)));
  EXPECT_EQ(PL011UartRead(Base(uart), buffer, 2), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "ok");
  // Eight bytes are asked for but one is left, so the read returns 1 instead of waiting for more.
  EXPECT_EQ(PL011UartRead(Base(uart), buffer, sizeof(buffer)), 1u);
  EXPECT_EQ(buffer[0], '!');
  EXPECT_FALSE(PL011UartPoll(Base(uart)));
}

}  // namespace
}  // namespace host
