// BootDoneDxe on a board with the boot configuration block, the debug gate
// and UART behind the platform's gated serial port, the management-unit
// mailbox, the secure firmware and the CPLD.
//
// The gate and end-of-POST words are fixed-area writes that never reach
// the bus, and SMC calls take no virtual time, so the order of the effects
// is taken from snapshots: at the management unit's doorbell, in the
// secure firmware's handler and at the CPLD's doorbell, each appended to
// one list.

#include "BootDoneDxe.h"

#include <CpldCommands.h>
#include <Library/BootConfigBlockLib.h>
#include <Library/PlatformSupport/DebugSerialPort.h>
#include <Library/UefiBootServicesTableLib.h>
#include <QmvMailbox.h>
#include <SipSmc.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Host/Devices/Cpld/Cpld.h"
#include "Host/Devices/Cpld/CpldPart.h"
#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/Devices/Pl011Uart/Pl011UartPart.h"
#include "Host/Devices/Qmv/QmvPart.h"
#include "Host/Devices/SecureFirmware/SecureFirmware.h"
#include "Host/Devices/SecureFirmware/SecureFirmwarePart.h"
#include "Host/DxeCore/DxeCore.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Testing/BoardTest.h"

namespace {

using host::board::Boot;

constexpr const char* kBoard = R"({
  "debugGateWord": "0x55",
  "hobs": [{"guid": "F8870015-6994-4B98-95A2-BD56DA91C07F", "comment": "opens the gate with the word"}]
})";

// One effect as seen when it happened, with both words and the log so far.
struct Effect {
  std::string what;
  uint32_t gate = 0;
  uint32_t post_end = 0;
  std::string serial;
};

class BootDoneDxeTest : public host::testing::BoardTest {
 protected:
  BootDoneDxeTest()
      : BoardTest({{"bootConfigBlock", "debugGate", "uart", "hobs", "qmv", "secureFirmware", "cpld"},
                   kBoard}) {}

  void SetUp() override {
    BoardTest::SetUp();
    Listen();
  }

  // Watches the effects on the models of the boot running.
  void Listen() {
    effects.clear();
    part<host::QmvPart>().mailbox().AddRingListener(
        [this](const host::QmvMailbox::Message& m) { Note("qmv kind " + std::to_string(m.kind)); });
    part<host::SecureFirmwarePart>().secure_firmware().On(SIP_SMC_END_OF_POST, [this](host::SmcCall&) {
      Note("smc");
    });
    part<host::CpldPart>().cpld().AddWriteListener([this](const host::Cpld::WriteRecord& write) {
      if (write.reg == host::Cpld::kDoorbell) Note("cpld doorbell");
    });
  }

  void Note(const std::string& what) { effects.push_back({what, GateWord(), PostEndWord(), Serial()}); }

  uint32_t GateWord() { return static_cast<uint32_t>(machine().bus().Read(host::memory_map::kDebugGateWord, 4)); }
  uint32_t PostEndWord() {
    return static_cast<uint32_t>(
        machine().bus().Read(host::memory_map::kBootConfigBlock.base + BootConfigPostEnd.Offset, 4));
  }
  std::string Serial() { return part<host::Pl011UartPart>().uart().Transmitted(); }

  std::vector<std::string> Order() const {
    std::vector<std::string> order;
    for (const Effect& effect : effects) order.push_back(effect.what);
    return order;
  }

  void ExitBootServices() { ASSERT_EQ(core().boot().ExitBootServices(core().image_handle()), EFI_SUCCESS); }

  std::vector<Effect> effects;
};

TEST_F(BootDoneDxeTest, TheSixStepsRunInOrderAtExitBootServices) {
  ASSERT_EQ(BootDoneDxeEntry(core().image_handle(), core().system_table()), EFI_SUCCESS);
  EXPECT_TRUE(effects.empty()) << "nothing happens before boot services end";
  ExitBootServices();

  ASSERT_EQ(Order(), (std::vector<std::string>{"qmv kind 5", "smc", "cpld doorbell"}));
  // 1 and 2: the log line, the gate open before the message, which has no payload.
  EXPECT_EQ(effects[0].serial, "Set post end flag(55)\r\n");
  EXPECT_EQ(effects[0].gate, DEBUG_GATE_OPEN);
  EXPECT_EQ(effects[0].post_end, 0u);
  const host::QmvMailbox::Message& message = part<host::QmvPart>().mailbox().Messages().at(0);
  EXPECT_EQ(message.length, 0u);
  EXPECT_EQ(message.words_written, 4u);
  // 3 and 4: the word before the call, which carries no argument.
  EXPECT_EQ(effects[1].post_end, BOOT_CONFIG_POST_ENDED);
  const auto calls = part<host::SecureFirmwarePart>().secure_firmware().CallsTo(SIP_SMC_END_OF_POST);
  ASSERT_EQ(calls.size(), 1u);
  for (int x = 1; x < 8; ++x) EXPECT_EQ(calls[0].x[x], 0u) << "x" << x;
  // 5 and 6: the boot state, then the last line.
  const auto commands = part<host::CpldPart>().cpld().mailbox().CommandsOf(CPLD_CMD_BIOS_BOOT_STATE);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].request, std::vector<uint8_t>{CPLD_BIOS_BOOT_STATE_COMPLETED});
  EXPECT_TRUE(commands[0].carried_out);
  EXPECT_EQ(effects[2].serial.find("BIOS boot completed."), std::string::npos);
  EXPECT_EQ(Serial(), "Set post end flag(55)\r\nBIOS boot completed.  \r\n");
  EXPECT_EQ(part<host::CpldPart>().cpld().mailbox().bios_boot_state(), CPLD_BIOS_BOOT_STATE_COMPLETED);
  // The board fails the test on any fault, an allocation in the callback among them.
}

