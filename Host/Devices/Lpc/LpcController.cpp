/*
 * Runs one-byte I/O cycles that firmware describes in registers and starts with a write to the
 * start register. Start samples the registers into a log entry, checks them and applies an
 * injected hang or failure; Complete, at once or after the cycle time, calls the device that
 * claimed the port and sets the status and done bits. At most one pending_ action is outstanding,
 * so a new start replaces the old cycle.
 */
#include "Host/Devices/Lpc/LpcController.h"

#include <cstdio>
#include <stdexcept>

#include "Host/Machine/Machine.h"

namespace host {

LpcController::LpcController(Machine& machine, Config config)
    : RegisterFile(machine, "LPC controller"), config_(config) {
  Define(kStart, 4, 0, "start").on_write = [this](uint64_t written, uint64_t) {
    Set(kStart, 0);
    if (written & 1) Start();
  };
  Register& status = Define(kStatus, 4, kStatusReady, "status");
  status.writable = 0;
  status.on_write = [this](uint64_t, uint64_t) {
    Refuse(kStatus, "the status register is read-only");
  };
  // Bit 0 is taken from ready_ at each read, so SetReady takes effect without touching the stored
  // value.
  status.on_read = [this](uint64_t stored) {
    return ready_ ? (stored | kStatusReady) : (stored & ~uint64_t{kStatusReady});
  };
  Register& done = Define(kDone, 4, 0, "done");
  done.writable = 0;
  done.write_one_clear = kDoneFlag;
  Define(kByteCount, 4, 0, "byte count");
  Define(kCycleType, 4, 0, "cycle type");
  Define(kPortAddress, 4, 0, "port address").writable = 0xFFFF;
  Define(kWriteData, 4, 0, "write data").writable = 0xFF;
  Register& read_data = Define(kReadData, 4, 0, "read data");
  read_data.writable = 0;
  read_data.on_write = [this](uint64_t, uint64_t) {
    Refuse(kReadData, "the read data register is read-only");
  };
}

void LpcController::Attach(uint16_t first, uint16_t count, LpcIoTarget& target) {
  for (const Mapping& m : map_) {
    // The ranges are half-open: with 0xE4 to 0xE6 taken, a range from 0xE7 is accepted and one
    // from 0xE6 is not.
    if (first < m.first + m.count && m.first < first + count) {
      throw std::logic_error("LPC controller: I/O port ranges overlap");
    }
  }
  map_.push_back({first, count, &target});
}

LpcIoTarget* LpcController::TargetOf(uint16_t port) const {
  for (const Mapping& m : map_) {
    if (port >= m.first && port - m.first < m.count) return m.target;
  }
  return nullptr;
}

void LpcController::SetReady(bool ready) { ready_ = ready; }

void LpcController::Refuse(uint64_t offset, std::string detail) {
  Misuse(offset, 4, true, 0, std::move(detail));
}

void LpcController::Start() {
  // A new start abandons a cycle that never completed.
  if (pending_ != 0) {
    machine().clock().Cancel(pending_);
    pending_ = 0;
  }
  // Cleared before the checks below, so a refused or hung cycle cannot show the previous cycle's
  // result.
  Set(kDone, 0);
  Set(kStatus, Get(kStatus) & ~uint64_t{kStatusCycleOk});

  IoCycle cycle;
  cycle.time_ns = machine().clock().Now();
  cycle.interrupts_masked = !machine().interrupts_enabled();
  uint32_t type = static_cast<uint32_t>(Get(kCycleType));
  cycle.write = type == kCycleIoWrite;
  cycle.port = static_cast<uint16_t>(Get(kPortAddress));
  if (cycle.write) cycle.value = static_cast<uint8_t>(Get(kWriteData));
  // Logged before the checks, so refused and hung cycles are listed too.
  cycles_.push_back(cycle);
  size_t index = cycles_.size() - 1;

  uint32_t count = static_cast<uint32_t>(Get(kByteCount));
  bool valid = true;
  if (type != kCycleIoRead && type != kCycleIoWrite) {
    char detail[64];
    std::snprintf(detail, sizeof(detail), "unknown cycle type %u", type);
    Refuse(kCycleType, detail);
    valid = false;
  } else if (count != 1) {
    char detail[64];
    std::snprintf(detail, sizeof(detail), "I/O cycles move one byte, not %u", count);
    Refuse(kByteCount, detail);
    valid = false;
  }

  // A hang comes before the validity test and leaves pending_ at 0, so the done flag stays down
  // until a later cycle completes.
  if (hang_next_ > 0) {
    --hang_next_;
    return;
  }
  if (!valid || fail_next_ > 0) {
    // An invalid cycle fails by itself and does not use up an injected failure.
    if (valid) --fail_next_;
    // Completes, without reaching any device.
    auto finish = [this, index] {
      pending_ = 0;
      cycles_[index].completed = true;
      Set(kDone, kDoneFlag);
    };
    if (config_.cycle_ns == 0) {
      finish();
    } else {
      pending_ = machine().clock().ScheduleAfter(config_.cycle_ns, finish, "LPC cycle");
    }
    return;
  }
  if (config_.cycle_ns == 0) {
    Complete(index);
  } else {
    pending_ = machine().clock().ScheduleAfter(
        config_.cycle_ns, [this, index] { Complete(index); }, "LPC cycle");
  }
}

void LpcController::Complete(size_t index) {
  pending_ = 0;
  IoCycle& cycle = cycles_[index];
  LpcIoTarget* target = TargetOf(cycle.port);
  if (target != nullptr) {
    if (cycle.write) {
      target->IoWrite(cycle.port, cycle.value);
    } else {
      cycle.value = target->IoRead(cycle.port);
      Set(kReadData, cycle.value);
    }
    cycle.ok = true;
    Set(kStatus, Get(kStatus) | kStatusCycleOk);
  } else if (!cycle.write) {
    // Nobody drives the bus: the byte floats high.
    cycle.value = 0xFF;
    Set(kReadData, 0xFF);
  }
  cycle.completed = true;
  // The flag rises even when no device claimed the port; for a write, only the cycle-ok bit tells
  // the two apart.
  Set(kDone, kDoneFlag);
}

// ready_, the injected counts and the cycle log survive a reset.
void LpcController::Reset() {
  RegisterFile::Reset();
  for (const Mapping& m : map_) m.target->Reset();
  if (pending_ != 0) {
    machine().clock().Cancel(pending_);
    pending_ = 0;
  }
}

}  // namespace host
