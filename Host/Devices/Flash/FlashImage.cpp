/*
 * Keeps a flash part as one byte vector and serves it two ways. Bus accesses come in through Read
 * and Write, which report a fault and carry on; host code uses Program, Erase, Bytes, Save and
 * Load, which throw instead. Both work on image_, so a host change shows in the next bus read.
 */
#include "Host/Devices/Flash/FlashImage.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "Host/Machine/BusAccess.h"
#include "Host/Machine/Machine.h"

namespace host {

FlashImage::FlashImage(Machine& machine, uint64_t size)
    : Device(machine, "SPI flash window"), image_(size, kErased) {}

uint64_t FlashImage::Read(uint64_t offset, unsigned width) {
  // The offset is tested first so that the subtraction cannot wrap. With 0x10000 bytes, 8 bytes at
  // 0xFFFC fail because only 4 remain.
  if (offset >= image_.size() || width > image_.size() - offset) {
    Misuse(offset, width, false, 0, "read past the end of the flash image");
    return WidthMask(width);
  }
  // Refused reads have already returned, so they are not counted.
  ++reads_;
  uint64_t value = 0;
  // The lowest address gives the lowest byte: 0x30 then 0x82 reads as 0x8230.
  for (unsigned i = 0; i < width; ++i) value |= uint64_t{image_[offset + i]} << (8 * i);
  return value;
}

void FlashImage::Write(uint64_t offset, unsigned width, uint64_t value) {
  Misuse(offset, width, true, value, "the memory-mapped flash window is read-only");
}

void FlashImage::Program(uint64_t offset, std::span<const uint8_t> bytes) {
  // An offset equal to the size passes here, unlike in Read, so an empty span at the very end is
  // accepted.
  if (offset > image_.size() || bytes.size() > image_.size() - offset) {
    throw std::out_of_range("flash: program past the end of the image");
  }
  std::copy(bytes.begin(), bytes.end(), image_.begin() + static_cast<std::ptrdiff_t>(offset));
}

void FlashImage::Erase(uint64_t offset, uint64_t length) {
  if (offset > image_.size() || length > image_.size() - offset) {
    throw std::out_of_range("flash: erase past the end of the image");
  }
  std::fill_n(image_.begin() + static_cast<std::ptrdiff_t>(offset), length, kErased);
}

std::vector<uint8_t> FlashImage::Bytes(uint64_t offset, uint64_t length) const {
  if (offset > image_.size() || length > image_.size() - offset) {
    throw std::out_of_range("flash: read past the end of the image");
  }
  auto from = image_.begin() + static_cast<std::ptrdiff_t>(offset);
  return std::vector<uint8_t>(from, from + static_cast<std::ptrdiff_t>(length));
}

void FlashImage::Save(const std::filesystem::path& file) const {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image_.data()), static_cast<std::streamsize>(image_.size()));
  // A failed open leaves the stream in a failed state as well, so this one test covers both
  // opening and writing.
  if (!out) throw std::runtime_error("flash: cannot write " + file.string());
}

void FlashImage::Load(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("flash: cannot read " + file.string());
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() != image_.size()) {
    throw std::runtime_error("flash: " + file.string() + " holds " + std::to_string(bytes.size()) +
                             " bytes, the part " + std::to_string(image_.size()));
  }
  // The image is replaced only after the size check, so a refused file leaves the old content in
  // place.
  image_ = std::move(bytes);
}

FlashImage& AddSpiFlash(Machine& machine, uint64_t size) {
  FlashImage& flash = machine.Add<FlashImage>(machine, size);
  machine.bus().AddDevice(memory_map::kSpiFlash.base, flash.size(), flash);
  return flash;
}

}  // namespace host
