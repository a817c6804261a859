// The TRNG as a board part. Board section "trng": "seed" and "words" (a
// list of { "word": 0-3, "noOutput": reads that return 0 first,
// "sequence": [values] }); words of an extends chain append, the seed
// replaces. Every boot starts the generators again from the seed.

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Host/Board/BoardPart.h"

namespace host {

class Trng;

class TrngPart : public board::BoardPart {
 public:
  std::string_view Name() const override { return "trng"; }
  std::vector<std::string_view> Sections() const override { return {"trng"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot&, board::BootRecord&) override { trng_ = nullptr; }

  Trng& trng() const { return *trng_; }

 private:
  struct Word {
    unsigned word = 0;
    unsigned no_output_reads = 0;
    std::vector<uint32_t> sequence;
  };
  std::optional<uint64_t> seed_;
  std::vector<Word> words_;
  Trng* trng_ = nullptr;
};

}  // namespace host
