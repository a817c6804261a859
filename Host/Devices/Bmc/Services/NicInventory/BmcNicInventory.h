// The on-board NICs as the BMC knows them: the FRU identifier of each NIC
// device, which firmware asks for, and the MAC address firmware reports for
// each NIC port.
//
//   FRU identifier  OEM 0x93 sub-command 0x3B, payload 0x00 0x0D 0x01
//                   <device> 0x00 0x00 0x01: answered (after the
//                   enterprise number) <device> <FRU identifier>; 0xCB,
//                   requested data not present, for a device the BMC has
//                   no identifier for; 0xCC for another payload
//   MAC report      OEM 0x90 (no enterprise number), 10 bytes: 0x00, FRU
//                   identifier, port (1-based within its NIC), address
//                   type, six address bytes; answered with the completion
//                   code alone, 0xCC for another request
//
// Its output is nic-macs.txt, one line a report:
// "boot 1 FRU 0x05 port 1 type 1 00:13:88:d9:c0:00".

#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string_view>
#include <vector>

#include "Host/Devices/Bmc/BmcModel.h"

namespace host {

struct NicMacReport {
  uint32_t boot = 0;
  uint64_t time_ns = 0;
  uint8_t fru_id = 0;
  uint8_t port = 0;
  uint8_t type = 0;
  std::array<uint8_t, 6> mac{};
};

class BmcNicInventory : public BmcService {
 public:
  static constexpr std::string_view kName = "NIC inventory";
  static constexpr uint8_t kDirectCommand = 0x90;
  static constexpr uint8_t kSubFruId = 0x3B;

  std::string_view Name() const override { return kName; }
  void Register(BmcModel& bmc) override;
  void Outputs(std::vector<BmcOutputFile>& files) const override;

  void SetFruId(uint8_t device, uint8_t fru_id) { fru_ids_[device] = fru_id; }
  const std::vector<NicMacReport>& Reports() const { return reports_; }

 private:
  IpmiResponse FruId(std::span<const uint8_t> payload) const;
  IpmiResponse MacReport(const IpmiRequest& request);

  BmcModel* bmc_ = nullptr;
  std::map<uint8_t, uint8_t> fru_ids_;
  std::vector<NicMacReport> reports_;
};

}  // namespace host
