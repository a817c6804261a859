// Files a board part hands over for the run's output folder: a path
// relative to the folder and the bytes. Parts never write to disk
// themselves; the boot simulator decides where each boot's files go.

#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host::board {

struct OutputFile {
  std::string path;  // relative, '/' between folders
  std::vector<uint8_t> bytes;
  // A per-boot file whose copy at the top of the output folder joins every
  // boot's bytes in order (the serial log), instead of the last boot's.
  bool joined = false;
  // An empty folder to create (the path names a folder; no bytes).
  bool folder = false;
};

class OutputFiles {
 public:
  void Add(std::string path, std::vector<uint8_t> bytes);
  void Add(std::string path, std::string_view text);
  void AddJoined(std::string path, std::string_view text);
  void AddFolder(std::string path);

  const std::vector<OutputFile>& files() const { return files_; }
  std::vector<OutputFile>& files() { return files_; }
  bool empty() const { return files_.empty(); }

 private:
  std::vector<OutputFile> files_;
};

}  // namespace host::board
