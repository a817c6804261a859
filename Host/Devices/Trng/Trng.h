// The SoC's true random-number generator as firmware sees it: four
// read-only 32-bit output words at 0x2010C00F0.
//
// A read of a word returns, in this order: 0 while a "no output yet"
// injection for the word lasts (one read each), the next value of the
// sequence a test set for the word, or the next value of a per-word
// generator (never 0, fixed by the seed). Reads are counted per word. A
// write, or an access that is not one aligned 32-bit word, is a kDevice
// fault.

#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Host/Machine/MmioDevice.h"

namespace host {

class Machine;

class Trng : public MmioDevice {
 public:
  static constexpr uint64_t kOutputBase = 0x2010C00F0;
  static constexpr unsigned kWords = 4;
  static constexpr uint64_t kSize = kWords * 4;

  explicit Trng(Machine& machine, uint64_t seed = 1);

  uint64_t Read(uint64_t address, unsigned width) override;
  void Write(uint64_t address, unsigned width, uint64_t value) override;
  // The generators start again from the seed and the read counts from 0;
  // sequences and injections stay.
  void Reset() override;
  std::string Name() const override { return "TRNG"; }

  // The next reads of word return these values, in order (0 among them
  // reads as "no output").
  void SetSequence(unsigned word, std::vector<uint32_t> values);
  // The next `reads` reads of word return 0.
  void SetNoOutput(unsigned word, unsigned reads);

  uint64_t Reads(unsigned word) const { return reads_.at(word); }
  uint64_t TotalReads() const;

 private:
  uint32_t Generate(unsigned word);
  void Misuse(uint64_t address, unsigned width, bool write, uint64_t value, std::string detail);

  Machine& machine_;
  uint64_t seed_;
  std::array<uint64_t, kWords> state_{};
  std::array<uint64_t, kWords> reads_{};
  std::array<unsigned, kWords> no_output_{};
  std::array<std::deque<uint32_t>, kWords> sequences_;
};

}  // namespace host
