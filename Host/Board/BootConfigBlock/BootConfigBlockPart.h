// The boot configuration block: 512 KiB of on-chip SRAM that the earlier
// boot stages fill before every boot. Board section "bootConfigBlock": a
// list of { "offset": n, data } written into the block (zero elsewhere);
// the lists of an extends chain are written in order, the base's first.
// The enterprise-number override word holds the build's maker number
// unless the board writes it.

#pragma once

#include <cstdint>
#include <vector>

#include "Host/Board/BoardPart.h"

namespace host {
class RamRegion;
}

namespace host::board {

class BootConfigBlockPart : public BoardPart {
 public:
  std::string_view Name() const override { return "bootConfigBlock"; }
  std::vector<std::string_view> Sections() const override { return {"bootConfigBlock"}; }
  void Load(std::string_view key, const Json& value, const Where& where) override;
  void AttachMachine(Boot& boot) override;
  void EndBoot(Boot&, BootRecord&) override { block_ = nullptr; }

  // The block of the boot running.
  RamRegion& block() const { return *block_; }

 private:
  struct Bytes {
    uint64_t offset;
    std::vector<uint8_t> bytes;
  };
  std::vector<Bytes> bytes_;
  RamRegion* block_ = nullptr;
};

}  // namespace host::board
