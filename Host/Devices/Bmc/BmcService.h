// One service of the BMC model: a group of commands with the state behind
// them (the file store, the operation log, ...), kept apart from the core,
// which only carries requests and answers.
//
// A service lives in its own folder under Host/Devices/Bmc/Services/ with its
// header, its source and its test. It names itself in a static kName (which
// Name() returns), registers its commands in Register with
// BmcModel::SetHandler and SetOemHandler, and keeps the BmcModel it was given
// there when it needs the boot number or the virtual time. The core does the
// rest: the enterprise number in front of OEM requests and replies, framing,
// the transcript and fault rules reach every service's commands alike. A
// service that is part of every standard BMC is one AddService line in
// Services/StandardBmcServices.cpp; a test can add its own with
// BmcModel::AddService.
//
// What a service observed goes out as data (Outputs), never written to disk
// by the model: dxe-sim puts it in the run's bmc/ folder.

#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

class BmcModel;

// One entry of the BMC's output folder: a file and its bytes, or a folder
// that exists even when nothing is put in it.
struct BmcOutputFile {
  std::filesystem::path path;  // relative to the output folder
  std::vector<uint8_t> bytes;
  bool is_folder = false;

  static BmcOutputFile Text(std::filesystem::path path, std::string_view text) {
    return {std::move(path), std::vector<uint8_t>(text.begin(), text.end()), false};
  }
  static BmcOutputFile Folder(std::filesystem::path path) { return {std::move(path), {}, true}; }
};

class BmcService {
 public:
  virtual ~BmcService() = default;
  virtual std::string_view Name() const = 0;
  // Registers the service's commands (BmcModel::SetHandler / SetOemHandler).
  virtual void Register(BmcModel& bmc) = 0;
  // A new boot began (BmcModel::BeginBoot); most services keep everything.
  virtual void BeginBoot() {}
  // The files this service contributes to the BMC's output folder, in order.
  virtual void Outputs(std::vector<BmcOutputFile>& files) const { (void)files; }
};

}  // namespace host
