#include "larkspire/desktop/shell/command_call.hpp"

#include "larkspire/core/json_value.hpp"

namespace larkspire::desktop {

Responder::Responder(Responder&& other) noexcept : sink_(std::move(other.sink_)) {
  other.sink_ = nullptr;
}

Responder& Responder::operator=(Responder&& other) noexcept {
  if (this != &other) {
    if (sink_) reject(kNoAnswer);
    sink_ = std::move(other.sink_);
    other.sink_ = nullptr;
  }
  return *this;
}

Responder::~Responder() {
  if (!sink_) return;
  try {
    reject(kNoAnswer);
  } catch (...) {
    // Nothing may leave a destructor; the sink had its chance.
  }
}

void Responder::answer(CommandReply reply) {
  if (!sink_) return;
  ReplySink sink = std::move(sink_);
  sink_ = nullptr;
  sink(std::move(reply));
}

WipedJson& WipedJson::operator=(WipedJson&& other) noexcept {
  if (this != &other) {
    wipe();
    value_ = std::move(other.value_);
  }
  return *this;
}

void WipedJson::wipe() {
  core::wipe_json_strings(value_);
  value_ = nullptr;
}

}  // namespace larkspire::desktop
