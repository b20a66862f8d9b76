#include "pagehost/clipboard_rdp_controls.hpp"

#include "larkspire/desktop/integrations/clipboard_copy.hpp"
#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::testing {
namespace {

using core::SecretBytes;
using desktop::CommandReply;
using desktop::platform::GenericCredential;
using desktop::platform::fake::FakeClipboard;
using nlohmann::json;

CommandReply reply(const json& value) {
  return CommandReply::value(core::SecretString(value.dump()));
}

json optional_text(const std::optional<std::u16string>& text) {
  return text ? json(desktop::platform::to_utf8(*text)) : json(nullptr);
}

std::string bytes_as_utf16(const SecretBytes& bytes) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    units.push_back(static_cast<char16_t>(bytes.data()[i] | (bytes.data()[i + 1] << 8)));
  }
  return desktop::platform::to_utf8(units);
}

SecretBytes utf16_bytes(std::string_view text) {
  SecretBytes bytes;
  desktop::platform::for_each_utf16_unit(text, [&](char16_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  });
  return bytes;
}

json credential_json(const GenericCredential& credential) {
  json attributes = json::array();
  for (const auto& attribute : credential.attributes) {
    attributes.push_back({{"keyword", desktop::platform::to_utf8(attribute.keyword)},
                          {"flags", attribute.flags},
                          {"value", std::string(attribute.value.begin(), attribute.value.end())}});
  }
  return {{"target_name", desktop::platform::to_utf8(credential.target_name)},
          {"user_name", desktop::platform::to_utf8(credential.user_name)},
          {"secret", bytes_as_utf16(credential.secret)},
          {"persist", credential.persist},
          {"comment", optional_text(credential.comment)},
          {"target_alias", optional_text(credential.target_alias)},
          {"attributes", attributes}};
}

std::optional<std::u16string> read_optional_text(const json& value, const char* key) {
  if (!value.contains(key) || value[key].is_null()) return std::nullopt;
  return desktop::platform::to_utf16(value[key].get<std::string>());
}

GenericCredential credential_from(const json& value) {
  GenericCredential credential;
  credential.target_name = desktop::platform::to_utf16(value.at("target_name").get<std::string>());
  credential.user_name = desktop::platform::to_utf16(value.value("user_name", ""));
  credential.secret = utf16_bytes(value.value("secret", ""));
  credential.persist = value.value("persist", desktop::platform::kCredPersistLocalMachine);
  credential.comment = read_optional_text(value, "comment");
  credential.target_alias = read_optional_text(value, "target_alias");
  for (const json& attribute : value.value("attributes", json::array())) {
    const std::string text = attribute.value("value", "");
    credential.attributes.push_back(
        {desktop::platform::to_utf16(attribute.at("keyword").get<std::string>()),
         attribute.value("flags", 0u),
         SecretBytes(std::vector<std::uint8_t>(text.begin(), text.end()))});
  }
  return credential;
}

std::string format_name(FakeClipboard& clipboard, std::uint32_t format) {
  if (format == desktop::platform::kUnicodeTextFormat) return "CF_UNICODETEXT";
  for (std::u16string_view name : {desktop::integrations::kExcludeFromMonitorFormat,
                                   desktop::integrations::kCanIncludeInHistoryFormat,
                                   desktop::integrations::kCanUploadToCloudFormat}) {
    if (clipboard.format_number(name) == format) return desktop::platform::to_utf8(name);
  }
  return std::to_string(format);
}

CommandReply clipboard_control(FakeClipboard& clipboard, const json& args) {
  if (args.contains("in_use")) clipboard.set_in_use(args["in_use"].get<bool>());
  if (args.contains("write")) {
    clipboard.write_from_elsewhere(desktop::platform::to_utf16(args["write"].get<std::string>()));
  }
  json formats = json::array();
  for (const auto& format : clipboard.formats()) {
    formats.push_back({{"format", format.format},
                       {"name", format_name(clipboard, format.format)},
                       {"size", format.data.size()}});
  }
  const auto text = clipboard.text();
  return reply({{"text", text ? json(*text) : json(nullptr)},
                {"formats", formats},
                {"sequence", clipboard.sequence_number()}});
}

}  // namespace

void add_clipboard_rdp_controls(PageHost& host, desktop::platform::fake::FakePlatform& fakes) {
  // Malformed arguments are the test's fault: nlohmann's exception text answers it.
  auto guarded = [](auto control) {
    return [control](const json& args) -> CommandReply {
      try {
        return control(args);
      } catch (const json::exception& error) {
        return CommandReply::error(error.what());
      }
    };
  };
  host.add_control("clipboard", guarded([&fakes](const json& args) {
                     return clipboard_control(fakes.clipboard, args);
                   }));
  host.add_control("credentials", guarded([&fakes](const json& args) {
                     if (args.contains("seed"))
                       fakes.credentials.seed(credential_from(args["seed"]));
                     json all = json::array();
                     for (const auto& credential : fakes.credentials.all()) {
                       all.push_back(credential_json(credential));
                     }
                     return reply({{"credentials", all}});
                   }));
  host.add_control(
      "processes", guarded([&fakes](const json& args) {
        if (args.contains("end") && !fakes.processes.end(args["end"].get<std::size_t>())) {
          return CommandReply::error("no process " + args["end"].dump());
        }
        json all = json::array();
        for (const auto& process : fakes.processes.started()) {
          all.push_back({{"program", process.program},
                         {"argument", process.argument},
                         {"ended", process.ended},
                         {"handles_closed", process.handles_closed}});
        }
        return reply({{"processes", all}});
      }));
}

}  // namespace larkspire::testing
