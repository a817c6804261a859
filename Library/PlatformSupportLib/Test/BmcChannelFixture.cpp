/*
 * Builds the simulated board for the BMC channel tests and gives them helpers to set it up and to
 * observe it. SetUp starts the board first and then takes pointers to its LPC controller, BT
 * interface and IPMI provider, which the helpers use afterwards. Tests change the board through
 * the override word or by removing the provider, and then check the recorded I/O cycles or the
 * captured serial output. SetUp clears that output last, so start-up messages don't count.
 */
#include "BmcChannelFixture.h"

#include <BootConfigBlock.h>
#include <Library/UefiBootServicesTableLib.h>
#include <Library/UefiRuntimeServicesTableLib.h>
#include <PlatformBuildSettings.h>

#include <cstdio>
#include <cstring>
#include <ostream>

#include "Host/Board/Ipmi/IpmiPart.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Testing/CapturedSerialPort.h"
#include "Library/PlatformSupportLib/BmcChannelInternal.h"

namespace bmc_channel_test {

void PrintTo(const BtAccess& access, std::ostream* os) {
  const char* port = access.offset == 0 ? "ctrl" : access.offset == 1 ? "data" : "mask";
  char text[24];
  std::snprintf(text, sizeof(text), "%c %s 0x%02x", access.kind, port, access.value);
  *os << text;
}

BmcChannelTest::BmcChannelTest()
    : BoardTest({{"bootConfigBlock", "bmc", "ipmi"}, R"({"ipmi": {"pollCount": 20}})"}) {}

void BmcChannelTest::SetUp() {
  BoardTest::SetUp();
  host::board::IpmiPart& ipmi = part<host::board::IpmiPart>();
  lpc = &ipmi.lpc();
  bt = &ipmi.bt();
  provider = ipmi.provider();
  IpmiInterfaceLibForgetProtocol();
  host::testing::ClearCapturedSerialOutput();
}

host::BmcModel& BmcChannelTest::bmc() { return part<host::BmcPart>().bmc(); }

std::vector<uint8_t> BmcChannelTest::MakerIana() {
  return {static_cast<uint8_t>(MAKER_IANA_ENTERPRISE_NUMBER),
          static_cast<uint8_t>(MAKER_IANA_ENTERPRISE_NUMBER >> 8),
          static_cast<uint8_t>(MAKER_IANA_ENTERPRISE_NUMBER >> 16)};
}

std::vector<uint8_t> BmcChannelTest::Oem(std::vector<uint8_t> bytes) {
  std::vector<uint8_t> request = MakerIana();
  request.insert(request.end(), bytes.begin(), bytes.end());
  return request;
}

// Writes straight into the simulated RAM behind the block, so no firmware code takes part in the
// change.
void BmcChannelTest::SetEnterpriseOverride(uint32_t word) {
  uint8_t* field = machine().bus().RamPointer(
      BOOT_CONFIG_BLOCK_BASE + BootConfigEnterpriseNumberOverride.Offset, 4);
  std::memcpy(field, &word, 4);
}

void BmcChannelTest::RemoveProvider() {
  part<host::board::IpmiPart>().RemoveProvider();
  provider = nullptr;
  // The library is told to forget its protocol here, as in SetUp, because the provider it may have
  // looked up is gone.
  IpmiInterfaceLibForgetProtocol();
}

std::vector<BtAccess> BmcChannelTest::BtAccesses() const {
  std::vector<BtAccess> accesses;
  for (const host::LpcController::IoCycle& cycle : lpc->Cycles()) {
    // Ports are made relative to the BT base, so expectations don't depend on where the interface
    // sits.
    accesses.push_back({cycle.write ? 'W' : 'R',
                        static_cast<uint16_t>(cycle.port - bt->base_port()), cycle.value});
  }
  return accesses;
}

std::string BmcChannelTest::Log() { return host::testing::CapturedSerialOutput(); }

bool BmcChannelTest::Logged(const std::string& text) {
  return Log().find(text) != std::string::npos;
}

size_t BmcChannelTest::TimesLogged(const std::string& text) {
  std::string log = Log();
  size_t count = 0;
  // The search resumes one character after each hit, so overlapping matches count too: "aa" is
  // found twice in "aaa".
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  return count;
}

}  // namespace bmc_channel_test
