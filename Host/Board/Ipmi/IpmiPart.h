// The road from the firmware to the BMC: the LPC controller with the BT
// interface on each boot's machine, and the platform's IPMI provider in
// each boot's DXE core, both reaching the BMC of the board's BMC part.
// Board section "ipmi": "btBasePort" (where the BT interface decodes, and
// what the provider's record says) and "pollCount" (5 ms waits per BT
// handshake); a later file of an extends chain replaces each. The BT answer
// time is the BMC's ("bmc.responseTimeUs").

#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "Host/Board/BoardPart.h"

namespace host {
class BtInterface;
class LpcController;
}  // namespace host

namespace host::board {

class IpmiProvider;

class IpmiPart : public BoardPart {
 public:
  IpmiPart();
  ~IpmiPart() override;

  std::string_view Name() const override { return "ipmi"; }
  std::vector<std::string_view> Sections() const override { return {"ipmi"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void PowerOn(Board& board) override { board_ = &board; }
  void AttachMachine(Boot& boot) override;
  void AttachCore(Boot& boot) override;
  void DetachCore(Boot& boot) override;
  void EndBoot(Boot& boot, BootRecord& record) override;

  // The devices and the provider of the boot running; the provider is gone
  // after DetachCore (a test may remove it earlier, as on a board without).
  LpcController& lpc() const { return *lpc_; }
  BtInterface& bt() const { return *bt_; }
  IpmiProvider* provider() const { return provider_.get(); }
  void RemoveProvider();

 private:
  std::optional<uint16_t> bt_base_port_;
  std::optional<uint16_t> poll_count_;
  Board* board_ = nullptr;
  LpcController* lpc_ = nullptr;
  BtInterface* bt_ = nullptr;
  std::unique_ptr<IpmiProvider> provider_;
};

}  // namespace host::board
