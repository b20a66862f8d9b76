#pragma once
// One call of a command by the page: its name, its JSON argument object and the responder that
// answers it.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "larkspire/core/result.hpp"
#include "larkspire/core/secret.hpp"

namespace larkspire::client {
struct ClientError;
}
namespace larkspire::core {
struct CoreError;
}

namespace larkspire::desktop {

// The one error of the command layer: a failed call's error text, which the page receives as it
// is (plain text, not JSON). The text is the contract, so the error is the text; it may carry
// secrets and wipes itself. A text makes one as it is: an argument text, the state text, an
// integration's sentence. The errors of the layers below make one from their display text; those
// conversions are the command layer's (commands/command_error.cpp).
struct CommandError {
  explicit CommandError(core::SecretString text) : text(std::move(text)) {}
  explicit CommandError(std::string text) : text(std::move(text)) {}
  explicit CommandError(std::string_view text) : text(text) {}
  explicit CommandError(const char* text) : text(text) {}
  explicit CommandError(const client::ClientError& error);
  explicit CommandError(const core::CoreError& error);

  core::SecretString text;
};

// The answer to a call: the JSON text of one value, or the error. Both may carry secrets and wipe
// themselves.
using CommandReply = core::Result<core::SecretString, CommandError>;

// The reply JSON null.
inline CommandReply null_reply() {
  return core::SecretString("null");
}
// The reply that fails with the text.
inline CommandReply error_reply(std::string_view text) {
  return core::fail(CommandError(text));
}

using ReplySink = std::function<void(CommandReply)>;

// Answers a call exactly once, from whichever thread holds it. Later answers are dropped; a
// responder let go without an answer answers kNoAnswer, so that no call is left waiting.
class Responder {
 public:
  static constexpr std::string_view kNoAnswer = "the command ended without an answer";

  explicit Responder(ReplySink sink) : sink_(std::move(sink)) {}
  Responder(Responder&& other) noexcept;
  Responder& operator=(Responder&& other) noexcept;
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;
  ~Responder();

  void answer(CommandReply reply);
  void resolve(core::SecretString json) { answer(std::move(json)); }
  void reject(std::string_view text) { answer(error_reply(text)); }
  bool answered() const { return !sink_; }

 private:
  ReplySink sink_;  // empty once answered or moved from
};

// A parsed JSON value whose string values are wiped when it is let go: command arguments carry
// passwords and decrypted items.
class WipedJson {
 public:
  WipedJson() = default;
  explicit WipedJson(nlohmann::json value) : value_(std::move(value)) {}
  WipedJson(WipedJson&& other) noexcept = default;
  WipedJson& operator=(WipedJson&& other) noexcept;
  WipedJson(const WipedJson&) = delete;
  WipedJson& operator=(const WipedJson&) = delete;
  ~WipedJson() { wipe(); }

  const nlohmann::json& value() const { return value_; }
  // For moving parts out; what is moved out must be wiped by its new holder.
  nlohmann::json& value() { return value_; }
  // Wipes the strings and leaves null.
  void wipe();

 private:
  nlohmann::json value_;
};

struct CommandCall {
  std::string name;
  WipedJson args;  // an object; the page sends {} for a command without arguments
  Responder responder;
};

}  // namespace larkspire::desktop
