/*
 * Answers a machine's SMC calls from a table of handlers keyed by function identifier, and keeps a
 * log of them in call order. The constructor hooks Handle into the machine; Handle copies the
 * registers, runs the handler or answers unknown, then appends the record that CallsTo and
 * Transcript read.
 */
#include "Host/Devices/SecureFirmware/SecureFirmware.h"

#include <cstdio>

namespace host {
namespace {

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof(text), "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

}  // namespace

SecureFirmware::SecureFirmware(Machine& machine) : machine_(machine) {
  machine_.SetSmcHandler([this](SmcCall& call) { Handle(call); });
}

// The installed lambda holds this, so it has to go before the object does.
SecureFirmware::~SecureFirmware() { machine_.SetSmcHandler(nullptr); }

void SecureFirmware::On(uint32_t function_id, Handler handler) {
  if (handler) {
    handlers_[function_id] = std::move(handler);
  } else {
    handlers_.erase(function_id);
  }
}

void SecureFirmware::Handle(SmcCall& call) {
  Call record;
  for (int i = 0; i < 8; ++i) record.x[i] = call.x[i];
  record.time_ns = machine_.clock().Now();

  uint32_t function_id = static_cast<uint32_t>(call.x[0]);

  auto handler = handlers_.find(function_id);
  if (handler != handlers_.end()) {
    handler->second(call);
  } else {
    call.x[0] = kUnknownFunction;
  }
  // Copied after the handler has run, since a handler answers by changing the call in place.
  for (int i = 0; i < 4; ++i) record.result[i] = call.x[i];
  calls_.push_back(record);
}

std::vector<SecureFirmware::Call> SecureFirmware::CallsTo(uint32_t function_id) const {
  std::vector<Call> found;
  for (const Call& call : calls_) {
    if (static_cast<uint32_t>(call.x[0]) == function_id) found.push_back(call);
  }
  return found;
}

std::string SecureFirmware::Transcript() const {
  std::string text;
  for (const Call& call : calls_) {
    // Trailing zero arguments are dropped but inner ones stay: with x1=0 and x2=1 the scan stops
    // at 2 and both are printed.
    int last = 7;
    while (last > 0 && call.x[last] == 0) --last;
    text += "+" + std::to_string(call.time_ns) + "ns SMC " + Hex(call.x[0]);
    for (int i = 1; i <= last; ++i) text += " x" + std::to_string(i) + "=" + Hex(call.x[i]);
    text += " -> x0=" + Hex(call.result[0]) + "\n";
  }
  return text;
}

}  // namespace host
