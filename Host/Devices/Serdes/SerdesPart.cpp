/*
 * Turns the board's SerDes settings into macros, faults and an optional bridge for each boot. Load
 * may run once per file of a chain and gathers settings, Finish checks the rules that need the
 * final socket list, and AttachMachine builds the devices from them. EndBoot writes their record
 * and drops them, while the settings stay for the next boot.
 */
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

// Defined here because the header only forward declares the types its unique_ptr members delete.
SerdesPart::SerdesPart() = default;
SerdesPart::~SerdesPart() = default;

void SerdesPart::Load(std::string_view, const Json& serdes, const Where& where) {
  board::CheckKeys(serdes, where, {"sockets", "bridge", "faults"});
  if (serdes.contains("sockets")) sockets_ = board::SocketList(serdes["sockets"], where.At("sockets"));
  if (serdes.contains("bridge")) {
    // An explicit null removes a bridge that an earlier file gave; leaving the key out keeps it.
    if (serdes["bridge"].is_null()) {
      bridge_config_.reset();
    } else {
      LoadBridge(serdes["bridge"], where.At("bridge"));
    }
  }
  LoadMacroFaults(serdes, where);
}

// Checks each fault entry fully before appending it, in this order: macro and generation, the keys
// its kind takes, then the values. It relies on Fail throwing, since nothing after a Fail guards
// against the bad value. Whether the socket is listed is left to Finish.
void SerdesPart::LoadMacroFaults(const Json& serdes, const Where& where) {
  const Json& faults = board::List(serdes, "faults", where);
  for (size_t i = 0; i < faults.size(); ++i) {
    Where w = where.At("faults").At(i);
    const Json& f = faults[i];
    board::CheckKeys(f, w, {"socket", "macro", "fault", "lane", "count", "first", "index", "address", "keeps",
                            "calibration"});
    MacroFault fault;
    fault.where = w;
    fault.socket = f.contains("socket") ? board::Narrow<uint8_t>(f["socket"], w.At("socket")) : 0;
    if (!f.contains("macro")) w.Fail("names no macro");
    fault.macro = board::Narrow<uint8_t>(f["macro"], w.At("macro"));
    if (fault.macro >= memory_map::kSerdesMacros) w.At("macro").Fail("is a macro 0-10");
    // The generation decides which kinds are allowed, so the macro must be read before the kind.
    bool newer = fault.macro < memory_map::kSerdesNewerMacros;
    fault.kind = f.contains("fault") ? board::Text(f["fault"], w.At("fault")) : "";
    // The keys each kind takes.
    std::vector<std::string> takes;
    if (fault.kind == "clockSliceLock") {
      takes = {"count"};
    } else if (fault.kind == "dataSlicePower" || (fault.kind == "dataSliceReady" && !newer) ||
               (fault.kind == "txFfe" && newer)) {
      takes = {"lane"};
      if (!f.contains("lane")) w.Fail("names no lane");
    } else if (fault.kind == "calibration") {
      takes = {"first", "count"};
    } else if (fault.kind == "ramWord") {
      takes = {"index"};
      if (!f.contains("index")) w.Fail("names no image word index");
    } else if (fault.kind == "sramEcc") {
      takes = {"address", "keeps", "calibration"};
      if (!f.contains("address")) w.Fail("names no error address");
    } else if (fault.kind == "romParity") {
      // Reached by these two kinds only when the macro is of the wrong generation: txFfe on macro
      // 5 has newer false, misses the lane branch above and is refused here with the reason.
      takes = {"calibration"};
    } else if (fault.kind == "dataSliceReady" || fault.kind == "txFfe") {
      w.At("fault").Fail(fault.kind == "txFfe" ? "txFfe is a fault of the newer macros 0-3"
                                               : "dataSliceReady is a fault of the older macros 4-10");
    } else {
      w.At("fault").Fail("must be clockSliceLock, dataSliceReady, dataSlicePower, txFfe, calibration, ramWord, "
                         "sramEcc or romParity");
    }
    // Refuses keys that are known but mean nothing for this kind, such as a lane on a calibration
    // fault. A new key needs adding here as well as to CheckKeys, or it would be silently accepted
    // for every kind.
    for (const char* key : {"lane", "count", "first", "index", "address", "keeps", "calibration"}) {
      if (f.contains(key) && std::find(takes.begin(), takes.end(), key) == takes.end()) {
        w.At(key).Fail("does not belong to " + fault.kind);
      }
    }
    if (f.contains("lane")) {
      fault.lane = board::Narrow<uint8_t>(f["lane"], w.At("lane"));
      if (fault.lane >= SerdesBehaviour::kLaneSlots) w.At("lane").Fail("is a lane 0-7");
    }
    if (f.contains("count")) fault.count = board::Number(f["count"], w.At("count"));
    if (f.contains("first")) fault.first = board::Number(f["first"], w.At("first"));
    // Shares the field with "first"; no kind takes both keys, so neither overwrites the other.
    if (f.contains("calibration")) fault.first = board::Number(f["calibration"], w.At("calibration"));
    // The field starts at 1, so only an explicit 0 ends up here.
    if (fault.first == 0) w.Fail("counts calibrations from 1");
    if (f.contains("index")) {
      fault.index = board::Number(f["index"], w.At("index"));
      if (fault.index >= 0x4000) w.At("index").Fail("is an image word 0-0x3FFF");
    }
    // The error address travels in index too. Narrowing to 16 bits here is what makes the cast in
    // InjectMacroFaults lossless.
    if (f.contains("address")) fault.index = board::Narrow<uint16_t>(f["address"], w.At("address"));
    if (f.contains("keeps")) fault.keeps = board::Bool(f["keeps"], w.At("keeps"));
    macro_faults_.push_back(fault);
  }
}

