/*
 * Collects files in memory by appending one entry per call, in call order. A path added twice
 * stays as two entries, since nothing here looks for duplicates, and text is stored as its plain
 * bytes.
 */
#include "Host/Board/OutputFiles.h"

#include <utility>

namespace host::board {

void OutputFiles::Add(std::string path, std::vector<uint8_t> bytes) {
  files_.push_back({std::move(path), std::move(bytes), false, false});
}

void OutputFiles::Add(std::string path, std::string_view text) {
  files_.push_back({std::move(path), std::vector<uint8_t>(text.begin(), text.end()), false, false});
}

void OutputFiles::AddJoined(std::string path, std::string_view text) {
  files_.push_back({std::move(path), std::vector<uint8_t>(text.begin(), text.end()), true, false});
}

void OutputFiles::AddFolder(std::string path) { files_.push_back({std::move(path), {}, false, true}); }

}  // namespace host::board
