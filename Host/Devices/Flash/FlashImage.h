// The SPI flash as the firmware sees it through its memory-mapped read
// window: a byte image of the whole part, readable at any width (1, 2, 4 or
// 8 bytes, little-endian); offset n of the window is byte n of the flash.
//
// The window is read-only: a write through it is a kDevice fault and
// changes nothing. A read that runs past the end of the image is a kDevice
// fault too and reads as all ones. A part fresh from the factory is erased
// (0xFF). The host side writes, reads, saves and loads the image; what a
// board puts there survives a reboot, as the flash does.

#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "Host/Machine/Device.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

class FlashImage : public Device {
 public:
  static constexpr uint64_t kDefaultSize = memory_map::kSpiFlash.size;
  static constexpr uint8_t kErased = 0xFF;

  explicit FlashImage(Machine& machine, uint64_t size = kDefaultSize);

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  // The content is the flash's: a reset keeps it.
  void Reset() override {}

  uint64_t size() const { return image_.size(); }

  // Host access at flash offsets; std::out_of_range past the end.
  void Program(uint64_t offset, std::span<const uint8_t> bytes);
  void Erase(uint64_t offset, uint64_t length);
  std::vector<uint8_t> Bytes(uint64_t offset, uint64_t length) const;
  const std::vector<uint8_t>& image() const { return image_; }

  // The whole image as a file; Load refuses (std::runtime_error) a file of
  // another size.
  void Save(const std::filesystem::path& file) const;
  void Load(const std::filesystem::path& file);

  // Reads through the window since construction.
  uint64_t reads() const { return reads_; }

 private:
  std::vector<uint8_t> image_;
  uint64_t reads_ = 0;
};

// The board's SPI flash: created on machine, which owns it, and mapped at
// the base of memory_map::kSpiFlash, as large as the part.
FlashImage& AddSpiFlash(Machine& machine, uint64_t size = FlashImage::kDefaultSize);

}  // namespace host
