/*
 * Keeps faults in the order they were recorded and turns them into text. Record tags a fault,
 * stores it and then tells the observer, while the Take overloads remove expected faults so that
 * only the unexpected ones stay.
 */
#include "Host/Machine/FaultLog.h"

#include <algorithm>

namespace host {

const char* FaultKindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::kUnmappedAccess: return "unmapped access";
    case FaultKind::kCrossingAccess: return "access crosses a region end";
    case FaultKind::kUnmappedFixedArea: return "unmapped fixed area";
    case FaultKind::kBadDma: return "bad DMA address";
    case FaultKind::kBadFree: return "bad free";
    case FaultKind::kDevice: return "device misuse";
    case FaultKind::kDeadLoop: return "dead loop";
    case FaultKind::kService: return "service misuse";
    case FaultKind::kUnsupported: return "unsupported service";
    case FaultKind::kHang: return "hang";
  }
  return "fault";
}

std::string Describe(const Fault& fault) {
  std::string text = FaultKindName(fault.kind);
  if (!fault.image.empty()) text += " in " + fault.image;
  if (!fault.source.empty()) text += " [" + fault.source + "]";
  // Width 0 means that no bus access is attached. A bad free sets only the address, so its text
  // leaves the address out.
  if (fault.access.width != 0) text += ": " + Describe(fault.access);
  if (!fault.detail.empty()) text += ": " + fault.detail;
  return text;
}

void FaultLog::Record(Fault fault) {
  // An image the reporter already named is kept.
  if (tagger_ && fault.image.empty()) fault.image = tagger_();
  faults_.push_back(std::move(fault));
  // The observer gets a reference into faults_, valid only until the log next changes.
  if (observer_) observer_(faults_.back());
}

size_t FaultLog::Take(const std::function<bool(const Fault&)>& match) {
  // remove_if moves the faults to keep to the front in their old order; the tail from first on is
  // what gets counted and erased.
  auto first = std::remove_if(faults_.begin(), faults_.end(), match);
  size_t taken = static_cast<size_t>(faults_.end() - first);
  faults_.erase(first, faults_.end());
  return taken;
}

size_t FaultLog::Take(FaultKind kind) {
  return Take([kind](const Fault& f) { return f.kind == kind; });
}

size_t FaultLog::Take(FaultKind kind, uint64_t address) {
  return Take([kind, address](const Fault& f) {
    return f.kind == kind && f.access.address == address;
  });
}

}  // namespace host
