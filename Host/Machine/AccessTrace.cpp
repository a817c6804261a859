/*
 * Copies each recorded bus access into the running captures whose filters match it. The caller
 * owns the capture that Start returns, while the trace keeps a plain pointer that the capture's
 * destructor removes, so the trace must outlive its captures.
 */
#include "Host/Machine/AccessTrace.h"

#include <algorithm>

namespace host {

bool TraceFilter::Matches(const BusAccess& access) const {
  // Barriers carry address 0, so the range must not decide about them.
  if (access.kind == AccessKind::kBarrier) return barriers;
  return access.address >= first && access.address <= last &&
         (!kind || *kind == access.kind);
}

TraceCapture::~TraceCapture() {
  auto& list = trace_->captures_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

std::vector<BusAccess> TraceCapture::Writes() const {
  std::vector<BusAccess> out;
  for (const auto& a : accesses_) {
    if (a.kind == AccessKind::kWrite) out.push_back(a);
  }
  return out;
}

std::vector<BusAccess> TraceCapture::Reads() const {
  std::vector<BusAccess> out;
  for (const auto& a : accesses_) {
    if (a.kind == AccessKind::kRead) out.push_back(a);
  }
  return out;
}

std::unique_ptr<TraceCapture> AccessTrace::Start(TraceFilter filter) {
  // The constructor is private to friends, which rules out make_unique.
  std::unique_ptr<TraceCapture> capture(new TraceCapture(this, filter));
  captures_.push_back(capture.get());
  return capture;
}

void AccessTrace::Record(const BusAccess& access) {
  for (TraceCapture* capture : captures_) {
    if (capture->filter_.Matches(access)) capture->accesses_.push_back(access);
  }
}

void AccessTrace::RecordBarrier(uint64_t time_ns) {
  Record(BusAccess{0, 0, AccessKind::kBarrier, 0, time_ns});
}

}  // namespace host
