// The run's output folder. It is checked before the first boot: a path
// that cannot be written, or a folder that holds files other than an
// earlier dxe-sim run's, is refused (OutputError, a command-line error).
// The run is written into a fresh sibling folder as it goes, each boot's
// files as soon as the boot is over (so a long run holds one boot's files
// in memory, not all of them), and only a finished run is put in place of
// the folder, replacing an earlier run's whole: no file of an earlier run
// survives beside new ones, and a run that ends early leaves the folder as
// it was.
//
// Layout (docs/dxe-sim.md): with one boot its files are at the top; with
// more, boot-<N>/ holds each boot's files and the top the last boot's,
// a joined file (the serial log) every boot's bytes in order. The run's
// own files and report.json are at the top. A file a boot leaves exactly
// as the boot before did is a hard link to the earlier one.

#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Host/Board/OutputFiles.h"

namespace host::sim {

// An output folder that cannot be used; the message names the path.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class OutputFolder {
 public:
  // The file that marks a folder as a dxe-sim run's.
  static constexpr const char* kMarker = ".dxe-sim-run";

  explicit OutputFolder(std::filesystem::path path);
  // Removes what was written if the run was not finished.
  ~OutputFolder();
  OutputFolder(const OutputFolder&) = delete;
  OutputFolder& operator=(const OutputFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  void WriteBoot(int number, const board::OutputFiles& files);
  // The top of the folder, then the folder in place of the old one.
  void Finish(const board::OutputFiles& run_files, const std::string& report_json);
  // Drops what was written; the folder stays as it was.
  void Abandon();

 private:
  std::filesystem::path BootDir(int number) const;

  std::filesystem::path path_;
  std::filesystem::path staging_;
  int boots_ = 0;
  // The last boot's files, to link the next boot's unchanged ones to.
  std::map<std::string, std::vector<uint8_t>> last_;
  std::set<std::string> joined_;
  bool done_ = false;
};

}  // namespace host::sim
