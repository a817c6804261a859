// The IPMI BT (block transfer) system interface on the LPC bus, with the BMC
// model behind it.
//
// Three I/O ports from the base: the control register, the buffer (data)
// register and the interrupt mask register. Control bits:
//   0 CLR_WR_PTR  write 1: the host's write pointer goes to 0 (reads 0)
//   1 CLR_RD_PTR  write 1: the host's read pointer goes to 0 (reads 0)
//   2 H2B_ATN     write 1 sets it: a request is in the buffer; the BMC
//                 clears it when it takes the request
//   3 B2H_ATN     set by the BMC when a response is ready; write 1 clears
//   4 SMS_ATN     set by the BMC for SMS messages; write 1 clears
//   5 OEM0        read/write, no meaning here
//   6 H_BUSY      write 1 toggles it; while set the BMC holds a new response
//   7 B_BUSY      read-only: the BMC is working on a request
//
// A complete request (length byte, NetFnLun, sequence, command, data) goes
// to the BMC model when the host sets H2B_ATN; after response_ns its reply
// is placed in the buffer (length byte first) and B2H_ATN rises, unless the
// BMC does not answer. Writing the buffer while the BMC owns it, a length
// byte that disagrees with the bytes written, or reading past the response
// is recorded as a kDevice fault.

#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Host/Devices/Bmc/BmcModel.h"
#include "Host/Devices/Lpc/LpcController.h"
#include "Host/Machine/VirtualClock.h"

namespace host {

class Machine;

class BtInterface : public LpcIoTarget {
 public:
  static constexpr uint16_t kDefaultBasePort = 0xE4;
  static constexpr uint16_t kPorts = 3;
  // Port offsets.
  static constexpr uint16_t kControl = 0;
  static constexpr uint16_t kBuffer = 1;
  static constexpr uint16_t kInterruptMask = 2;
  // Control bits.
  static constexpr uint8_t kClrWrPtr = 1u << 0;
  static constexpr uint8_t kClrRdPtr = 1u << 1;
  static constexpr uint8_t kH2bAtn = 1u << 2;
  static constexpr uint8_t kB2hAtn = 1u << 3;
  static constexpr uint8_t kSmsAtn = 1u << 4;
  static constexpr uint8_t kOem0 = 1u << 5;
  static constexpr uint8_t kHBusy = 1u << 6;
  static constexpr uint8_t kBBusy = 1u << 7;
  // Buffer bytes each way: a length byte and up to 255 more.
  static constexpr size_t kBufferSize = 256;

  struct Config {
    uint16_t base_port = kDefaultBasePort;
    // From H2B_ATN to B2H_ATN when the BMC answers.
    uint64_t response_ns = 100'000;
  };

  BtInterface(Machine& machine, BmcModel& bmc, Config config);
  BtInterface(Machine& machine, BmcModel& bmc) : BtInterface(machine, bmc, Config{}) {}
  ~BtInterface() override;
  BtInterface(const BtInterface&) = delete;
  BtInterface& operator=(const BtInterface&) = delete;

  // Maps the interface's ports on the controller.
  void AttachTo(LpcController& lpc) { lpc.Attach(config_.base_port, kPorts, *this); }

  uint16_t base_port() const { return config_.base_port; }
  uint8_t control() const;
  size_t write_pointer() const { return write_pointer_; }
  size_t read_pointer() const { return read_pointer_; }
  uint8_t interrupt_mask() const { return interrupt_mask_; }

  // B_BUSY reads 1 and the BMC takes no request while set.
  void SetStuckBusy(bool stuck) { stuck_busy_ = stuck; }

  // Back to the power-on state: empty buffers, every flag clear, a pending
  // response dropped.
  void Reset() override;

  uint8_t IoRead(uint16_t port) override;
  void IoWrite(uint16_t port, uint8_t value) override;

 private:
  void WriteControl(uint8_t value);
  void TakeRequest();
  void Respond();
  void Publish();
  void Misuse(uint16_t port, bool write, uint8_t value, std::string detail);

  Machine& machine_;
  BmcModel& bmc_;
  Config config_;

  std::array<uint8_t, kBufferSize> request_{};
  std::array<uint8_t, kBufferSize> response_{};
  size_t write_pointer_ = 0;
  size_t read_pointer_ = 0;
  size_t response_length_ = 0;  // bytes in response_, the length byte included
  bool h2b_atn_ = false;
  bool b2h_atn_ = false;
  bool sms_atn_ = false;
  bool oem0_ = false;
  bool h_busy_ = false;
  bool b_busy_ = false;
  bool stuck_busy_ = false;
  uint8_t interrupt_mask_ = 0;

  // The response the BMC has ready but not yet placed (the host holds
  // H_BUSY, or the response time has not passed).
  std::optional<std::vector<uint8_t>> ready_;
  bool due_ = false;
  VirtualClock::ActionId action_ = 0;
};

}  // namespace host
