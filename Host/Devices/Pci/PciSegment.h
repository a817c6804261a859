// The functions of one PCI segment, by location, and which of them a
// configuration request reaches from the segment's root bus.
//
// Every function on the root bus answers. A request for another bus B
// goes the way hardware routes it: from the root bus, the bridge on the
// current bus whose range [secondary, subordinate] holds B takes it to its
// secondary bus, until that is B. A bridge forwards only when its
// secondary bus lies above its own, so no chain of bridges loops. A bus
// no chain reaches reads as absent, as on hardware whose bridges are not
// configured yet.

#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Host/Devices/Pci/PciFunction.h"

namespace host::pci {

class PciSegment {
 public:
  PciSegment(Machine& machine, unsigned number, uint8_t root_bus = 0);

  unsigned number() const { return number_; }
  uint8_t root_bus() const { return root_bus_; }

  // Adds a function (std::invalid_argument when the location is taken).
  // A second function of a device marks every function of it as one of
  // several (header type bit 7).
  PciFunction& Add(PciLocation location, HeaderKind kind, const Identity& identity);

  // The function at location, reachable or not; nullptr when there is none.
  PciFunction* At(PciLocation location) const;
  // The function a configuration request for location reaches, or nullptr
  // (it reads as absent).
  PciFunction* Answering(PciLocation location) const;
  bool BusReachable(uint8_t bus) const;
  // The hops from the root bus to the function: each bridge on the way,
  // then the function; empty when the function does not answer.
  std::vector<const PciFunction*> PathTo(PciLocation location) const;

  // Every function, in location order.
  std::vector<PciFunction*> Functions() const;

 private:
  // The bridges a request for bus passes, from the root bus on (none for
  // the root bus itself); nullopt when none takes it all the way.
  std::optional<std::vector<const PciFunction*>> BridgesTo(uint8_t bus) const;

  Machine& machine_;
  unsigned number_;
  uint8_t root_bus_;
  std::map<PciLocation, std::unique_ptr<PciFunction>> functions_;
};

}  // namespace host::pci
