// The platform's IPMI provider: installs IPMI_INTERFACE_PROTOCOL into a DXE
// core on a new handle (installer: the core), with its private record
// (signature "dipm", the BT base port, the poll count, the sequence
// counter) in model-owned memory.
//
// ExecuteIpmiCmd hands each request to the same BMC model that sits behind
// the BT registers, with the firmware library's call form and rules: up to
// three attempts, each taking a sequence number from the private record;
// the maker's enterprise number replaced by the boot configuration block's
// override; capacity in, count out, the reply without the completion code;
// a persisting completion code returned as EFI_DEVICE_ERROR with the code
// in Response[0]. Each exchange costs the BT response time of virtual
// time; one the BMC does not answer costs the handshake time-out (poll
// count x 5 ms).
//
// The provider must go before the core it installed into.

#pragma once

#include <Protocol/IpmiInterface.h>

#include <cstdint>

#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/DxeCore/DxeCore.h"

namespace host::board {

class IpmiProvider {
 public:
  struct Config {
    uint16_t bt_base_port = 0xE4;
    // 5 ms waits per BT handshake: one second.
    uint16_t poll_count = 200;
    // Virtual time of one answered exchange.
    uint64_t exchange_ns = 2'000'000;
  };

  IpmiProvider(dxe::DxeCore& core, BmcModel& bmc, Config config);
  IpmiProvider(dxe::DxeCore& core, BmcModel& bmc) : IpmiProvider(core, bmc, Config{}) {}
  ~IpmiProvider();
  IpmiProvider(const IpmiProvider&) = delete;
  IpmiProvider& operator=(const IpmiProvider&) = delete;

  EFI_HANDLE handle() const { return handle_; }
  IPMI_BT_PRIVATE_DATA* private_data() const;
  IPMI_INTERFACE_PROTOCOL* protocol() const;
  // ExecuteIpmiCmd calls so far.
  uint64_t calls() const { return calls_; }

 private:
  struct Record;

  static EFI_STATUS EFIAPI ExecuteIpmiCmd(IN IPMI_INTERFACE_PROTOCOL* This,
                                          IN IPMI_CMD_HEADER Header, IN UINT8* Request,
                                          IN UINT8 RequestLength, OUT UINT8* Response,
                                          IN OUT UINT8* ResponseLength, IN VOID* Optional);
  EFI_STATUS Execute(IPMI_CMD_HEADER header, const UINT8* request, UINT8 request_length,
                     UINT8* response, UINT8* response_length);
  void ReplaceEnterpriseNumber(IPMI_CMD_HEADER header, std::vector<uint8_t>& data) const;

  dxe::DxeCore& core_;
  BmcModel& bmc_;
  Config config_;
  Record* record_ = nullptr;  // model-owned memory
  EFI_HANDLE handle_ = nullptr;
  uint64_t calls_ = 0;
};

}  // namespace host::board
