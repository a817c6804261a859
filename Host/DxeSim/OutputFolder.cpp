/*
 * Collects a run's output in a hidden staging folder beside the target and swaps it in only when
 * complete. The constructor vets the target and makes the staging folder, WriteBoot fills one
 * subfolder per boot, and Finish builds the top level, adds the report and marker, and renames.
 * Boots must be written in rising order without gaps, since each one links unchanged files from
 * the folder numbered one lower. If Finish is not reached or throws, the destructor removes the
 * staging folder and the earlier output stays until the swap.
 */
#include "Host/DxeSim/OutputFolder.h"

#include <fstream>
#include <unistd.h>

namespace host::sim {
namespace {

namespace fs = std::filesystem;

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A hard link where the file system has them, else a copy.
void LinkOrCopy(const fs::path& from, const fs::path& to) {
  fs::create_directories(to.parent_path());
  std::error_code error;
  // With an error code the call doesn't throw, so any failure, including a destination that
  // already exists, leads to the copy.
  fs::create_hard_link(from, to, error);
  if (error) fs::copy_file(from, to, fs::copy_options::overwrite_existing);
}

}  // namespace

OutputFolder::OutputFolder(fs::path path) : path_(std::move(path)) {
  if (path_.empty()) throw OutputError("--out names no folder");
  std::error_code error;
  fs::file_status status = fs::status(path_, error);
  if (fs::exists(status)) {
    if (!fs::is_directory(status)) throw OutputError(path_.string() + " is not a folder");
    bool empty = fs::is_empty(path_, error);
    // The marker, which Finish writes, is what lets a non-empty folder be replaced; without it a
    // mistyped path could cost the user unrelated files.
    if (!empty && !fs::exists(path_ / kMarker)) {
      throw OutputError(path_.string() +
                        " holds files that are not an earlier dxe-sim run; give an empty or a new folder");
    }
  }
  fs::path absolute = fs::absolute(path_, error).lexically_normal();
  // A trailing slash leaves an empty filename: "/tmp/out/" becomes "/tmp/out" here, so staging
  // lands beside the folder and not inside it.
  if (absolute.filename().empty()) absolute = absolute.parent_path();
  fs::create_directories(absolute.parent_path(), error);
  // Being a sibling normally keeps staging on the target's file system, which the final rename
  // needs. For "/tmp/out" and process 42 it is "/tmp/.out.dxe-sim-42".
  staging_ = absolute.parent_path() /
             ("." + absolute.filename().string() + ".dxe-sim-" + std::to_string(getpid()));
  // Clears a leftover from an earlier process with the same id; create_directory returns false for
  // a folder that already exists.
  fs::remove_all(staging_, error);
  if (!fs::create_directory(staging_, error)) {
    throw OutputError("cannot write " + path_.string() + ": " +
                      (error ? error.message() : "the folder beside it cannot be made"));
  }
}

OutputFolder::~OutputFolder() {
  if (!done_) Abandon();
}

fs::path OutputFolder::BootDir(int number) const { return staging_ / ("boot-" + std::to_string(number)); }

void OutputFolder::WriteBoot(int number, const board::OutputFiles& files) {
  fs::path dir = BootDir(number);
  fs::path previous = BootDir(number - 1);
  std::map<std::string, std::vector<uint8_t>> kept;
  for (const board::OutputFile& file : files.files()) {
    if (file.folder) {
      fs::create_directories(dir / file.path);
      continue;
    }
    if (file.joined) joined_.insert(file.path);
    auto before = last_.find(file.path);
    // Equal bytes share one file on disk with the previous boot, so a file that stays the same
    // over ten boots is stored once where links work.
    if (before != last_.end() && before->second == file.bytes) {
      LinkOrCopy(previous / file.path, dir / file.path);
    } else {
      WriteBytes(dir / file.path, file.bytes);
    }
    kept[file.path] = file.bytes;
  }
  fs::create_directories(dir);
  // Only this boot's files are remembered. One that vanishes and later returns is written in full,
  // as the folder before it has no copy to link to.
  last_ = std::move(kept);
  boots_ = number;
}

void OutputFolder::Finish(const board::OutputFiles& run_files, const std::string& report_json) {
  if (boots_ == 1) {
    // One boot: its files are the run's top.
    for (const fs::directory_entry& entry : fs::directory_iterator(BootDir(1))) {
      fs::rename(entry.path(), staging_ / entry.path().filename());
    }
    fs::remove(BootDir(1));
  } else if (boots_ > 1) {
    fs::path last = BootDir(boots_);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(last)) {
      fs::path relative = fs::relative(entry.path(), last);
      if (entry.is_directory()) {
        // Joined files are left out: were they linked here, opening them with trunc below would
        // empty the last boot's own copy before it is read.
        fs::create_directories(staging_ / relative);
      } else if (joined_.count(relative.generic_string()) == 0) {
        LinkOrCopy(entry.path(), staging_ / relative);
      }
    }
    for (const std::string& name : joined_) {
      std::ofstream out(staging_ / name, std::ios::binary | std::ios::trunc);
      for (int number = 1; number <= boots_; ++number) {
        std::ifstream in(BootDir(number) / name, std::ios::binary);
        // A boot that lacks the file is passed over, and the rest are appended in boot order.
        if (in) out << in.rdbuf();
      }
      if (!out) throw std::runtime_error("cannot write " + (staging_ / name).string());
    }
  }
  for (const board::OutputFile& file : run_files.files()) {
    if (file.folder) {
      fs::create_directories(staging_ / file.path);
    } else {
      WriteBytes(staging_ / file.path, file.bytes);
    }
  }
  WriteBytes(staging_ / "report.json", std::vector<uint8_t>(report_json.begin(), report_json.end()));
  WriteBytes(staging_ / kMarker, {});

  // The earlier run goes only once the new one is complete beside it.
  fs::path old = staging_;
  old += ".old";
  // The old folder is moved aside first because a rename can't replace a directory that has files
  // in it.
  if (fs::exists(path_)) fs::rename(path_, old);
  fs::rename(staging_, path_);
  std::error_code ignored;
  // The new output is already in place, so a failure to delete the old one doesn't fail the run.
  fs::remove_all(old, ignored);
  done_ = true;
}

void OutputFolder::Abandon() {
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
  // Keeps the destructor from cleaning up a second time.
  done_ = true;
}

}  // namespace host::sim
