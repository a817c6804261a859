/*
 * Holds a segment's functions in a map sorted by bus, device and function, and works out which of
 * them a request from the root bus reaches. BridgesTo does the routing; BusReachable, Answering
 * and PathTo all rest on it, while At looks in the map alone. The walk reads the bridges' bus
 * numbers anew on each call, so a rewritten bus number takes effect with the next request.
 */
#include "Host/Devices/Pci/PciSegment.h"

#include <stdexcept>

namespace host::pci {

PciSegment::PciSegment(Machine& machine, unsigned number, uint8_t root_bus)
    : machine_(machine), number_(number), root_bus_(root_bus) {}

PciFunction& PciSegment::Add(PciLocation location, HeaderKind kind, const Identity& identity) {
  if (functions_.count(location) != 0) {
    throw std::invalid_argument("PCI location " + location.Text() + " is taken");
  }
  auto function = std::make_unique<PciFunction>(machine_, number_, location, kind, identity);
  PciFunction& added = *function;
  functions_.emplace(location, std::move(function));

  // The new function is already in the map, so it counts itself. Adding 00:03.1 after 00:03.0
  // finds two siblings and marks both; a lone function is marked as single.
  std::vector<PciFunction*> siblings;
  for (uint8_t f = 0; f < kFunctionsPerDevice; ++f) {
    if (PciFunction* sibling = At({location.bus, location.device, f})) siblings.push_back(sibling);
  }
  for (PciFunction* sibling : siblings) sibling->SetMultiFunction(siblings.size() > 1);
  return added;
}

PciFunction* PciSegment::At(PciLocation location) const {
  auto it = functions_.find(location);
  return it == functions_.end() ? nullptr : it->second.get();
}

std::optional<std::vector<const PciFunction*>> PciSegment::BridgesTo(uint8_t bus) const {
  std::vector<const PciFunction*> bridges;
  uint8_t at = root_bus_;
  while (at != bus) {
    const PciFunction* next = nullptr;
    for (auto it = functions_.lower_bound({at, 0, 0}); it != functions_.end() && it->first.bus == at; ++it) {
      const PciFunction& function = *it->second;
      uint8_t secondary = function.SecondaryBus();
      // With root bus 0 and bus 2 wanted, a bridge with range [1, 2] is taken and the walk goes on
      // from bus 1. Because secondary > at, the bus number rises with every hop and the loop must
      // end; a bridge still at secondary 0 is passed over.
      if (function.IsBridge() && secondary > at && bus >= secondary && bus <= function.SubordinateBus()) {
        next = &function;
        break;
      }
    }
    if (next == nullptr) return std::nullopt;
    bridges.push_back(next);
    at = next->SecondaryBus();
  }
  return bridges;
}

bool PciSegment::BusReachable(uint8_t bus) const { return BridgesTo(bus).has_value(); }

PciFunction* PciSegment::Answering(PciLocation location) const {
  PciFunction* function = At(location);
  return function != nullptr && BusReachable(location.bus) ? function : nullptr;
}

std::vector<const PciFunction*> PciSegment::PathTo(PciLocation location) const {
  const PciFunction* function = At(location);
  auto bridges = BridgesTo(location.bus);
  if (function == nullptr || !bridges) return {};
  bridges->push_back(function);
  return *bridges;
}

std::vector<PciFunction*> PciSegment::Functions() const {
  std::vector<PciFunction*> all;
  for (const auto& [location, function] : functions_) all.push_back(function.get());
  return all;
}

}  // namespace host::pci
