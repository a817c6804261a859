// The SoC's LPC controller: a register window through which firmware runs
// one-byte I/O cycles on the LPC bus, and the bus's I/O port map.
//
// Firmware writes the cycle type (9 I/O write, 8 I/O read), the byte count
// (1), the write data and the port, then 1 to the start register. After the
// cycle time the controller sets the done flag (+0x08 bit 1, write 1 to
// clear) and, when a device claimed the port, the cycle-ok status bit
// (+0x04 bit 1); a read's byte is then in +0x28. Status bit 0 says the
// controller is ready.
//
// Every cycle is logged with the interrupt mask state at its start. Cycles
// can be made to fail or to never complete, and the controller can report
// itself not ready. Misuse (a byte count other than 1, an unknown cycle
// type, writes to read-only registers) is recorded as a kDevice fault.

#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Host/Machine/RegisterFile.h"
#include "Host/Machine/VirtualClock.h"

namespace host {

// A device on the LPC bus that decodes I/O ports.
class LpcIoTarget {
 public:
  virtual ~LpcIoTarget() = default;
  virtual uint8_t IoRead(uint16_t port) = 0;
  virtual void IoWrite(uint16_t port, uint8_t value) = 0;
  // Back to the power-on state, with the controller.
  virtual void Reset() {}
};

class LpcController : public RegisterFile {
 public:
  // Register offsets.
  static constexpr uint64_t kStart = 0x00;
  static constexpr uint64_t kStatus = 0x04;
  static constexpr uint64_t kDone = 0x08;
  static constexpr uint64_t kByteCount = 0x10;
  static constexpr uint64_t kCycleType = 0x14;
  static constexpr uint64_t kPortAddress = 0x20;
  static constexpr uint64_t kWriteData = 0x24;
  static constexpr uint64_t kReadData = 0x28;
  // Bits and codes.
  static constexpr uint32_t kStatusReady = 1u << 0;
  static constexpr uint32_t kStatusCycleOk = 1u << 1;
  static constexpr uint32_t kDoneFlag = 1u << 1;
  static constexpr uint32_t kCycleIoRead = 8;
  static constexpr uint32_t kCycleIoWrite = 9;

  struct Config {
    // From start to the done flag; 0 completes the cycle in the start write.
    uint64_t cycle_ns = 1'000;
  };

  struct IoCycle {
    uint64_t time_ns = 0;  // when it was started
    bool write = false;
    uint16_t port = 0;
    uint8_t value = 0;  // written, or read
    bool ok = false;    // a device claimed the port and nothing was injected
    bool completed = false;
    bool interrupts_masked = false;
  };

  LpcController(Machine& machine, Config config);
  explicit LpcController(Machine& machine) : LpcController(machine, Config{}) {}

  // target decodes ports [first, first + count).
  void Attach(uint16_t first, uint16_t count, LpcIoTarget& target);
  // Creates a bus device the controller owns for its whole life; map it
  // with Attach.
  template <typename Target, typename... Args>
  Target& Add(Args&&... args) {
    auto target = std::make_unique<Target>(std::forward<Args>(args)...);
    Target& ref = *target;
    owned_.push_back(std::move(target));
    return ref;
  }

  // Every cycle started, in order.
  const std::vector<IoCycle>& Cycles() const { return cycles_; }
  void ClearCycles() { cycles_.clear(); }

  // Fault injection.
  void SetReady(bool ready);
  // The next n cycles complete with the cycle-ok bit clear and reach no
  // device.
  void FailNextCycles(unsigned n) { fail_next_ = n; }
  // The next n cycles never complete.
  void HangNextCycles(unsigned n) { hang_next_ = n; }

  void Reset() override;

 private:
  struct Mapping {
    uint16_t first;
    uint16_t count;
    LpcIoTarget* target;
  };

  void Start();
  void Complete(size_t cycle_index);
  LpcIoTarget* TargetOf(uint16_t port) const;
  void Refuse(uint64_t offset, std::string detail);

  Config config_;
  std::vector<Mapping> map_;
  std::vector<std::unique_ptr<LpcIoTarget>> owned_;
  std::vector<IoCycle> cycles_;
  VirtualClock::ActionId pending_ = 0;
  bool ready_ = true;
  unsigned fail_next_ = 0;
  unsigned hang_next_ = 0;
};

}  // namespace host
