/*
 * Builds a simulated board from JSON and runs boots on it, one at a time. Loading follows extends
 * down to the base and applies the files from there upwards, handing each section to the part that
 * claims it; the parts are finished once everything is applied. StartBoot then creates the machine
 * and the core and attaches the parts to each, and EndBoot takes them down in reverse and collects
 * a record. The parts, the variables and the real-time clock outlive a boot, while the machine,
 * the core and the Boot object belong to one.
 */
#include "Host/Board/Board.h"

#include <fstream>
#include <stdexcept>

namespace host::board {
namespace {

namespace fs = std::filesystem;

// A path is taken as it is when it names a file. A bare name is looked up
// beside the file that names it (for extends), then in the boards folder.
// A relative path that names no file ("x/y") is looked up in the boards
// folder, then as the scenario y of driver x.
fs::path Resolve(const std::string& name_or_path, const fs::path& asking, const BoardSearch& search) {
  fs::path beside = asking.parent_path();
  fs::path direct(name_or_path);
  // The suffix is appended and does not replace an extension, so "rev1.2" becomes "rev1.2.json"
  // and not "rev1.json".
  auto with_json = [](fs::path path) {
    if (path.extension() != ".json") path += ".json";
    return path;
  };
  if (direct.extension() == ".json" || name_or_path.find('/') != std::string::npos) {
    // An absolute path is returned even when no such file exists, as is a path found nowhere at
    // the end of this block. The caller then reports the failure with that name.
    if (fs::exists(direct) || direct.is_absolute()) return direct;
    fs::path in_boards = with_json(search.boards_dir / direct);
    if (fs::exists(in_boards)) return in_boards;
    if (!search.drivers_dir.empty() && direct.has_parent_path()) {
      // For example "x/y" becomes x/Scenarios/y.json under the drivers folder.
      fs::path scenario = with_json(search.drivers_dir / direct.parent_path() / "Scenarios" /
                                    direct.filename());
      if (fs::exists(scenario)) return scenario;
    }
    return direct;
  }
  // A board that extends one of its own name (a driver's "first-boot"
  // scenario extending the boards folder's "first-boot") means the other.
  fs::path local = beside / (name_or_path + ".json");
  // The error code keeps equivalent from throwing. For the first file of a load the asking path is
  // empty, so beside is empty too and the lookup goes straight to the boards folder.
  std::error_code ignored;
  if (!beside.empty() && fs::exists(local) && !fs::equivalent(local, asking, ignored)) return local;
  return search.boards_dir / (name_or_path + ".json");
}

// The limit is tested before a file joins the chain, so the first file and eight bases are
// accepted and a ninth base is refused.
constexpr size_t kMaxExtendsDepth = 8;

}  // namespace

const char* ResetKindName(ResetKind kind) {
  switch (kind) {
    case ResetKind::kPowerOn: return "power-on";
    case ResetKind::kCold: return "cold reset";
    case ResetKind::kWarm: return "warm reset";
    case ResetKind::kPowerLoss: return "power loss";
  }
  return "?";
}

Board::Board(std::vector<std::unique_ptr<BoardPart>> parts) : parts_(std::move(parts)) {}

Board::~Board() {
  // A boot still running is closed here, so the parts get their detach and end calls while they
  // still exist. EndBoot calls ReleaseCore again, which then does nothing.
  if (core_) ReleaseCore();
  if (machine_) EndBoot();
}

void Board::MissingPart(std::string_view who) {
  throw std::logic_error(std::string(who) + " needs a board part this board was not given");
}

// The board keeps ownership of the part; the result is null when no part has the name.
BoardPart* Board::FindPart(std::string_view name) const {
  for (const auto& part : parts_) {
    if (part->Name() == name) return part.get();
  }
  return nullptr;
}

void Board::Apply(const Json& doc, const Where& where, bool top) {
  if (!doc.is_object()) where.Fail("a board file holds one JSON object");
  for (const auto& [key, value] : doc.items()) {
    Where at = where.At(key);
    if (key == "extends" || key == "comment") continue;
    if (key == "name") {
      // A board's name is its own: a base's does not carry over.
      std::string name = Text(value, at);
      if (top) info_.name = name;
    } else if (key == "description") {
      info_.description = Text(value, at);
    } else if (key == "drivers") {
      if (!value.is_array()) at.Fail("must be a list");
      // A list of drivers replaces the one from the base and is not added to it, and the source
      // names the file whose list is in force.
      info_.drivers.clear();
      info_.drivers_source = where.file;
      for (size_t i = 0; i < value.size(); ++i) {
        if (!value[i].is_string()) at.At(i).Fail("must be a driver name");
        info_.drivers.push_back(value[i].get<std::string>());
      }
    } else {
      BoardPart* owner = nullptr;
      for (const auto& part : parts_) {
        for (std::string_view section : part->Sections()) {
          // The loops do not stop at a match, so if two parts claimed one section the later part
          // would get it.
          if (section == key) owner = part.get();
        }
      }
      if (owner == nullptr) at.Fail("unknown key");
      owner->Load(key, value, at);
    }
  }
}

void Board::LoadChain(const fs::path& path, const BoardSearch& search,
                      std::vector<std::string>& chain) {
  std::ifstream in(path);
  if (!in) throw BoardError(path.string() + ": cannot read the board file");
  for (const std::string& earlier : chain) {
    std::error_code ignored;
    // Files are compared by identity and not by spelling, so a loop through a link or a relative
    // path is found as well.
    if (fs::equivalent(earlier, path, ignored)) {
      std::string loop;
      for (const std::string& file : chain) loop += file + " -> ";
      throw BoardError(chain.back() + ": extends: a loop: " + loop + path.string());
    }
  }
  if (chain.size() > kMaxExtendsDepth) throw BoardError(path.string() + ": extends chain too deep");
  // Taken before this file joins the chain: only the file the load began with sees it empty, and
  // only that file may set the board's name.
  bool top = chain.empty();
  chain.push_back(path.string());
  Json doc;
  try {
    doc = Json::parse(in, nullptr, true, /*ignore_comments=*/true);
  } catch (const Json::parse_error& e) {
    throw BoardError(path.string() + ": " + e.what());
  }
  Where where{path.string(), ""};
  if (doc.is_object() && doc.contains("extends")) {
    std::string base = Text(doc["extends"], where.At("extends"));
    fs::path base_path = Resolve(base, path, search);
    if (!fs::is_regular_file(base_path)) {
      where.At("extends").Fail("cannot read the board file " + base_path.string());
    }
    // The base is applied before this file, so that values set here come last and override it.
    LoadChain(base_path, search, chain);
  }
  try {
    Apply(doc, where, top);
  } catch (const Json::exception& e) {
    throw BoardError(path.string() + ": " + e.what());
  }
  // Set after the recursion, so the file the load began with writes it last. Load takes the
  // default name from it.
  info_.source = path.string();
}

void Board::Load(const std::string& name_or_path, const BoardSearch& search) {
  std::vector<std::string> chain;
  LoadChain(Resolve(name_or_path, {}, search), search, chain);
  // Finish waits for the whole chain, because a part may get its sections from several files.
  for (const auto& part : parts_) part->Finish();
  if (info_.name.empty()) info_.name = fs::path(info_.source).stem().string();
}

void Board::LoadText(const std::string& text, const std::string& file) {
  Json doc;
  try {
    doc = Json::parse(text, nullptr, true, /*ignore_comments=*/true);
  } catch (const Json::parse_error& e) {
    throw BoardError(file + ": " + e.what());
  }
  try {
    Apply(doc, Where{file, ""}, true);
  } catch (const Json::exception& e) {
    throw BoardError(file + ": " + e.what());
  }
  for (const auto& part : parts_) part->Finish();
  info_.source = file;
  if (info_.name.empty()) info_.name = file;
}

Boot& Board::StartBoot(ResetKind reset, dxe::CoreOptions options) {
  if (machine_) throw std::logic_error("a boot is already running");
  // Power-on happens once, at the first boot, whatever kind of reset is passed; later boots go
  // straight to BeginBoot.
  if (!powered_on_) {
    powered_on_ = true;
    for (const auto& part : parts_) part->PowerOn(*this);
  }
  ++boots_;
  for (const auto& part : parts_) part->BeginBoot(reset);
  machine_ = std::make_unique<Machine>();
  // The clock keeps its state over boots but runs on the machine's clock, and each boot has a new
  // machine, so it has to be moved over before the core uses it.
  if (!rtc_) {
    rtc_ = std::make_unique<dxe::RealTimeClock>(machine_->clock());
  } else {
    rtc_->MoveTo(machine_->clock());
  }
  // The core is still null while the parts attach to the machine, since it is built on that
  // machine afterwards. The pointer is filled in before AttachCore, and the HOB list is published
  // only when the parts have had their turn.
  boot_ = std::make_unique<Boot>(Boot{boots_, reset, *machine_, nullptr});
  for (const auto& part : parts_) part->AttachMachine(*boot_);
  core_ = std::make_unique<dxe::DxeCore>(*machine_, variables_, *rtc_, std::move(options));
  boot_->core = core_.get();
  for (const auto& part : parts_) part->AttachCore(*boot_);
  core_->PublishHobList();
  return *boot_;
}

void Board::ReleaseCore() {
  if (!core_) return;
  // The parts detach while the core still exists; the pointer in the Boot object is cleared before
  // the core is destroyed, so it never dangles.
  for (const auto& part : parts_) part->DetachCore(*boot_);
  boot_->core = nullptr;
  core_.reset();
}

// Needs a running boot, as each part is handed the Boot object. That object was built over the
// machine and is therefore dropped before it; once machine_ is empty, StartBoot can be called
// again.
BootRecord Board::EndBoot() {
  ReleaseCore();
  BootRecord record;
  for (const auto& part : parts_) part->EndBoot(*boot_, record);
  boot_.reset();
  machine_.reset();
  return record;
}

OutputFiles Board::EndRun() {
  OutputFiles files;
  for (const auto& part : parts_) part->EndRun(files);
  return files;
}

}  // namespace host::board
