// The BMC as a board part. It lives for the whole run, outside every
// machine: it keeps its files, flags and transcript across every reset.
// Board section "bmc" (docs/board-profiles.md): the core's keys
// "enterpriseNumber", "responseTimeUs" (the BT answer time) and "faults",
// and each service's own keys (Services/BmcServiceTable.cpp). Files:
// bmc/ipmi-transcript.txt and the services' files; report field
// ipmiExchanges, the boot's exchanges.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Host/Board/BoardPart.h"
#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/Devices/Bmc/BmcServicePart.h"

namespace host {

class BmcPart : public board::BoardPart {
 public:
  BmcPart();
  ~BmcPart() override;

  std::string_view Name() const override { return "bmc"; }
  std::vector<std::string_view> Sections() const override { return {"bmc"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void PowerOn(board::Board& board) override;
  void BeginBoot(board::ResetKind reset) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;
  void EndRun(board::OutputFiles& files) override;

  BmcModel& bmc() const { return *bmc_; }
  // The BT answer time the board sets, if it does.
  std::optional<uint64_t> response_ns() const { return response_ns_; }

 private:
  std::vector<std::unique_ptr<BmcServicePart>> services_;
  std::optional<uint32_t> enterprise_number_;
  std::optional<uint64_t> response_ns_;
  std::vector<BmcFaultRule> faults_;
  std::unique_ptr<BmcModel> bmc_;
};

}  // namespace host
