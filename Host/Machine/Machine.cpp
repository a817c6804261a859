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
  call.x[0] = ~uint64_t{0};
}

void Machine::EndBoot(BootEndReason reason, std::string detail) {
  throw BootEnded{reason, std::move(detail)};
}

void Machine::RecordDeviceMisuse(const std::string& source, uint64_t address, unsigned width,
                                 bool write, uint64_t value, std::string detail) {
  Fault fault;
  fault.kind = FaultKind::kDevice;
  fault.access = BusAccess{address, static_cast<uint8_t>(width),
                           write ? AccessKind::kWrite : AccessKind::kRead, value, clock_.Now()};
  fault.source = source;
  fault.detail = std::move(detail);
  faults_.Record(std::move(fault));
}

}  // namespace host
