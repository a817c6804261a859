// What each part of the DXE core model needs of the whole: the machine, who
// is running, and where to report misuse.
//
// The parts (boot services, runtime services, DXE services, platform
// tables, images) are written against this interface so that each can be
// built and tested alone; the DXE core implements it and wires the parts
// together.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Host/Machine/FaultLog.h"
#include "Host/Machine/Machine.h"

namespace host::dxe {

// An image of the current boot: 0 is the core itself (and the host), the
// loaded images count up from 1 in load order.
using ImageId = uint32_t;
inline constexpr ImageId kCoreImage = 0;

class CoreContext {
 public:
  virtual ~CoreContext() = default;

  virtual Machine& machine() = 0;

  // The image whose code is running now: the one whose entry point, event
  // notify function or started image the core is running.
  virtual ImageId RunningImage() const = 0;

  // The image whose code contains code_address (a return address taken in
  // a service), or RunningImage() when no loaded image contains it (code
  // linked statically into a test).
  virtual ImageId ImageOfCode(const void* code_address) const = 0;

  // "ConfigMirrorDxe", or "core" for kCoreImage.
  virtual std::string ImageName(ImageId image) const = 0;

  // Records a fault, tagged with the running image.
  virtual void RecordFault(FaultKind kind, std::string_view source, std::string detail) = 0;

  // True once ExitBootServices has run: boot services are refused then.
  virtual bool BootServicesEnded() const = 0;
};

}  // namespace host::dxe
