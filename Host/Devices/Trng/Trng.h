// The SoC's true random-number generator as firmware sees it: four
// read-only 32-bit output words (memory_map::kTrngOutput).
//
// A read of a word returns, in this order: 0 while a "no output yet"
// injection for the word lasts (one read each), the next value of the
// sequence a test set for the word, or the next value of a per-word
// generator (never 0, fixed by the seed). Reads are counted per word. A
// write is a kDevice fault, and so is an access that is not one aligned
// 32-bit word (Rules()).

#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "Host/Machine/Device.h"

namespace host {

class Trng : public Device {
 public:
  static constexpr unsigned kWords = 4;

  explicit Trng(Machine& machine, uint64_t seed = 1);

  // The accesses its window allows.
  static AccessRules Rules();

  uint64_t Read(uint64_t offset, unsigned width) override;
  void Write(uint64_t offset, unsigned width, uint64_t value) override;
  // The generators start again from the seed and the read counts from 0;
  // sequences and injections stay.
  void Reset() override;

  // The next reads of word return these values, in order (0 among them
  // reads as "no output").
  void SetSequence(unsigned word, std::vector<uint32_t> values);
  // The next `reads` reads of word return 0.
  void SetNoOutput(unsigned word, unsigned reads);

  uint64_t Reads(unsigned word) const { return reads_.at(word); }
  uint64_t TotalReads() const;

 private:
  uint32_t Generate(unsigned word);

  uint64_t seed_;
  std::array<uint64_t, kWords> state_{};
  std::array<uint64_t, kWords> reads_{};
  std::array<unsigned, kWords> no_output_{};
  std::array<std::deque<uint32_t>, kWords> sequences_;
};

// The SoC's TRNG: created on machine, which owns it, and mapped at
// memory_map::kTrngOutput.
Trng& AddTrng(Machine& machine, uint64_t seed = 1);

}  // namespace host
