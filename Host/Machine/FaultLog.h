// Faults the machine model detected: accesses to nothing, bad DMA
// addresses, device misuse, a dead loop. A test fails on a fault it did not
// expect (see Host/Testing/MachineTest.h).

#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Host/Machine/BusAccess.h"

namespace host {

enum class FaultKind : uint8_t {
  kUnmappedAccess,    // no RAM, device or allocation at the address
  kCrossingAccess,    // an access that runs over the end of its region
  kUnmappedFixedArea, // MapFixedArea of a range no RAM region covers
  kBadDma,            // a device was handed a bus address it cannot use
  kBadFree,           // freeing memory that is not a live allocation
  kDevice,            // a device model refused how it was driven
  kDeadLoop,          // firmware stopped in CpuDeadLoop
  kService,           // a boot, runtime or DXE service was misused
  kUnsupported,       // firmware called a service the model does not provide
  kHang,              // the boot could not go on (a wait nothing will end)
};

const char* FaultKindName(FaultKind kind);

struct Fault {
  FaultKind kind = FaultKind::kUnmappedAccess;
  BusAccess access;    // address, width, value and direction where it applies
  std::string source;  // the device or service that reported it
  std::string detail;
  std::string image;   // the driver image running when it happened, if known
};

std::string Describe(const Fault& fault);

class FaultLog {
 public:
  void Record(Fault fault);

  const std::vector<Fault>& All() const { return faults_; }
  bool Empty() const { return faults_.empty(); }
  void Clear() { faults_.clear(); }

  // Removes the faults that match and returns how many there were; tests
  // call this for the faults they provoke on purpose.
  size_t Take(const std::function<bool(const Fault&)>& match);
  size_t Take(FaultKind kind);
  size_t Take(FaultKind kind, uint64_t address);

  // Names the running image for each fault as it is recorded (the DXE
  // core model sets it). One tagger; a new one replaces the old.
  void SetImageTagger(std::function<std::string()> tagger) { tagger_ = std::move(tagger); }

  // Called for every fault after it is recorded. One observer; a new one
  // replaces the old.
  void SetObserver(std::function<void(const Fault&)> observer) { observer_ = std::move(observer); }

 private:
  std::vector<Fault> faults_;
  std::function<std::string()> tagger_;
  std::function<void(const Fault&)> observer_;
};

}  // namespace host
