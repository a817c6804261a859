/*
 * Carries the flash content across boots. Load collects the board's settings, PowerOn builds
 * array_ from them, AttachMachine copies array_ into a fresh window on the boot's machine, and
 * EndBoot copies the window back. Between boots array_ is the only copy; during a boot the
 * window's image is the current one.
 */
#include "Host/Devices/Flash/FlashPart.h"

#include <algorithm>

#include "Host/Devices/Flash/FlashImage.h"
#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

using board::Json;
using board::Where;

namespace {

// Limits the part itself and also the data of a single contents entry.
constexpr uint64_t kMaxSize = 256ull << 20;

}  // namespace

void FlashPart::Load(std::string_view, const Json& flash, const Where& where) {
  board::CheckKeys(flash, where, {"size", "contents", "protocol", "faults"});
  if (flash.contains("size")) {
    size_ = board::Number(flash["size"], where.At("size"));
    if (size_ == 0 || size_ > kMaxSize) where.At("size").Fail("must be 1 byte to 256 MiB");
  }
  if (flash.contains("protocol")) protocol_ = board::Bool(flash["protocol"], where.At("protocol"));
  if (flash.contains("faults")) {
    for (const board::SpiFlashFault& fault : board::ReadSpiFlashFaults(flash["faults"], where.At("faults"))) {
      faults_.push_back(fault);
    }
  }
  const Json& contents = board::List(flash, "contents", where);
  for (size_t i = 0; i < contents.size(); ++i) {
    Where at = where.At("contents").At(i);
    board::CheckDataKeys(contents[i], at, {"offset"});
    uint64_t offset = board::Number(contents[i].value("offset", Json()), at.At("offset"));
    contents_.emplace_back(offset, board::SomeData(contents[i], at, kMaxSize));
  }
  // Runs after size and all entries are in, and covers entries kept from earlier Load calls, since
  // a later section may shrink the part. With a size of 0x1000, 32 bytes at 0xFF0 fail because 16
  // remain.
  for (const auto& [offset, bytes] : contents_) {
    if (offset > size_ || bytes.size() > size_ - offset) {
      where.At("contents").Fail("data at " + std::to_string(offset) + " runs past the flash's end");
    }
  }
}

void FlashPart::PowerOn(board::Board&) {
  array_.assign(size_, FlashImage::kErased);
  // Entries are applied in list order, so where two overlap the later one wins.
  for (const auto& [offset, bytes] : contents_) {
    std::copy(bytes.begin(), bytes.end(), array_.begin() + static_cast<std::ptrdiff_t>(offset));
  }
}

void FlashPart::AttachMachine(board::Boot& boot) {
  flash_ = &AddSpiFlash(boot.machine, size_);
  // The window is created with size_ bytes and array_ has the same length once PowerOn has run, so
  // this fills it exactly.
  flash_->Program(0, array_);
  // The flash area holds what the flash held as the boot started; a larger
  // part shows its first 16 MiB there.
  uint64_t area = std::min(size_, memory_map::kFlashArea.size);
  // This RAM is separate from the window. EndBoot reads only the window, so changes made here are
  // not carried into the next boot.
  RamRegion& copy = boot.machine.bus().AddRam(memory_map::kFlashArea.base, area, "flash area");
  copy.Write(memory_map::kFlashArea.base, array_.data(), area);
}

void FlashPart::EndBoot(board::Boot&, board::BootRecord& record) {
  array_ = flash_->image();
  record.files.Add("flash.bin", array_);
  // The window belongs to the boot's machine, so the pointer is dropped with it; flash() may be
  // called only between AttachMachine and EndBoot.
  flash_ = nullptr;
}

}  // namespace host