TEST_F(BootDoneDxeTest, TheFirstLineIsPrintedOnlyWhenTheGateWasOpenBefore) {
  struct Case {
    uint32_t gate;
    const char* serial;
  };
  const Case cases[] = {
      {DEBUG_GATE_OPEN, "Set post end flag(55)\r\nBIOS boot completed.  \r\n"},
      {0x00, "BIOS boot completed.  \r\n"},
      {0x54, "BIOS boot completed.  \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("gate word " + std::to_string(c.gate));
    Reboot(host::board::ResetKind::kWarm);
    Listen();
    machine().bus().Write(host::memory_map::kDebugGateWord, 4, c.gate);
    ASSERT_EQ(BootDoneDxeEntry(core().image_handle(), core().system_table()), EFI_SUCCESS);
    ExitBootServices();
    EXPECT_EQ(Serial(), c.serial);
    EXPECT_EQ(GateWord(), DEBUG_GATE_OPEN) << "the gate stays open for the rest of the boot";
  }
}

TEST_F(BootDoneDxeTest, AnEndedPostIsLeftAsItIsAndTheOtherStepsRunUnchanged) {
  BootConfigWrite(BootConfigPostEnd, BOOT_CONFIG_POST_ENDED);
  ASSERT_EQ(BootDoneDxeEntry(core().image_handle(), core().system_table()), EFI_SUCCESS);
  ExitBootServices();
  EXPECT_EQ(Order(), (std::vector<std::string>{"qmv kind 5", "smc", "cpld doorbell"}));
  EXPECT_EQ(PostEndWord(), BOOT_CONFIG_POST_ENDED);
  EXPECT_EQ(effects[0].post_end, BOOT_CONFIG_POST_ENDED);
}

TEST_F(BootDoneDxeTest, AFailedStepIsLoggedAndTheLaterStepsStillRun) {
  struct Case {
    const char* what;
    bool mailbox_busy;
    bool cpld_refuses;
    std::vector<std::string> order;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"no free channel", true, false, {"smc", "cpld doorbell"},
       {"[ReportBiosEndToQmv] error : Not Ready"}},
      {"CPLD refuses", false, true, {"qmv kind 5", "smc", "cpld doorbell"},
       {"[SetBIOSBootState][", "L] Status = Unsupported\r\n"}},
      {"both", true, true, {"smc", "cpld doorbell"},
       {"[ReportBiosEndToQmv] error : Not Ready", "L] Status = Unsupported\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reboot(host::board::ResetKind::kWarm);
    Listen();
    if (c.mailbox_busy) part<host::QmvPart>().mailbox().SetBusyScript({{0xFC}});
    if (c.cpld_refuses) {
      host::CpldMailboxFaultRule rule;
      rule.command = CPLD_CMD_BIOS_BOOT_STATE;
      rule.fault = host::CpldMailboxFault::kStatus;
      rule.status = 1;
      part<host::CpldPart>().cpld().mailbox().Inject(rule);
    }
    ASSERT_EQ(BootDoneDxeEntry(core().image_handle(), core().system_table()), EFI_SUCCESS);
    ExitBootServices();

    EXPECT_EQ(Order(), c.order);
    EXPECT_EQ(PostEndWord(), BOOT_CONFIG_POST_ENDED);
    std::string serial = Serial();
    for (const std::string& text : c.logged) EXPECT_NE(serial.find(text), std::string::npos) << text;
    EXPECT_EQ(serial.substr(serial.size() - 24), "BIOS boot completed.  \r\n");
  }
}

// The core model injects no boot-service failures: the table member is
// swapped for the entry's call.
EFI_STATUS EFIAPI RefuseCreateEvent(UINT32, EFI_TPL, EFI_EVENT_NOTIFY, VOID*, EFI_EVENT*) {
  return EFI_OUT_OF_RESOURCES;
}

TEST_F(BootDoneDxeTest, AFailedCreateEventIsLoggedAndTheEntryStillSucceeds) {
  uint64_t held_before = core().boot().BytesAllocated();
  EFI_CREATE_EVENT create = gBS->CreateEvent;
  gBS->CreateEvent = RefuseCreateEvent;
  EFI_STATUS status = BootDoneDxeEntry(core().image_handle(), core().system_table());
  gBS->CreateEvent = create;

  EXPECT_EQ(status, EFI_SUCCESS);
  EXPECT_EQ(Serial(), "BootDoneDxeEntry CreateEvent fail\r\n ");
  EXPECT_EQ(core().boot().BytesAllocated(), held_before) << "the record is given back";
  ExitBootServices();
  EXPECT_TRUE(effects.empty());
}

}  // namespace
