/*
 * Turns the board's I2C description into simulated devices and puts them on the controllers of
 * each boot. Load checks the description and only stores plain records; PowerOn builds the device
 * objects from them, and AttachMachine creates new controllers, attaches the devices and applies
 * the faults. EndBoot drops the controllers while the devices stay, so EndRun can still write out
 * what the EEPROMs hold.
 */
#include "Host/Devices/I2c/I2cPart.h"

#include <cstdio>

#include "Host/Devices/I2c/I2cControllers.h"
#include "Host/Devices/I2c/I2cTarget.h"
#include "Host/Machine/Machine.h"

namespace host {

using board::Json;
using board::Where;

I2cPart::I2cPart() = default;
I2cPart::~I2cPart() = default;

void I2cPart::Load(std::string_view, const Json& i2c, const Where& where) {
  board::CheckKeys(i2c, where, {"timing", "targets", "faults"});
  if (i2c.contains("timing")) {
    // A value that is not a string becomes empty text and so fails the same check as an unknown
    // word. Without the key, instant_ keeps what an earlier Load set.
    std::string timing = i2c["timing"].is_string() ? i2c["timing"].get<std::string>() : "";
    if (timing != "standard" && timing != "instant") where.At("timing").Fail("must be standard or instant");
    instant_ = timing == "instant";
  }
  const Json& targets = board::List(i2c, "targets", where);
  for (size_t i = 0; i < targets.size(); ++i) LoadTarget(targets[i], where.At("targets").At(i));
  const Json& faults = board::List(i2c, "faults", where);
  for (size_t i = 0; i < faults.size(); ++i) LoadFault(faults[i], where.At("faults").At(i));
}

void I2cPart::LoadTarget(const Json& t, const Where& w) {
  board::CheckKeys(t, w, {"socket", "port", "address", "kind", "size", "offsetBytes", "pageSize",
                          "writeCycleUs", "fill", "contents", "stopAcknowledgingAfter"});
  Target target;
  target.socket = board::Narrow<uint8_t>(t.value("socket", Json(0)), w.At("socket"));
  target.port = board::Narrow<uint8_t>(t.value("port", Json()), w.At("port"));
  if (target.socket > 3 || target.port > 9) w.Fail("socket 0-3 and port 0-9");
  target.address = board::Narrow<uint8_t>(t.value("address", Json()), w.At("address"));
  if (target.address > 0x7F) w.At("address").Fail("is a 7-bit address");
  if (!t.contains("kind") || !t["kind"].is_string() || (t["kind"] != "eeprom" && t["kind"] != "rtc")) {
    w.At("kind").Fail("must be eeprom or rtc");
  }
  target.kind = t["kind"].get<std::string>();
  if (t.contains("size")) target.size = board::Number(t["size"], w.At("size"));
  if (target.size == 0 || target.size > (1u << 20)) w.At("size").Fail("is 1 byte to 1 MiB");
  if (t.contains("offsetBytes")) {
    target.offset_bytes = board::Narrow<uint8_t>(t["offsetBytes"], w.At("offsetBytes"));
    if (target.offset_bytes != 1 && target.offset_bytes != 2) w.At("offsetBytes").Fail("is 1 or 2");
  }
  // Pages must fill the device exactly. An explicit page size that does not is an error, while the
  // default of 64 adapts: a 256-byte device keeps 64, but a 32-byte one gets a single page of 32,
  // as 32 % 64 is not 0.
  if (t.contains("pageSize")) {
    target.page_size = board::Number(t["pageSize"], w.At("pageSize"));
    if (target.page_size == 0 || target.size % target.page_size != 0) {
      w.At("pageSize").Fail("must divide the size (" + std::to_string(target.size) + " bytes)");
    }
  } else if (target.size % target.page_size != 0) {
    target.page_size = target.size;  // a small part is one page
  }
  if (t.contains("writeCycleUs")) target.write_cycle_ns = board::Duration(t["writeCycleUs"], w.At("writeCycleUs"), 1000);
  if (t.contains("fill")) target.fill = board::Narrow<uint8_t>(t["fill"], w.At("fill"));
  if (t.contains("stopAcknowledgingAfter")) {
    target.stop_acknowledging_after =
        board::Number(t["stopAcknowledgingAfter"], w.At("stopAcknowledgingAfter"));
  }
  const Json& contents = board::List(t, "contents", w);
  for (size_t k = 0; k < contents.size(); ++k) {
    Where c = w.At("contents").At(k);
    board::CheckDataKeys(contents[k], c, {"offset"});
    uint64_t offset = board::Number(contents[k].value("offset", Json(0)), c.At("offset"));
    if (offset >= target.size) c.At("offset").Fail("lies past the device's " + std::to_string(target.size) + " bytes");
    // The offset has to be below the size before this unsigned subtraction, or it would wrap.
    // Offset 240 in a 256-byte device leaves room for 16 bytes.
    std::vector<uint8_t> bytes = board::SomeData(contents[k], c, target.size - offset);
    target.contents.emplace_back(offset, std::move(bytes));
  }
  // One address on a bus holds one target, so a later entry with the same socket, port and address
  // replaces the earlier one whole, in its old place in the list. Nothing is merged: contents and
  // options of the earlier entry are lost.
  for (Target& earlier : targets_) {
    if (earlier.socket == target.socket && earlier.port == target.port && earlier.address == target.address) {
      earlier = std::move(target);
      return;
    }
  }
  targets_.push_back(std::move(target));
}

void I2cPart::LoadFault(const Json& f, const Where& w) {
  board::CheckKeys(f, w, {"socket", "port", "fault", "until"});
  ControllerFault fault;
  fault.socket = board::Narrow<uint8_t>(f.value("socket", Json(0)), w.At("socket"));
  fault.port = board::Narrow<uint8_t>(f.value("port", Json()), w.At("port"));
  if (fault.socket > 3 || fault.port > 9) w.Fail("socket 0-3 and port 0-9");
  std::string kind = f.contains("fault") ? board::Text(f["fault"], w.At("fault")) : "";
  if (kind != "neverEnables" && kind != "busHeld") w.At("fault").Fail("must be neverEnables or busHeld");
  fault.never_enables = kind == "neverEnables";
  // A held bus is freed by recovery unless told otherwise. The word is checked for neverEnables
  // too, but AttachMachine reads the result only for a held bus.
  std::string until = f.contains("until") ? board::Text(f["until"], w.At("until")) : "recovery";
  if (until != "recovery" && until != "forever") w.At("until").Fail("must be recovery or forever");
  fault.forever = until == "forever";
  faults_.push_back(fault);
}

void I2cPart::PowerOn(board::Board&) {
  for (const Target& t : targets_) {
    char name[48];
    // Socket 0, port 4, address 0x52 gives the name "eeprom 0.4.0x52".
    std::snprintf(name, sizeof(name), "%s %u.%u.0x%02X", t.kind.c_str(), t.socket, t.port, t.address);
    Device device{t.socket, t.port, t.address, nullptr, nullptr};
    if (t.kind == "eeprom") {
      auto eeprom = std::make_unique<I2cEeprom>(name, t.size, t.offset_bytes, t.page_size);
      // The fill goes in before the listed contents so that those bytes land on top of it.
      // Contents are loaded in list order.
      eeprom->Fill(t.fill);
      for (const auto& [offset, bytes] : t.contents) eeprom->Load(offset, bytes);
      eeprom->SetWriteCycle(t.write_cycle_ns);
      // Take the raw pointer before the move, which leaves the local unique_ptr null. It stays
      // valid when devices_ grows, since only the owning pointer moves and not the EEPROM itself.
      // For a clock it stays null, and EndRun uses that to tell the two apart.
      device.eeprom = eeprom.get();
      device.target = std::move(eeprom);
    } else {
      auto rtc = std::make_unique<I2cRtc>(name);
      for (const auto& [offset, bytes] : t.contents) {
        // Contents were checked against the configured size, which may exceed the clock's register
        // count, so bytes past the last register are dropped here.
        for (size_t i = 0; i < bytes.size() && offset + i < rtc->registers().size(); ++i) {
          rtc->set_reg(offset + i, bytes[i]);
        }
      }
      device.target = std::move(rtc);
    }
    // This tests whether the option was given, not its value, so a limit of 0 is passed on as
    // well.
    if (t.stop_acknowledging_after) device.target->StopAcknowledgingAfter(*t.stop_acknowledging_after);
    devices_.push_back(std::move(device));
  }
}

// The mask 0xF covers sockets 0 to 3, the same range the loaders accept, so each loaded target and
// fault has a controller to go to.
void I2cPart::AttachMachine(board::Boot& boot) {
  I2cController::Timing timing;
  timing.instant = instant_;
  // Every socket's controllers: the driver checks presence itself.
  controllers_ = std::make_unique<I2cControllers>(boot.machine, 0xF, timing);
  for (Device& device : devices_) {
    // The device objects live on from boot to boot, so they are power cycled before they join the
    // new bus.
    device.target->PowerCycle();
    controllers_->Attach(device.socket, device.port, device.address, *device.target);
  }
  // Faults are applied in list order. One controller can have both kinds, as they set separate
  // fields; of several busHeld entries for it, the last decides how long the hold lasts.
  for (const ControllerFault& f : faults_) {
    I2cController& controller = controllers_->At(f.socket, f.port);
    if (f.never_enables) {
      controller.SetNeverEnables(true);
    } else {
      controller.HoldBus(f.forever ? I2cController::BusHold::kForGood
                                   : I2cController::BusHold::kUntilRecovered);
    }
  }
}

// Valid only from AttachMachine until EndBoot, as controllers_ is null outside a boot.
void I2cPart::LeaveRegister(unsigned socket, unsigned port, uint64_t offset, uint32_t value) const {
  controllers_->At(socket, port).Set(offset, value);
}

// The set holds pointers to controllers owned by this boot's machine, so it must not outlast the
// boot.
void I2cPart::EndBoot(board::Boot&, board::BootRecord&) { controllers_.reset(); }

// Clocks are skipped. An EEPROM at socket 0, port 4, address 0x52 goes to "i2c/0.4.0x52.bin".
void I2cPart::EndRun(board::OutputFiles& files) {
  for (const Device& device : devices_) {
    if (device.eeprom == nullptr) continue;
    char name[40];
    std::snprintf(name, sizeof(name), "i2c/%u.%u.0x%02X.bin", device.socket, device.port, device.address);
    files.Add(name, device.eeprom->contents());
  }
}

}  // namespace host
