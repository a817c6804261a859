/*
 * Backs one macro's two register windows with separate sparse stores and picks the store by the
 * region number the bus mapping passes in. The behaviour object works on both stores and the
 * machine's clock. Accesses that carry no region go to the control block, and unknown regions fall
 * through to the base class.
 */
#include "Host/Devices/Serdes/SerdesMacro.h"

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

// behaviour_ is handed control_ and slice_, so both must stay declared before it. Macros below
// kSerdesNewerMacros get the newer generation's behaviour.
SerdesMacro::SerdesMacro(Machine& machine, unsigned socket, unsigned macro)
    : Device(machine, "serdes " + std::to_string(socket) + "." + std::to_string(macro)),
      socket_(socket),
      macro_(macro),
      behaviour_(machine.clock(), control_, slice_, macro < memory_map::kSerdesNewerMacros) {}

AccessRules SerdesMacro::ControlRules() {
  AccessRules rules;
  rules.widths = 4 | 8;
  rules.alignment = 0;
  rules.misuse = "control registers are 32 bits wide (64-bit pairs allowed), naturally aligned";
  return rules;
}

AccessRules SerdesMacro::SliceRules() {
  return AccessRules::Only(4, "slice registers are 16-bit values in whole 32-bit words");
}

uint16_t SerdesMacro::SliceValue(uint64_t index) const {
  // Only the low half of the word is kept: index 0x4000 is the word at byte 0x8000.
  return static_cast<uint16_t>(slice_.Get(SliceOffset(index)));
}

void SerdesMacro::SetSliceValue(uint64_t index, uint16_t value) {
  slice_.Set(SliceOffset(index), value);
}

std::string SerdesMacro::Dump() const {
  return control_.Dump(Name() + " control ") + slice_.Dump(Name() + " slice ", &SliceIndex);
}

uint64_t SerdesMacro::Read(uint64_t offset, unsigned width) {
  return ReadRegion(kControlRegion, offset, width);
}

void SerdesMacro::Write(uint64_t offset, unsigned width, uint64_t value) {
  WriteRegion(kControlRegion, offset, width, value);
}

uint64_t SerdesMacro::ReadRegion(unsigned region, uint64_t offset, unsigned width) {
  if (region == kControlRegion) return control_.Read(offset, width);
  if (region == kSliceRegion) return slice_.Read(offset, width);
  return MmioDevice::ReadRegion(region, offset, width);
}

void SerdesMacro::WriteRegion(unsigned region, uint64_t offset, unsigned width, uint64_t value) {
  if (region == kControlRegion) {
    control_.Write(offset, width, value);
  } else if (region == kSliceRegion) {
    slice_.Write(offset, width, value);
  } else {
    MmioDevice::WriteRegion(region, offset, width, value);
  }
}

void SerdesMacro::Reset() {
  control_.Clear();
  // Both stores are emptied first, so whatever the behaviour's reset puts in them stays.
  slice_.Clear();
  behaviour_.Reset();
}

}  // namespace host
