/*
 * Turns a model's complaint about a device offset into a fault with a bus address. Misuse fills in
 * the device's own name and passes on to MisuseAs, which has the bus translate the offset and
 * record the fault.
 */
#include "Host/Machine/Device.h"

#include "Host/Machine/Machine.h"

namespace host {

void Device::Misuse(uint64_t offset, unsigned width, bool write, uint64_t value,
                    std::string detail) const {
  MisuseAs(name_, offset, width, write, value, std::move(detail));
}

void Device::MisuseAs(std::string source, uint64_t offset, unsigned width, bool write,
                      uint64_t value, std::string detail) const {
  AddressSpace& bus = machine_.bus();
  bus.RecordDeviceMisuse(std::move(source), bus.AddressOf(*this, offset), width, write, value,
                         std::move(detail));
}

}  // namespace host
