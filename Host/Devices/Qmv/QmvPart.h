// The management unit's mailbox as a board part. Board section "qmv":
// "busy", the busy word's script (a list of { "mask": n, "reads": n }
// steps: the word reads mask for that many reads, and for good when
// "reads" is left out, which only the last step may do; once the script
// has run out every channel reads free), and "takeUs", how long the unit
// takes a message after its doorbell. A later file of an extends chain
// replaces each of them.
//
// The mailbox is on-chip: nothing of it survives a reset, and each boot
// starts the script again. File: qmv.txt, every message of the boot as the
// unit took it; report field qmvMessages.

#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Host/Board/BoardPart.h"
#include "Host/Devices/Qmv/QmvMailbox.h"

namespace host {

class QmvPart : public board::BoardPart {
 public:
  std::string_view Name() const override { return "qmv"; }
  std::vector<std::string_view> Sections() const override { return {"qmv"}; }
  void Load(std::string_view key, const board::Json& value, const board::Where& where) override;
  void AttachMachine(board::Boot& boot) override;
  void EndBoot(board::Boot& boot, board::BootRecord& record) override;

  // The mailbox of the boot running.
  QmvMailbox& mailbox() const { return *mailbox_; }

 private:
  std::vector<QmvMailbox::BusyStep> busy_;
  std::optional<uint64_t> take_ns_;
  QmvMailbox* mailbox_ = nullptr;
};

}  // namespace host
