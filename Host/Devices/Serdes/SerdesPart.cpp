#include "Host/Devices/Serdes/SerdesPart.h"

#include <algorithm>
#include <cstdio>

#include "Host/Board/Board.h"
#include "Host/Devices/I2c/I2cControllers.h"
#include "Host/Devices/I2c/I2cPart.h"
#include "Host/Devices/Serdes/SerdesBridge.h"
#include "Host/Devices/Serdes/SerdesMacros.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

using board::Json;
using board::Where;

namespace {

constexpr unsigned kBridgeSocket = 0;  // the socket whose controller the bridge hangs on
constexpr unsigned kBridgePort = memory_map::kSerdesBridgeI2cPort;

}  // namespace

SerdesPart::SerdesPart() = default;
SerdesPart::~SerdesPart() = default;

void SerdesPart::Load(std::string_view, const Json& serdes, const Where& where) {
  board::CheckKeys(serdes, where, {"sockets", "bridge"});
  if (serdes.contains("sockets")) sockets_ = board::SocketList(serdes["sockets"], where.At("sockets"));
  if (serdes.contains("bridge")) {
    if (serdes["bridge"].is_null()) {
      bridge_config_.reset();
    } else {
      LoadBridge(serdes["bridge"], where.At("bridge"));
    }
  }
}

void SerdesPart::LoadBridge(const Json& b, const Where& w) {
  board::CheckKeys(b, w, {"address", "socket", "icTar", "icCon", "icSsSclHcnt", "icSsSclLcnt", "faults"});
  Bridge bridge = bridge_config_.value_or(Bridge{});
  if (b.contains("address")) {
    bridge.address = board::Narrow<uint8_t>(b["address"], w.At("address"));
    if (bridge.address > 0x7F) w.At("address").Fail("is a 7-bit address");
  }
  if (b.contains("socket")) bridge.socket = board::Narrow<uint8_t>(b["socket"], w.At("socket"));
  if (b.contains("icTar")) bridge.ic_tar = board::Narrow<uint16_t>(b["icTar"], w.At("icTar"));
  if (b.contains("icCon")) bridge.ic_con = board::Narrow<uint16_t>(b["icCon"], w.At("icCon"));
  if (b.contains("icSsSclHcnt")) bridge.ss_scl_hcnt = board::Narrow<uint16_t>(b["icSsSclHcnt"], w.At("icSsSclHcnt"));
  if (b.contains("icSsSclLcnt")) bridge.ss_scl_lcnt = board::Narrow<uint16_t>(b["icSsSclLcnt"], w.At("icSsSclLcnt"));
  const Json& faults = board::List(b, "faults", w);
  for (size_t i = 0; i < faults.size(); ++i) {
    Where f = w.At("faults").At(i);
    board::CheckKeys(faults[i], f, {"fault", "after"});
    std::string kind = faults[i].contains("fault") ? board::Text(faults[i]["fault"], f.At("fault")) : "";
    if (kind == "noStop") {
      bridge.no_stop = true;
    } else if (kind == "goStuck") {
      bridge.go_stuck = true;
    } else if (kind == "noAcknowledge") {
      bridge.acknowledge_bytes = faults[i].contains("after") ? board::Number(faults[i]["after"], f.At("after")) : 0;
    } else {
      f.At("fault").Fail("must be noStop, goStuck or noAcknowledge");
    }
    if (kind != "noAcknowledge" && faults[i].contains("after")) f.At("after").Fail("belongs to noAcknowledge");
  }
  bridge_config_ = bridge;
  bridge_where_ = w;
}

void SerdesPart::Finish() {
  if (!bridge_config_) return;
  const Bridge& bridge = *bridge_config_;
  if (bridge.socket == kBridgeSocket || bridge.socket >= memory_map::kSockets) {
    bridge_where_->At("socket").Fail("is the other socket the bridge reaches, 1-3");
  }
  if (std::find(sockets_.begin(), sockets_.end(), bridge.socket) == sockets_.end()) {
    bridge_where_->At("socket").Fail("names a socket that serdes.sockets does not list");
  }
}

void SerdesPart::AttachMachine(board::Boot& boot) {
  macros_ = std::make_unique<SerdesMacros>(boot.machine, sockets_);
  if (!bridge_config_) return;
  const Bridge& config = *bridge_config_;
  I2cPart& i2c = board_->Get<I2cPart>("the SerDes bridge");
  I2cController& controller = i2c.controllers().At(kBridgeSocket, kBridgePort);
  if (controller.TargetAt(config.address) != nullptr) {
    bridge_where_->At("address").Fail("is taken by another device on socket 0's controller 4");
  }
  i2c.LeaveRegister(kBridgeSocket, kBridgePort, I2cController::kCon, config.ic_con);
  i2c.LeaveRegister(kBridgeSocket, kBridgePort, I2cController::kTar, config.ic_tar.value_or(config.address));
  i2c.LeaveRegister(kBridgeSocket, kBridgePort, I2cController::kSsSclHcnt, config.ss_scl_hcnt);
  i2c.LeaveRegister(kBridgeSocket, kBridgePort, I2cController::kSsSclLcnt, config.ss_scl_lcnt);

  bridge_ = std::make_unique<SerdesBridge>(boot.machine, config.socket);
  controller.Attach(config.address, *bridge_);
  if (config.no_stop) controller.HoldBus(I2cController::BusHold::kForGood);
  if (config.go_stuck) bridge_->SetGoStuck();
  if (config.acknowledge_bytes) bridge_->StopAcknowledgingAfter(*config.acknowledge_bytes);
}

void SerdesPart::EndBoot(board::Boot&, board::BootRecord& record) {
  std::string text;
  if (bridge_ != nullptr) {
    char heading[80];
    std::snprintf(heading, sizeof(heading), "bridge at 0x%02x on socket 0's controller %u, to socket %u\n",
                  bridge_config_->address, kBridgePort, bridge_->socket());
    text += heading + bridge_->Transcript() + "\n";
  }
  text += "macros, the words written:\n" + macros_->Dump();
  record.files.Add("serdes.txt", text);
  bridge_.reset();
  macros_.reset();
}

}  // namespace host
