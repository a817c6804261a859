/*
 * Tracks the current machine through a global pointer and carries out its reset, SMC and
 * end-of-boot actions. Each machine remembers the one before it, so nested machines must be
 * destroyed in the reverse order of their construction.
 */
#include "Host/Machine/Machine.h"

#include <stdexcept>

namespace host {
namespace {

Machine* g_current = nullptr;

}  // namespace

Machine::Machine()
    : memory_(faults_), bus_(clock_, memory_, faults_, trace_), previous_(g_current) {
  g_current = this;
}

Machine::~Machine() { g_current = previous_; }

Machine& Machine::Current() {
  if (g_current == nullptr) {
    throw std::logic_error("firmware touched the machine, but no host::Machine exists");
  }
  return *g_current;
}

Machine* Machine::CurrentOrNull() { return g_current; }

void Machine::ResetDevices() {
  for (auto& device : devices_) device->Reset();
}

void Machine::CallSmc(SmcCall& call) {
  if (smc_handler_) {
    smc_handler_(call);
    return;
  }
  // All ones is -1 as a signed result.
  call.x[0] = ~uint64_t{0};
}

void Machine::EndBoot(BootEndReason reason, std::string detail) {
  throw BootEnded{reason, std::move(detail)};
}

}  // namespace host
