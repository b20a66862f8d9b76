#pragma once
// One call of a command by the page: its name, its JSON argument object and the responder that
// answers it.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "larkspire/core/secret.hpp"

namespace larkspire::desktop {

// The answer to a call: success with the JSON text of one value, or failure with an error text
// (plain text, not JSON). Both may carry secrets and wipe themselves.
struct CommandReply {
  bool ok = false;
  core::SecretString body;

  static CommandReply value(core::SecretString json) { return {true, std::move(json)}; }
  static CommandReply error(std::string_view text) { return {false, core::SecretString(text)}; }
  static CommandReply null() { return value(core::SecretString("null")); }
};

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
  void resolve(core::SecretString json) { answer(CommandReply::value(std::move(json))); }
  void reject(std::string_view text) { answer(CommandReply::error(text)); }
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
