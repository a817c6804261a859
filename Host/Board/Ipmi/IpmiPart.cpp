/*
 * Joins each boot's machine and DXE core to the BMC that the board's BmcPart holds. PowerOn must
 * run first, since both attach steps find that part through board_. The one base port setting goes
 * to the BT interface and to the provider, which keeps the two in agreement.
 */
#include "Host/Board/Ipmi/IpmiPart.h"

#include "Host/Board/Board.h"
#include "Host/Board/Ipmi/IpmiProvider.h"
#include "Host/Devices/Bmc/BmcPart.h"
#include "Host/Devices/Lpc/LpcWithBt.h"

namespace host::board {

// Defined here, where IpmiProvider is complete, because unique_ptr cannot delete the type the
// header only declares.
IpmiPart::IpmiPart() = default;
IpmiPart::~IpmiPart() = default;

void IpmiPart::Load(std::string_view, const Json& value, const Where& where) {
  CheckKeys(value, where, {"btBasePort", "pollCount"});
  if (value.contains("btBasePort")) bt_base_port_ = Narrow<uint16_t>(value["btBasePort"], where.At("btBasePort"));
  if (value.contains("pollCount")) poll_count_ = Narrow<uint16_t>(value["pollCount"], where.At("pollCount"));
}

void IpmiPart::AttachMachine(Boot& boot) {
  BmcPart& bmc = board_->Get<BmcPart>("the IPMI road");
  BtInterface::Config config;
  // An absent key leaves the default of Config standing.
  if (bt_base_port_) config.base_port = *bt_base_port_;
  if (bmc.response_ns()) config.response_ns = *bmc.response_ns();
  LpcWithBt road = AddLpcWithBt(boot.machine, bmc.bmc(), config);
  lpc_ = road.lpc;
  bt_ = road.bt;
}

void IpmiPart::AttachCore(Boot& boot) {
  IpmiProvider::Config config;
  if (bt_base_port_) config.bt_base_port = *bt_base_port_;
  if (poll_count_) config.poll_count = *poll_count_;
  provider_ = std::make_unique<IpmiProvider>(*boot.core, board_->Get<BmcPart>("the IPMI road").bmc(), config);
}

void IpmiPart::RemoveProvider() { provider_.reset(); }

// The provider was built on the boot's core, so it goes before the core does.
void IpmiPart::DetachCore(Boot&) { provider_.reset(); }

void IpmiPart::EndBoot(Boot&, BootRecord&) {
  lpc_ = nullptr;
  bt_ = nullptr;
}

}  // namespace host::board
