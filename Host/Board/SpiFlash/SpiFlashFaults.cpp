/*
 * Turns the board's list of failures into rules and decides, call by call, whether one is due.
 * Each rule is paired with its own counter, and asking for a status also counts the call, so a
 * caller must ask exactly once per protocol call or skip and count run out early.
 */
#include "Host/Board/SpiFlash/SpiFlashFaults.h"

namespace host::board {

const char* SpiFlashCallName(SpiFlashCall call) {
  switch (call) {
    case SpiFlashCall::kErase: return "Erase";
    case SpiFlashCall::kWrite: return "Write";
    case SpiFlashCall::kRead: return "Read";
  }
  return "?";
}

std::vector<SpiFlashFault> ReadSpiFlashFaults(const Json& list, const Where& where) {
  if (!list.is_array()) where.Fail("must be a list");
  std::vector<SpiFlashFault> faults;
  for (size_t i = 0; i < list.size(); ++i) {
    Where at = where.At(i);
    const Json& entry = list[i];
    CheckKeys(entry, at, {"call", "status", "skip", "count"});
    if (!entry.contains("call")) at.Fail("needs a call");
    SpiFlashFault fault;
    fault.call = Choice<SpiFlashCall>(
        entry["call"], at.At("call"),
        {{"erase", SpiFlashCall::kErase}, {"write", SpiFlashCall::kWrite}, {"read", SpiFlashCall::kRead}});
    if (entry.contains("status")) {
      fault.status = Choice<EFI_STATUS>(entry["status"], at.At("status"),
                                        {{"deviceError", EFI_DEVICE_ERROR},
                                         {"timeout", EFI_TIMEOUT},
                                         {"writeProtected", EFI_WRITE_PROTECTED},
                                         {"notReady", EFI_NOT_READY}});
    }
    if (entry.contains("skip")) fault.skip = Narrow<uint32_t>(entry["skip"], at.At("skip"));
    if (entry.contains("count")) fault.count = Narrow<uint32_t>(entry["count"], at.At("count"));
    faults.push_back(fault);
  }
  return faults;
}

SpiFlashFaults::SpiFlashFaults(std::vector<SpiFlashFault> rules)
    : rules_(std::move(rules)), seen_(rules_.size(), 0) {}

std::optional<EFI_STATUS> SpiFlashFaults::Next(SpiFlashCall call) {
  std::optional<EFI_STATUS> due;
  for (size_t i = 0; i < rules_.size(); ++i) {
    const SpiFlashFault& rule = rules_[i];
    if (rule.call != call) continue;
    // Counting goes on after an earlier rule is due, so each rule for this member sees the call;
    // the first due in list order gives the status.
    uint32_t seen = seen_[i]++;
    if (due || seen < rule.skip) continue;
    // seen is at least skip here, so the subtraction can't wrap. With skip 1 and count 1 the
    // second call gives 1 - 1 = 0 and fails, the third gives 1 and passes.
    if (rule.count == 0 || seen - rule.skip < rule.count) due = rule.status;
  }
  return due;
}

}  // namespace host::board
