/*
 * Supplies the default region handling of device models and the wording of refused accesses.
 * Region 0 goes on to the model's own Read and Write. An access to another region is recorded as
 * misuse on the current machine's bus; the read then gives all ones and the write is dropped.
 */
#include "Host/Machine/MmioDevice.h"

#include "Host/Machine/BusAccess.h"
#include "Host/Machine/Machine.h"

namespace host {

// Alignment 0 stands for the access width, so Only(4) allows offset 8 and refuses offset 6.
AccessRules AccessRules::Only(unsigned width, std::string misuse) {
  return AccessRules{static_cast<uint8_t>(width), 0, std::move(misuse)};
}

std::string AccessRules::Text() const {
  if (!misuse.empty()) return misuse;
  std::string allowed;
  for (unsigned width : {1u, 2u, 4u, 8u}) {
    if ((widths & width) == 0) continue;
    if (!allowed.empty()) allowed += ", ";
    allowed += std::to_string(width);
  }
  // Widths 1 | 2 | 4 give "1, 2, 4" and then "1, 2 or 4"; a single width has no comma to replace.
  size_t last = allowed.rfind(", ");
  if (last != std::string::npos) allowed.replace(last, 2, " or ");
  std::string text = "accesses are " + allowed + " bytes wide";
  if (alignment == 0) text += ", aligned to their width";
  if (alignment > 1) text += ", at offsets that are multiples of " + std::to_string(alignment);
  return text;
}

uint64_t MmioDevice::ReadRegion(unsigned region, uint64_t offset, unsigned width) {
  if (region == 0) return Read(offset, width);
  RefuseRegion(region, offset, width, false, 0);
  return WidthMask(width);
}

void MmioDevice::WriteRegion(unsigned region, uint64_t offset, unsigned width, uint64_t value) {
  if (region == 0) {
    Write(offset, width, value);
    return;
  }
  RefuseRegion(region, offset, width, true, value);
}

// Only the address space calls ReadRegion and WriteRegion, from an access of
// the current machine's firmware.
void MmioDevice::RefuseRegion(unsigned region, uint64_t offset, unsigned width, bool write,
                              uint64_t value) const {
  // MmioDevice keeps no link to a machine, so the bus is found through the current one.
  AddressSpace& bus = Machine::Current().bus();
  bus.RecordDeviceMisuse(Name(), bus.AddressOf(*this, offset), width, write, value,
                         "the device has no region " + std::to_string(region));
}

}  // namespace host
