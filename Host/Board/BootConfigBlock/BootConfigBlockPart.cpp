/*
 * Keeps runs of bytes from the board file and writes them into a new RAM region on each boot's
 * machine. Load checks every run against the block's size and appends it to bytes_, which outlasts
 * the boots. AttachMachine writes the default override word before the runs, so a run covering
 * that word wins, as does the later of two that overlap.
 */
#include "Host/Board/BootConfigBlock/BootConfigBlockPart.h"

#include <PlatformBuildSettings.h>

#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host::board {

void BootConfigBlockPart::Load(std::string_view, const Json& value, const Where& where) {
  if (!value.is_array()) where.Fail("must be a list");
  for (size_t i = 0; i < value.size(); ++i) {
    Where at = where.At(i);
    const Json& entry = value[i];
    CheckDataKeys(entry, at, {"offset"});
    if (!entry.contains("offset")) at.Fail("needs an offset");
    uint64_t offset = Number(entry["offset"], at.At("offset"));
    uint64_t size = memory_map::kBootConfigBlock.size;
    if (offset >= size) at.At("offset").Fail("lies past the block's " + std::to_string(size) + " bytes");
    std::vector<uint8_t> bytes = SomeData(entry, at, ~uint64_t{0});
    // The offset is already known to be below size, so the subtraction cannot wrap, as adding the
    // two lengths might.
    if (bytes.size() > size - offset) {
      at.Fail("data at offset " + std::to_string(offset) + " runs past the block");
    }
    bytes_.push_back({offset, std::move(bytes)});
  }
}

void BootConfigBlockPart::AttachMachine(Boot& boot) {
  const memory_map::Window window = memory_map::kBootConfigBlock;
  block_ = &boot.machine.bus().AddRam(window.base, window.size, "boot configuration block");
  // The earlier boot stages leave the maker's own number in the override
  // word, so OEM requests go out unchanged unless a board says otherwise.
  uint32_t own_number = MAKER_IANA_ENTERPRISE_NUMBER;
  block_->Write(memory_map::kEnterpriseNumberOverrideWord, &own_number, sizeof(own_number));
  for (const Bytes& entry : bytes_) {
    if (entry.bytes.empty()) continue;
    // Write takes a bus address, so the offset within the block is added to its base.
    block_->Write(window.base + entry.offset, entry.bytes.data(), entry.bytes.size());
  }
}

}  // namespace host::board
