#include "larkspire/desktop/commands/frame_texts.hpp"

namespace larkspire::desktop {
namespace {

std::string join(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view part : parts) size += part.size();
  std::string text;
  text.reserve(size);
  for (std::string_view part : parts) text.append(part);
  return text;
}

}  // namespace

std::string argument_error_text(std::string_view key, std::string_view command,
                                std::string_view description) {
  return join({"invalid args `", key, "` for command `", command, "`: ", description});
}

std::string missing_key_description(std::string_view command, std::string_view key) {
  return join({"command ", command, " missing required key ", key});
}

std::string state_not_managed_text(std::string_view key, std::string_view command) {
  return join({"state not managed for field `", key, "` on command `", command,
               "`. You must call `.manage()` before using this command"});
}

}  // namespace larkspire::desktop
