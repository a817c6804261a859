/*
 * Turns the board section into a busy script and an optional take time, hands both to a new
 * mailbox when a boot attaches its machine, and saves the transcript when the boot ends.
 */
#include "Host/Devices/Qmv/QmvPart.h"

#include "Host/Machine/Machine.h"

namespace host {

using board::Json;
using board::Where;

void QmvPart::Load(std::string_view, const Json& qmv, const Where& where) {
  board::CheckKeys(qmv, where, {"busy", "takeUs"});
  if (qmv.contains("busy")) {
    const Json& steps = qmv["busy"];
    if (!steps.is_array()) where.At("busy").Fail("must be a list");
    busy_.clear();
    for (size_t i = 0; i < steps.size(); ++i) {
      Where at = where.At("busy").At(i);
      board::CheckKeys(steps[i], at, {"mask", "reads"});
      if (!steps[i].contains("mask")) at.At("mask").Fail("is required");
      QmvMailbox::BusyStep step;
      step.mask = board::Narrow<uint8_t>(steps[i]["mask"], at.At("mask"));
      // Without "reads" the step keeps its default, kForever, and any step after it would never be
      // reached.
      if (steps[i].contains("reads")) {
        step.reads = board::Number(steps[i]["reads"], at.At("reads"));
        if (step.reads == 0) at.At("reads").Fail("must be at least 1");
      } else if (i + 1 != steps.size()) {
        at.At("reads").Fail("may be left out only in the last step, which then holds for good");
      }
      busy_.push_back(step);
    }
  }
  // The factor 1000 converts microseconds to the nanoseconds that SetTakeTime() takes.
  if (qmv.contains("takeUs")) take_ns_ = board::Duration(qmv["takeUs"], where.At("takeUs"), 1000);
}

void QmvPart::AttachMachine(board::Boot& boot) {
  mailbox_ = &AddQmvMailbox(boot.machine);
  mailbox_->SetBusyScript(busy_);
  // When the time is not given, the mailbox keeps its default of 10,000 ns.
  if (take_ns_) mailbox_->SetTakeTime(*take_ns_);
}

void QmvPart::EndBoot(board::Boot&, board::BootRecord& record) {
  record.files.Add("qmv.txt", mailbox_->Transcript());
  record.report["qmvMessages"] = mailbox_->Messages().size();
  mailbox_ = nullptr;
}

}  // namespace host
