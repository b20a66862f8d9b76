#include <algorithm>
#include <utility>

#include "decimal.hpp"
#include "larkspire/core/autotype.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::core {

namespace {

constexpr std::uint64_t kMaxDelayMs = 10000;

constexpr std::pair<std::string_view, AutotypeKey> kKeyNames[] = {
    {"TAB", AutotypeKey::Tab},
    {"ENTER", AutotypeKey::Enter},
    {"SPACE", AutotypeKey::Space},
    {"BKSP", AutotypeKey::Backspace},
    {"BACKSPACE", AutotypeKey::Backspace},
    {"DEL", AutotypeKey::Delete},
    {"DELETE", AutotypeKey::Delete},
    {"ESC", AutotypeKey::Escape},
    {"ESCAPE", AutotypeKey::Escape},
    {"UP", AutotypeKey::Up},
    {"DOWN", AutotypeKey::Down},
    {"LEFT", AutotypeKey::Left},
    {"RIGHT", AutotypeKey::Right},
    {"HOME", AutotypeKey::Home},
    {"END", AutotypeKey::End},
};

std::optional<AutotypeKey> key_named(std::string_view name) {
  for (const auto& [key_name, key] : kKeyNames) {
    if (key_name == name) return key;
  }
  return std::nullopt;
}

// {DELAY n}: the number after the five letters, white space around it allowed.
std::optional<std::uint64_t> delay_named(std::string_view name) {
  constexpr std::string_view kDelay = "DELAY";
  if (name.substr(0, kDelay.size()) != kDelay) return std::nullopt;
  const auto milliseconds =
      parse_unsigned_decimal<std::uint64_t>(trim_unicode(name.substr(kDelay.size())));
  if (!milliseconds) return std::nullopt;
  return std::min(*milliseconds, kMaxDelayMs);
}

// Appends to a secret text, moving it into a larger buffer itself so that growth leaves no copy.
void append_secret(SecretString& text, std::string_view piece) {
  if (text.size() + piece.size() > text.capacity()) {
    SecretString larger;
    larger.reserve(std::max(text.capacity() * 2, text.size() + piece.size()));
    larger.append(text);
    text = std::move(larger);  // wipes the old buffer
  }
  text.append(piece);
}

class Expansion {
 public:
  void add_text(std::string_view text) {
    if (!text.empty()) append_secret(pending_, text);
  }
  void add_step(AutotypeStep step) {
    flush();
    steps_.push_back(std::move(step));
  }
  std::vector<AutotypeStep> finish() {
    flush();
    return std::move(steps_);
  }

 private:
  void flush() {
    if (!pending_.empty()) steps_.push_back(AutotypeText{std::move(pending_)});
    pending_ = SecretString();
  }

  SecretString pending_;
  std::vector<AutotypeStep> steps_;
};

}  // namespace

CoreError no_totp_code_error() {
  return CoreError::autotype("{TOTP} is used but the item has no one-time code");
}

CoreResult<std::vector<AutotypeStep>> parse_autotype(std::string_view template_text,
                                                     const AutotypeValues& values) {
  Expansion expansion;
  std::string_view rest = template_text;
  while (true) {
    const std::size_t open = rest.find('{');
    if (open == std::string_view::npos) {
      expansion.add_text(rest);
      return expansion.finish();
    }
    expansion.add_text(rest.substr(0, open));
    const std::size_t close = rest.find('}', open + 1);
    if (close == std::string_view::npos) {
      return fail(CoreError::autotype("a \"{\" is never closed"));
    }
    const std::string name = to_upper_ascii(trim_unicode(rest.substr(open + 1, close - open - 1)));
    rest.remove_prefix(close + 1);

    if (name == "USERNAME") {
      expansion.add_text(values.username);
    } else if (name == "PASSWORD") {
      expansion.add_text(values.password);
    } else if (name == "TOTP") {
      if (!values.totp_code) return fail(no_totp_code_error());
      expansion.add_text(*values.totp_code);
    } else if (name == "LEFTBRACE") {
      expansion.add_text("{");
    } else if (name == "RIGHTBRACE") {
      expansion.add_text("}");
    } else if (const auto key = key_named(name)) {
      expansion.add_step(*key);
    } else if (const auto delay = delay_named(name)) {
      expansion.add_step(AutotypeDelay{*delay});
    } else {
      return fail(CoreError::autotype("unknown placeholder {" + name + "}"));
    }
  }
}

}  // namespace larkspire::core
