// A modelled board assembled from board parts: it reads board files into
// its parts, keeps the DXE core model's state that outlives a boot (the
// variable store and the real-time clock), and builds each boot: a fresh
// machine with every part's front end on it, then a DXE core on that
// machine with every part's contribution in it. The boot simulator drives
// its boots; the test fixture (Host/Testing/BoardTest.h) uses it too.

#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Host/Board/BoardPart.h"
#include "Host/DxeCore/DxeCore.h"
#include "Host/DxeCore/Runtime/RealTimeClock.h"
#include "Host/DxeCore/Runtime/VariableStore.h"
#include "Host/Machine/Machine.h"

namespace host::board {

// Where board files are found by name.
struct BoardSearch {
  // "<name>" is <boards_dir>/<name>.json.
  std::filesystem::path boards_dir;
  // "<Deliverable>/<name>" is also looked up as
  // <drivers_dir>/<Deliverable>/Scenarios/<name>.json.
  std::filesystem::path drivers_dir;
};

// The board file's own keys, outside every part.
struct BoardInfo {
  std::string name;
  std::string description;
  std::string source;  // the file it was read from (the last of an extends chain)
  std::vector<std::string> drivers;  // driver images in dispatch order
  std::string drivers_source;        // the file that gave the list
};

class Board {
 public:
  explicit Board(std::vector<std::unique_ptr<BoardPart>> parts);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  // Reads a board by name or path (see BoardSearch; a path that names a
  // file is read as it is). A board may say "extends": "<name>" to start
  // from another one, looked up beside it first. BoardError when the board
  // cannot be used.
  void Load(const std::string& name_or_path, const BoardSearch& search);
  // Reads board-file text (for tests); `file` names it in messages and is
  // where "path" data is looked up beside.
  void LoadText(const std::string& text, const std::string& file = "board");
  const BoardInfo& info() const { return info_; }

  // Parts by name, or by type.
  BoardPart* FindPart(std::string_view name) const;
  template <typename Part>
  Part* Find() const {
    for (const auto& part : parts_) {
      if (auto* found = dynamic_cast<Part*>(part.get())) return found;
    }
    return nullptr;
  }
  // std::logic_error naming `who` when the board has no such part.
  template <typename Part>
  Part& Get(std::string_view who) const {
    Part* part = Find<Part>();
    if (part == nullptr) MissingPart(who);
    return *part;
  }

  // The DXE core model's state across boots.
  dxe::VariableStore& variables() { return variables_; }
  // The real-time clock exists from the first boot's machine on.
  dxe::RealTimeClock* rtc() { return rtc_.get(); }

  // Builds the next boot: the first one powers the board on. Returns the
  // boot, whose machine is current and whose core is built.
  Boot& StartBoot(ResetKind reset, dxe::CoreOptions options = {});
  // The DXE core of the boot goes (the parts let go of it first); the
  // machine stays, with its fault log.
  void ReleaseCore();
  // The boot is over: what the parts hand over; the machine goes.
  BootRecord EndBoot();
  // After the last boot: the run's own files.
  OutputFiles EndRun();

  bool booting() const { return machine_ != nullptr; }
  int boots() const { return boots_; }
  Machine& machine() { return *machine_; }
  dxe::DxeCore& core() { return *core_; }
  Boot& boot() { return *boot_; }

 private:
  // Reads path after the boards it extends; chain holds the files that
  // asked for it, to tell a loop.
  void LoadChain(const std::filesystem::path& path, const BoardSearch& search,
                 std::vector<std::string>& chain);
  // top: the file named to Load, not a base it extends.
  void Apply(const Json& doc, const Where& where, bool top);
  [[noreturn]] static void MissingPart(std::string_view who);

  std::vector<std::unique_ptr<BoardPart>> parts_;
  BoardInfo info_;
  bool powered_on_ = false;
  int boots_ = 0;

  dxe::VariableStore variables_;
  std::unique_ptr<dxe::RealTimeClock> rtc_;
  std::unique_ptr<Machine> machine_;
  std::unique_ptr<dxe::DxeCore> core_;
  std::unique_ptr<Boot> boot_;
};

}  // namespace host::board
