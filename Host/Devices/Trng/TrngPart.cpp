/*
 * Reads the board's random-number settings and applies them to a device created at each boot. Load
 * may run several times and gathers words in words_; AttachMachine then creates the device and
 * replays them.
 */
#include "Host/Devices/Trng/TrngPart.h"

#include "Host/Devices/Trng/Trng.h"
#include "Host/Machine/Machine.h"

namespace host {

using board::Json;
using board::Where;

void TrngPart::Load(std::string_view, const Json& trng, const Where& where) {
  board::CheckKeys(trng, where, {"seed", "words"});
  if (trng.contains("seed")) seed_ = board::Number(trng["seed"], where.At("seed"));
  const Json& words = board::List(trng, "words", where);
  for (size_t i = 0; i < words.size(); ++i) {
    Where at = where.At("words").At(i);
    board::CheckKeys(words[i], at, {"word", "noOutput", "sequence"});
    Word word;
    word.word = board::Narrow<uint8_t>(words[i].value("word", Json()), at.At("word"));
    // Checked here so that a bad number fails at its place in the board file, not as an
    // out_of_range from the device at boot.
    if (word.word > 3) at.At("word").Fail("is 0 to 3");
    if (words[i].contains("noOutput")) {
      word.no_output_reads = board::Narrow<uint32_t>(words[i]["noOutput"], at.At("noOutput"));
    }
    const Json& sequence = board::List(words[i], "sequence", at);
    for (size_t k = 0; k < sequence.size(); ++k) {
      word.sequence.push_back(board::Narrow<uint32_t>(sequence[k], at.At("sequence").At(k)));
    }
    words_.push_back(std::move(word));
  }
}

void TrngPart::AttachMachine(board::Boot& boot) {
  trng_ = &AddTrng(boot.machine, seed_.value_or(1));
  // Entries apply in load order, so a later one for the same word replaces an earlier count or
  // sequence; a zero count or an empty sequence leaves the earlier setting alone.
  for (const Word& w : words_) {
    if (w.no_output_reads != 0) trng_->SetNoOutput(w.word, w.no_output_reads);
    if (!w.sequence.empty()) trng_->SetSequence(w.word, w.sequence);
  }
}

}  // namespace host
