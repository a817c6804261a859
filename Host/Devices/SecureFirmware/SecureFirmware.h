// The secure firmware behind SMC calls: installs itself as the machine's
// SMC handler for its lifetime, records every call with x0..x7 as firmware
// made it, and hands a call to the handler a test gave its function
// identifier. A call to an identifier without a handler answers
// ARM_SMC_UNKNOWN_FUNCTION (all ones) in x0, the other registers unchanged.
//
// The platform's SiP services read the full x registers (the physical
// addresses firmware passes may lie above 4 GiB), so handlers see the
// registers as they were made.
//
// Construct it after the machine and destroy it before.

#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Host/Machine/Machine.h"

namespace host {

class SecureFirmware {
 public:
  static constexpr uint64_t kUnknownFunction = ~uint64_t{0};

  struct Call {
    uint64_t x[8] = {};       // as firmware passed them
    uint64_t result[4] = {};  // x0..x3 on return
    uint64_t time_ns = 0;
  };
  using Handler = std::function<void(SmcCall&)>;

  explicit SecureFirmware(Machine& machine);
  ~SecureFirmware();
  SecureFirmware(const SecureFirmware&) = delete;
  SecureFirmware& operator=(const SecureFirmware&) = delete;

  // The handler of a function identifier (the low 32 bits of x0); a new
  // one replaces the old, an empty one removes it.
  void On(uint32_t function_id, Handler handler);

  const std::vector<Call>& Calls() const { return calls_; }
  std::vector<Call> CallsTo(uint32_t function_id) const;
  void ClearCalls() { calls_.clear(); }

  // One call a line: "+1200ns SMC 0x83000200 x1=0x1 x2=0x1000 x3=0x2000 -> x0=0x0",
  // the arguments up to the last non-zero one.
  std::string Transcript() const;

 private:
  void Handle(SmcCall& call);

  Machine& machine_;
  std::map<uint32_t, Handler> handlers_;
  std::vector<Call> calls_;
};

}  // namespace host
