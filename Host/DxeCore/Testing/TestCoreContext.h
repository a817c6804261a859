// A CoreContext for tests of one part of the DXE core model: a fresh
// machine, a settable running image, no loaded images.

#pragma once

#include <map>

#include "Host/DxeCore/CoreContext.h"

namespace host::dxe::testing {

// Answers the core model from plain fields, so a test steers what the model sees through the
// setters instead of loading images. A fault reported here goes into the owned machine's fault
// log, stamped with the running image's name and the machine's clock at that moment, so set and
// name the image before exercising the part under test.
class TestCoreContext : public CoreContext {
 public:
  Machine& machine() override { return machine_; }
  ImageId RunningImage() const override { return running_; }
  ImageId ImageOfCode(const void*) const override { return running_; }
  // A name set through NameImage wins, even for the core; an unnamed image 3 other than the core
  // reads "image3".
  std::string ImageName(ImageId image) const override {
    auto it = names_.find(image);
    return it != names_.end() ? it->second : image == kCoreImage ? "core" : "image" + std::to_string(image);
  }
  void RecordFault(FaultKind kind, std::string_view source, std::string detail) override {
    Fault fault;
    fault.kind = kind;
    fault.source = std::string(source);
    fault.detail = std::move(detail);
    fault.image = ImageName(running_);
    fault.access.time_ns = machine_.clock().Now();
    machine_.faults().Record(std::move(fault));
  }
  bool BootServicesEnded() const override { return boot_services_ended_; }

  void SetRunningImage(ImageId image) { running_ = image; }
  void NameImage(ImageId image, std::string name) { names_[image] = std::move(name); }
  void SetBootServicesEnded(bool ended) { boot_services_ended_ = ended; }

 private:
  Machine machine_;
  ImageId running_ = kCoreImage;
  std::map<ImageId, std::string> names_;
  bool boot_services_ended_ = false;
};

}  // namespace host::dxe::testing
