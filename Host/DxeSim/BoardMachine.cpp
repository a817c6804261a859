/*
 * Turns a parsed board profile into the live machine of one boot. BuildBoardMachine maps the RAM
 * regions, then adds the devices one after another and applies the board's settings to each as it
 * goes. State that outlasts a boot comes in from outside: CPLD registers through the CpldState
 * that SaveCpldState took from the last boot, the I2C devices made by MakeI2cDevices, and the BMC
 * prepared by ConfigureBmc. An optional setting that the board leaves out is not applied, so the
 * device model keeps its own default.
 */
#include "Host/DxeSim/BoardMachine.h"

#include <PlatformBuildSettings.h>

#include <cstdio>

#include "Host/Devices/Lpc/LpcWithBt.h"
#include "Host/Machine/MemoryMap.h"
#include "Host/Machine/RegisterFile.h"

namespace host::sim {
namespace {

constexpr uint32_t kSocketVersionBit = 1u << 23;

void FillBootConfigBlock(Machine& machine, const BoardProfile& board) {
  const memory_map::Window block_window = memory_map::kBootConfigBlock;
  RamRegion& block =
      machine.bus().AddRam(block_window.base, block_window.size, "boot configuration block");
  // The earlier boot stages leave the maker's own number in the override
  // word, so OEM requests go out unchanged unless a board says otherwise.
  uint32_t own_number = MAKER_IANA_ENTERPRISE_NUMBER;
  block.Write(memory_map::kEnterpriseNumberOverrideWord, &own_number, sizeof(own_number));
  // Runs after the default word is written so that a board's bytes can replace it. Entries apply
  // in list order, so the later of two overlapping ones wins.
  for (const BlockBytes& bytes : board.boot_config_block) {
    // The offset is tested first so that the subtraction cannot wrap, and comparing with the room
    // left avoids an overflowing offset + size. In a 0x1000-byte block, offset 0xFF0 leaves room
    // for 16 bytes.
    if (bytes.offset > block_window.size ||
        bytes.bytes.size() > block_window.size - bytes.offset) {
      throw BoardError(board.source + ": bootConfigBlock: offset " + std::to_string(bytes.offset) +
                       " runs past the block");
    }
    block.Write(block_window.base + bytes.offset, bytes.bytes.data(), bytes.bytes.size());
  }
}

// Keep this table in step with the fault names ApplyBmc accepts in BoardProfile.cpp: a name added
// only there passes parsing and then throws here.
BmcFault FaultOf(const std::string& name) {
  static const std::pair<const char*, BmcFault> kFaults[] = {
      {"noAnswer", BmcFault::kNoAnswer},         {"completionCode", BmcFault::kCompletionCode},
      {"badChecksum", BmcFault::kBadChecksum},   {"shortReply", BmcFault::kShortReply},
      {"earlyLastChunk", BmcFault::kEarlyLastChunk}, {"wrongNetFn", BmcFault::kWrongNetFn},
      {"cutFrame", BmcFault::kCutFrame}};
  for (auto [text, fault] : kFaults) {
    if (name == text) return fault;
  }
  throw BoardError("unknown BMC fault " + name);
}

}  // namespace

namespace {

void ConfigureCpldMailbox(CpldMailbox& mailbox, const BoardProfile& board,
                          const CpldState& state) {
  const CpldMailboxSettings& s = board.cpld_mailbox;
  // The profile counts microseconds and the model takes nanoseconds: 20 becomes 20,000.
  if (s.busy_us) mailbox.SetBusyTime(*s.busy_us * 1000);
  // The position in the list is the socket number, so a short list leaves the later sockets as the
  // model has them.
  for (unsigned socket = 0; socket < s.nic_present.size(); ++socket) {
    mailbox.SetNicPresent(socket, s.nic_present[socket]);
  }
  for (unsigned socket = 0; socket < s.nic_type.size(); ++socket) {
    mailbox.SetNicType(socket, s.nic_type[socket]);
  }
  if (s.bbu_present) mailbox.SetBbuPresent(*s.bbu_present);
  if (s.bbu_working) mailbox.SetBbuWorking(*s.bbu_working);
  if (s.slots_per_channel) mailbox.SetSlotsPerChannel(*s.slots_per_channel);
  for (const auto& [command, reply] : s.replies) mailbox.SetReply(command, reply);
  for (const auto& [command, length] : s.accepted) mailbox.Accept(command, length);
  if (s.owner_held_ms) {
    // All ones stands for "forever" and is passed on untouched, because scaling it to nanoseconds
    // would wrap to a finite time. Any other value is milliseconds: 5 becomes 5,000,000.
    mailbox.HoldOwner(*s.owner_held_ms == ~uint64_t{0} ? ~uint64_t{0} : *s.owner_held_ms * 1'000'000);
  }
  for (const CpldMailboxFaultSetting& f : s.faults) {
    CpldMailboxFaultRule rule;
    rule.command = f.command;
    // The last branch takes "status" and whatever else is not matched, so it relies on the parser
    // having let through just these four names.
    rule.fault = f.fault == "stuckBusy"     ? CpldMailboxFault::kStuckBusy
                 : f.fault == "replyLength" ? CpldMailboxFault::kReplyLength
                 : f.fault == "replyCrc"    ? CpldMailboxFault::kReplyCrc
                                            : CpldMailboxFault::kStatus;
    rule.status = f.status;
    rule.length = f.length;
    rule.skip = f.skip;
    rule.count = f.count;
    mailbox.Inject(rule);
  }
  // The clock channel is CPLD state: the last boot's, else the board's.
  if (state.rtc_channel_state) {
    mailbox.SetRtcChannelState(*state.rtc_channel_state);
  } else if (s.rtc_channel_state) {
    mailbox.SetRtcChannelState(*s.rtc_channel_state);
  }
}

}  // namespace

std::vector<I2cDevice> MakeI2cDevices(const BoardProfile& board) {
  std::vector<I2cDevice> devices;
  for (const I2cTargetSetting& t : board.i2c_targets) {
    char name[48];
    // Socket 0, port 3, address 0x50 gives "eeprom 0.3.0x50".
    std::snprintf(name, sizeof(name), "%s %u.%u.0x%02X", t.kind.c_str(), t.socket, t.port, t.address);
    I2cDevice device{t.socket, t.port, t.address, nullptr, nullptr};
    if (t.kind == "eeprom") {
      auto eeprom = std::make_unique<I2cEeprom>(name, t.size, t.offset_bytes, t.page_size);
      eeprom->Fill(t.fill);
      for (const auto& [offset, bytes] : t.contents) eeprom->Load(offset, bytes);
      eeprom->SetWriteCycle(t.write_cycle_us * 1000);
      // Taken before the move below. Moving the unique_ptr hands over ownership but leaves the
      // object where it is, so this pointer is good for as long as target lives.
      device.eeprom = eeprom.get();
      device.target = std::move(eeprom);
    } else {
      auto rtc = std::make_unique<I2cRtc>(name);
      for (const auto& [offset, bytes] : t.contents) {
        // The parser checks contents against the size setting, which does not describe a clock, so
        // the register count bounds the copy here.
        for (size_t i = 0; i < bytes.size() && offset + i < rtc->registers().size(); ++i) {
          rtc->set_reg(offset + i, bytes[i]);
        }
      }
      device.target = std::move(rtc);
    }
    if (t.stop_acknowledging_after) device.target->StopAcknowledgingAfter(*t.stop_acknowledging_after);
    devices.push_back(std::move(device));
  }
  return devices;
}

namespace {

void BuildI2c(Machine& machine, const BoardProfile& board, std::vector<I2cDevice>& devices,
              BoardDevices& out) {
  I2cController::Timing timing;
  timing.instant = board.i2c_instant;
  // Every socket's controllers: the driver checks presence itself.
  out.i2c = std::make_unique<I2cControllers>(machine, 0xF, timing);
  for (I2cDevice& device : devices) {
    // The devices come over from the previous boot, so each is power-cycled before the new
    // controllers can reach it.
    device.target->PowerCycle();
    out.i2c->Attach(device.socket, device.port, device.address, *device.target);
  }
  for (const I2cControllerFault& f : board.i2c_faults) {
    I2cController& controller = out.i2c->At(f.socket, f.port);
    if (f.fault == "neverEnables") {
      controller.SetNeverEnables(true);
    } else {
      // The other fault name the parser allows is "busHeld"; its "until" setting picks between a
      // hold that recovery ends and a lasting one.
      controller.HoldBus(f.forever ? I2cController::BusHold::kForGood
                                   : I2cController::BusHold::kUntilRecovered);
    }
  }
}

}  // namespace

// The result mixes plain pointers to devices that were added to the machine with two objects it
// owns itself, so it must not be used after the machine is gone. Keep bmc and i2c_devices alive
// while the machine runs, as its controllers are wired to them.
BoardDevices BuildBoardMachine(Machine& machine, const BoardProfile& board, BmcModel& bmc,
                               const CpldState& cpld_state, std::vector<I2cDevice>& i2c_devices) {
  BoardDevices devices;
  FillBootConfigBlock(machine, board);

  RamRegion& gate = machine.bus().AddRam(memory_map::kDebugGatePage.base,
                                         memory_map::kDebugGatePage.size, "debug gate page");
  uint32_t word = board.debug_gate_word.value_or(0);
  gate.Write(memory_map::kDebugGateWord, &word, sizeof(word));

  devices.uart = &AddDebugUart(machine);

  devices.cpld = &AddCpld(machine);
  // Board values go in first and the carried state second, so a register the last boot left behind
  // wins over the profile. With an empty state the board's values stand.
  for (const auto& [reg, value] : board.cpld_registers) devices.cpld->Preset(reg, value);
  for (const auto& [reg, value] : cpld_state.registers) devices.cpld->Preset(reg, value);
  ConfigureCpldMailbox(devices.cpld->mailbox(), board, cpld_state);
  if (board.cpld_mailbox_status) devices.cpld->SetMailboxStatus(*board.cpld_mailbox_status);
  if (board.cpld_stuck_busy) devices.cpld->SetStuckBusy(true);
  if (board.cpld_busy_for_ms) devices.cpld->BusyFor(*board.cpld_busy_for_ms * 1'000'000);

  // The fixed fallback seed makes a board without one draw the same numbers on each run.
  devices.trng = &AddTrng(machine, board.trng_seed.value_or(1));
  for (const TrngWordSetting& w : board.trng_words) {
    if (w.no_output_reads != 0) devices.trng->SetNoOutput(w.word, w.no_output_reads);
    if (!w.sequence.empty()) devices.trng->SetSequence(w.word, w.sequence);
  }

  // Each socket's version register: bit 23 selects the newer settings set.
  for (unsigned socket = 0; socket < memory_map::kSockets; ++socket) {
    auto& reg =
        machine.Add<RegisterFile>(machine, "socket " + std::to_string(socket) + " version");
    memory_map::Window window = memory_map::InSocket(memory_map::kSocketVersionRegister, socket);
    // Sockets beyond the end of the list count as older: with a list of just true, socket 0 reads
    // the bit as set and the rest read 0.
    bool newer = socket < board.socket_version_bits.size() && board.socket_version_bits[socket];
    reg.Define(0, 4, newer ? kSocketVersionBit : 0, "version").writable = 0;
    machine.bus().AddDevice(window.base, window.size, reg);
  }

  BtInterface::Config bt;
  if (board.bt_base_port) bt.base_port = *board.bt_base_port;
  if (board.bmc.response_us) bt.response_ns = *board.bmc.response_us * 1000;
  LpcWithBt road = AddLpcWithBt(machine, bmc, bt);
  devices.lpc = road.lpc;
  devices.bt = road.bt;

  BuildI2c(machine, board, i2c_devices, devices);

  devices.flash = &AddSpiFlash(machine, board.flash.size);
  for (const auto& [offset, bytes] : board.flash.contents) devices.flash->Program(offset, bytes);

  devices.secure_firmware = std::make_unique<SecureFirmware>(machine);
  for (const auto& [function, x0] : board.smc_answers) {
    // The handler runs long after this loop, so it captures its answer by value. The plain copy is
    // needed because a structured binding cannot be captured portably before C++20.
    uint64_t answer = x0;
    devices.secure_firmware->On(function, [answer](SmcCall& call) { call.x[0] = answer; });
  }
  return devices;
}

// BuildBoardMachine presets these registers over the board's own at the next boot, so one that is
// left out here starts again from the profile.
CpldState SaveCpldState(const Cpld& cpld) {
  // The owner, status, doorbell, time-out flag and command word belong to
  // a mailbox transaction, not to the board's state.
  CpldState state;
  for (unsigned reg = Cpld::kLength; reg < Cpld::kWord; ++reg) state.registers[reg] = cpld.Get(reg);
  state.registers[Cpld::kWord] = cpld.Get(Cpld::kWord);
  state.rtc_channel_state = cpld.mailbox().rtc_channel_state();
  return state;
}

void ConfigureBmc(BmcModel& bmc, const BoardProfile& board) {
  if (board.bmc.enterprise_number) bmc.SetEnterpriseNumber(*board.bmc.enterprise_number);
  bmc.SetSettingFileChanged(board.bmc.setting_file_changed);
  if (board.bmc.registry_version) bmc.SetRegistryVersion(*board.bmc.registry_version);
  for (const auto& [file, content] : board.bmc.files) bmc.SetFile(file, content);
  if (board.bmc.remove_after_read) {
    // A list in the profile replaces the model's defaults: the flag is cleared for all 256 file
    // numbers, then set for those listed, and an empty list leaves none set. The counter is wider
    // than a byte because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (unsigned file = 0; file <= 0xFF; ++file) bmc.SetRemoveAfterRead(static_cast<uint8_t>(file), false);
    for (uint8_t file : *board.bmc.remove_after_read) bmc.SetRemoveAfterRead(file, true);
  }
  for (const BmcFaultSetting& f : board.bmc.faults) {
    BmcFaultRule rule;
    rule.match.netfn = f.netfn;
    rule.match.cmd = f.cmd;
    if (!f.after_iana.empty()) {
      rule.match.prefix = f.after_iana;
      // The enterprise number is 24 bits wide, so it fills bytes 0 to 2 and the bytes to match
      // begin at 3.
      rule.match.prefix_at = 3;
    }
    rule.fault = FaultOf(f.fault);
    rule.skip = f.skip;
    rule.count = f.count;
    rule.code = f.code;
    rule.length = f.length;
    bmc.Inject(rule);
  }
}

}  // namespace host::sim
