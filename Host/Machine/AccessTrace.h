// Recording of bus accesses for tests that check register sequences.
//
// A capture records the accesses that pass its filter from the moment it
// is started until it is destroyed; several captures can run at once. With
// no capture running the address space pays one branch per access.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Host/Machine/BusAccess.h"

namespace host {

struct TraceFilter {
  uint64_t first = 0;                // lowest address recorded
  uint64_t last = ~uint64_t{0};      // highest address recorded
  std::optional<AccessKind> kind;    // reads only, writes only, or both
  bool barriers = false;             // the CPU's barriers too, whatever the rest says
  bool Matches(const BusAccess& access) const;
};

class AccessTrace;

class TraceCapture {
 public:
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  const std::vector<BusAccess>& Accesses() const { return accesses_; }
  std::vector<BusAccess> Writes() const;
  std::vector<BusAccess> Reads() const;
  void Clear() { accesses_.clear(); }

 private:
  friend class AccessTrace;
  TraceCapture(AccessTrace* trace, TraceFilter filter) : trace_(trace), filter_(filter) {}

  AccessTrace* trace_;
  TraceFilter filter_;
  std::vector<BusAccess> accesses_;
};

class AccessTrace {
 public:
  std::unique_ptr<TraceCapture> Start(TraceFilter filter = {});

  bool Active() const { return !captures_.empty(); }
  void Record(const BusAccess& access);
  // A data synchronisation barrier the firmware issued, for the captures
  // that ask for barriers.
  void RecordBarrier(uint64_t time_ns);

 private:
  friend class TraceCapture;
  std::vector<TraceCapture*> captures_;
};

}  // namespace host