// Merges one file's bridge settings over those already loaded, and stores the result only once
// every key has passed.
void SerdesPart::LoadBridge(const Json& b, const Where& w) {
  board::CheckKeys(b, w, {"address", "socket", "icTar", "icCon", "icSsSclHcnt", "icSsSclLcnt", "faults"});
  // Starts from the earlier file's bridge, or the defaults, so a file that gives only "socket"
  // keeps the address and timing set before it.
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
      // Without "after" the optional holds 0, which is not the same as empty: AttachMachine still
      // applies it, with a count of 0 bytes.
      bridge.acknowledge_bytes = faults[i].contains("after") ? board::Number(faults[i]["after"], f.At("after")) : 0;
    } else {
      f.At("fault").Fail("must be noStop, goStuck or noAcknowledge");
    }
    if (kind != "noAcknowledge" && faults[i].contains("after")) f.At("after").Fail("belongs to noAcknowledge");
  }
  bridge_config_ = bridge;
  // Kept because Finish and AttachMachine report bridge errors after loading. It is set along with
  // bridge_config_, so it can be dereferenced whenever a config is present.
  bridge_where_ = w;
}

// These checks wait until here because a later file can still replace the socket list. With the
// default list of socket 0, a fault on socket 1 is refused.
void SerdesPart::Finish() {
  for (const MacroFault& fault : macro_faults_) {
    if (std::find(sockets_.begin(), sockets_.end(), fault.socket) == sockets_.end()) {
      fault.where.At("socket").Fail("names a socket that serdes.sockets does not list");
    }
  }
  if (!bridge_config_) return;
  const Bridge& bridge = *bridge_config_;
  // The bridge hangs on socket 0 and reaches another one, so 0 is refused as well as numbers past
  // the last socket.
  if (bridge.socket == kBridgeSocket || bridge.socket >= memory_map::kSockets) {
    bridge_where_->At("socket").Fail("is the other socket the bridge reaches, 1-3");
  }
  if (std::find(sockets_.begin(), sockets_.end(), bridge.socket) == sockets_.end()) {
    bridge_where_->At("socket").Fail("names a socket that serdes.sockets does not list");
  }
}

// Has no branch for an unknown kind because LoadMacroFaults refuses those. At finds every macro,
// as the macro number was checked there and the socket in Finish.
void SerdesPart::InjectMacroFaults() {
  for (const MacroFault& fault : macro_faults_) {
    SerdesBehaviour& behaviour = macros_->At(fault.socket, fault.macro).behaviour();
    if (fault.kind == "clockSliceLock") {
      behaviour.StickClockSliceLock(fault.count);
    } else if (fault.kind == "dataSliceReady") {
      behaviour.HoldDataSliceUnready(fault.lane);
    } else if (fault.kind == "dataSlicePower") {
      behaviour.StickDataSlicePower(fault.lane);
    } else if (fault.kind == "txFfe") {
      behaviour.StickTxFfe(fault.lane);
    } else if (fault.kind == "calibration") {
      behaviour.StickCalibrations(fault.first, fault.count);
    } else if (fault.kind == "ramWord") {
      behaviour.CorruptImageWord(fault.index);
    } else if (fault.kind == "sramEcc") {
      behaviour.FailWithSramEcc(static_cast<uint16_t>(fault.index), fault.keeps, fault.first);
    } else if (fault.kind == "romParity") {
      behaviour.FailWithRomParity(fault.first);
    }
  }
}

// Builds this boot's devices: macros first, since the faults are set on them, then the
// controller's leftover registers, then the bridge and its faults. PowerOn must have set board_
// before a board with a bridge gets here.
void SerdesPart::AttachMachine(board::Boot& boot) {
  macros_ = std::make_unique<SerdesMacros>(boot.machine, sockets_);
  InjectMacroFaults();
  if (!bridge_config_) return;
  const Bridge& config = *bridge_config_;
  I2cPart& i2c = board_->Get<I2cPart>("the SerDes bridge");
  I2cController& controller = i2c.controllers().At(kBridgeSocket, kBridgePort);
  // Checked before anything is attached, so a clash is reported against the board file's address
  // key.
  if (controller.TargetAt(config.address) != nullptr) {
    bridge_where_->At("address").Fail("is taken by another device on socket 0's controller 4");
  }
  i2c.LeaveRegister(kBridgeSocket, kBridgePort, I2cController::kCon, config.ic_con);
  // Without icTar the controller is left pointing at the bridge itself; giving another value
  // models a target address firmware has to correct.
  i2c.LeaveRegister(kBridgeSocket, kBridgePort, I2cController::kTar, config.ic_tar.value_or(config.address));
  i2c.LeaveRegister(kBridgeSocket, kBridgePort, I2cController::kSsSclHcnt, config.ss_scl_hcnt);
  i2c.LeaveRegister(kBridgeSocket, kBridgePort, I2cController::kSsSclLcnt, config.ss_scl_lcnt);

  bridge_ = std::make_unique<SerdesBridge>(boot.machine, config.socket);
  controller.Attach(config.address, *bridge_);
  if (config.no_stop) controller.HoldBus(I2cController::BusHold::kForGood);
  if (config.go_stuck) bridge_->SetGoStuck();
  // Tests whether a count was given, not whether it is nonzero, so a count of 0 takes effect.
  if (config.acknowledge_bytes) bridge_->StopAcknowledgingAfter(*config.acknowledge_bytes);
}

// Collects the text before releasing anything: the transcript lives in the bridge, and the dump
// reads macros owned by the machine, which must still exist here.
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
  // Both refer to this boot's machine and must not outlive it; the next AttachMachine makes new
  // ones.
  bridge_.reset();
  macros_.reset();
}

}  // namespace host
