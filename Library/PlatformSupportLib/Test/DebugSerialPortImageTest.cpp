// An image with the platform's serial port, dispatched by the DXE core
// model: its constructor sets the UART up from the block, and its output
// follows the gate of the boot it runs in.

#include <Guid/MemoryMapHob.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "Host/Devices/Pl011Uart/Pl011Uart.h"
#include "Host/DxeCore/DxeCore.h"

namespace host::dxe {
namespace {

// Boots a small simulated machine, lets the DXE core model dispatch a test image and reads what
// the image sent through the UART. The configuration block, the gate word and the optional memory
// map HOB must be in place before the dispatch, because the image takes its line settings and its
// permission to print from them. Both tests use the same gate word and differ only in the HOB,
// which decides whether output appears.
constexpr uint64_t kBlockBase = 0x700A0F80000;
constexpr uint64_t kGatePage = 0x4F000000;
constexpr uint64_t kGateWord = 0x4F000C28;

// Members are built in declaration order: the clock needs the machine, and the core, made last, is
// given the machine, the variables and the clock.
struct Boot {
  Boot(bool memory_map_hob, uint32_t gate_word) {
    RamRegion& block = machine.bus().AddRam(kBlockBase, 0x80000, "boot configuration block");
    const uint8_t uart_settings[] = {1, 8, 0, 1};  // 57600 8N1, at 0x724
    block.Write(kBlockBase + 0x724, uart_settings, sizeof(uart_settings));
    RamRegion& gate = machine.bus().AddRam(kGatePage, 0x1000, "debug gate page");
    gate.Write(kGateWord, &gate_word, sizeof(gate_word));
    uart = &AddDebugUart(machine);

    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name in the scratch path keep runs at the same time out of each
    // other's files.
    core = std::make_unique<DxeCore>(
        machine, variables, rtc,
        CoreOptions{FW_IMAGE_DIR, std::filesystem::path(FW_SCRATCH_ROOT) /
                                      (std::to_string(getpid()) + "-" + test->name())});
    // The HOB has to be added before the list is published.
    if (memory_map_hob) core->hobs().AddGuidHob(gMemoryMapGuid, {});
    core->PublishHobList();
  }
  ~Boot() {
    // The core goes first, so that faults raised while it shuts down are reported too.
    core.reset();
    for (const Fault& f : machine.faults().All()) ADD_FAILURE() << Describe(f);
  }
  Machine machine;
  VariableStore variables;
  RealTimeClock rtc{machine.clock()};
  Pl011Uart* uart;
  std::unique_ptr<DxeCore> core;
};

TEST(DebugSerialPortImageTest, ClosedGateKeepsTheImageSilent) {
  Boot boot(false, 0x55);
  EXPECT_EQ(boot.core->Dispatch("GatedOutputTestDxe"), EFI_SUCCESS);
  EXPECT_EQ(boot.uart->Transmitted(), "");
  // The line is set up even with the gate closed, so silence does not come from an unconfigured
  // UART.
  EXPECT_EQ(boot.uart->Settings().baud, 57600u) << "the constructor set the line up";
}

TEST(DebugSerialPortImageTest, OpenGateCarriesTheImagesOutput) {
  Boot boot(true, 0x55);
  // The image's failed assertion is only printed, and the dispatch still succeeds.
  EXPECT_EQ(boot.core->Dispatch("GatedOutputTestDxe"), EFI_SUCCESS);
  const std::string& out = boot.uart->Transmitted();
  EXPECT_NE(out.find("GatedOutputTestDxe: error line\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("GatedOutputTestDxe: info line\r\n"), std::string::npos) << out;
  EXPECT_EQ(out.find("verbose"), std::string::npos) << out;
  // The match stops at the bracket and resumes behind the line number, so edits to the image's
  // source do not break it.
  EXPECT_NE(out.find("ASSERT [GatedOutputTestDxe] "
                     "Library/PlatformSupportLib/Test/GatedOutputTestDxe.cpp("),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("): SystemTable->Hdr.Revision == 0\r\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace host::dxe
