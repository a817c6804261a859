/*
 * Models four random output words that give injected zeros first, then a set sequence, then
 * generated values. Read picks the source and counts the read; SetNoOutput and SetSequence feed
 * the first two, and Generate steps a separate state per word, so reading one word does not
 * disturb another. Reset, which the constructor also runs, derives those states from the seed.
 */
#include "Host/Devices/Trng/Trng.h"

#include <stdexcept>

#include "Host/Machine/BusAccess.h"
#include "Host/Machine/Machine.h"
#include "Host/Machine/MemoryMap.h"

namespace host {

Trng::Trng(Machine& machine, uint64_t seed) : Device(machine, "TRNG"), seed_(seed) { Reset(); }

AccessRules Trng::Rules() {
  return AccessRules::Only(4, "the output words are read as aligned 32-bit words");
}

void Trng::Reset() {
  for (unsigned word = 0; word < kWords; ++word) {
    // A distinct, non-zero starting state per word (splitmix64 of seed and word).
    uint64_t z = seed_ + 0x9E3779B97F4A7C15ull * (word + 1);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // A state of 0 would stay 0 through the shifts and XORs, and Generate would then loop forever.
    state_[word] = z != 0 ? z : 1;
  }
  reads_.fill(0);
}

uint32_t Trng::Generate(unsigned word) {
  // xorshift64*, upper half; a 0 result is skipped since 0 means "no output".
  for (;;) {
    uint64_t& x = state_[word];
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    uint32_t value = static_cast<uint32_t>((x * 0x2545F4914F6CDD1Dull) >> 32);
    if (value != 0) return value;
  }
}

void Trng::SetSequence(unsigned word, std::vector<uint32_t> values) {
  if (word >= kWords) throw std::out_of_range("TRNG: no such output word");
  // Replaces whatever was left of an earlier sequence.
  sequences_[word].assign(values.begin(), values.end());
}

void Trng::SetNoOutput(unsigned word, unsigned reads) {
  if (word >= kWords) throw std::out_of_range("TRNG: no such output word");
  no_output_[word] = reads;
}

uint64_t Trng::TotalReads() const {
  uint64_t total = 0;
  for (uint64_t count : reads_) total += count;
  return total;
}

uint64_t Trng::Read(uint64_t offset, unsigned width) {
  // Four words of 4 bytes make offsets 0 to 15 valid; beyond them the read is reported and returns
  // all ones for its width, without being counted.
  if (offset >= kWords * 4) {
    Misuse(offset, width, false, 0, "no output word here");
    return WidthMask(width);
  }
  unsigned word = static_cast<unsigned>(offset / 4);
  // Counted before a source is chosen, so reads that return an injected 0 count too.
  ++reads_[word];
  if (no_output_[word] > 0) {
    --no_output_[word];
    return 0;
  }
  if (!sequences_[word].empty()) {
    uint32_t value = sequences_[word].front();
    sequences_[word].pop_front();
    return value;
  }
  return Generate(word);
}

void Trng::Write(uint64_t offset, unsigned width, uint64_t value) {
  // The value is dropped; generator state, sequences and counts stay as they were.
  Misuse(offset, width, true, value, "the output words are read-only");
}

Trng& AddTrng(Machine& machine, uint64_t seed) {
  Trng& trng = machine.Add<Trng>(machine, seed);
  machine.bus().AddDevice(memory_map::kTrngOutput.base, memory_map::kTrngOutput.size, trng,
                          Trng::Rules());
  return trng;
}

}  // namespace host
