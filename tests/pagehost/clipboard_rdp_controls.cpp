#include "pagehost/clipboard_rdp_controls.hpp"

#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::testing {
namespace {

using desktop::CommandReply;
using desktop::platform::fake::FakeClipboard;
using desktop::platform::fake::FakeRemoteDesktop;
using nlohmann::json;

// The fake's sessions as the Windows program's mstsc.exe would see them.
constexpr std::string_view kMstsc = "C:\\Windows\\System32\\mstsc.exe";

CommandReply reply(const json& value) {
  return CommandReply(core::SecretString(value.dump()));
}

json session_json(const FakeRemoteDesktop::Session& session) {
  const auto& connection = session.connection;
  return {{"program", kMstsc},
          // Through a gateway mstsc.exe is given a connection file, which the fake does not write.
          {"argument", connection.gateway ? json(nullptr) : json("/v:" + connection.address)},
          {"address", connection.address},
          {"gateway", connection.gateway ? json(*connection.gateway) : json(nullptr)},
          {"user_name", connection.user_name},
          {"ended", session.ended},
          {"handles_closed", session.handles_closed}};
}

// The fake's copy as the Windows clipboard holds it: CF_UNICODETEXT (UTF-16 with a zero unit)
// and, for a secret, the three marker formats under the numbers registered first.
json clipboard_formats(const std::string& text, bool secret) {
  std::size_t units = 1;
  desktop::platform::for_each_utf16_unit(text, [&](char16_t) { ++units; });
  json formats = json::array({{{"format", 13}, {"name", "CF_UNICODETEXT"}, {"size", 2 * units}}});
  if (!secret) return formats;
  const struct {
    const char* name;
    std::size_t size;
  } markers[] = {{"ExcludeClipboardContentFromMonitorProcessing", 1},
                 {"CanIncludeInClipboardHistory", 4},
                 {"CanUploadToCloudClipboard", 4}};
  std::uint32_t number = 0xC000;
  for (const auto& marker : markers) {
    formats.push_back({{"format", number++}, {"name", marker.name}, {"size", marker.size}});
  }
  return formats;
}

CommandReply clipboard_control(FakeClipboard& clipboard, const json& args) {
  if (args.contains("in_use")) clipboard.set_in_use(args["in_use"].get<bool>());
  if (args.contains("write")) clipboard.write_from_elsewhere(args["write"].get<std::string>());
  const auto text = clipboard.text();
  return reply({{"text", text ? json(*text) : json(nullptr)},
                {"formats", text ? clipboard_formats(*text, clipboard.secret()) : json::array()},
                {"sequence", clipboard.change_token()}});
}

}  // namespace

void add_clipboard_rdp_controls(PageHost& host, desktop::platform::fake::FakePlatform& fakes) {
  // Malformed arguments are the test's fault: nlohmann's exception text answers it.
  auto guarded = [](auto control) {
    return [control](const json& args) -> CommandReply {
      try {
        return control(args);
      } catch (const json::exception& error) {
        return desktop::error_reply(error.what());
      }
    };
  };
  host.add_control("clipboard", guarded([&fakes](const json& args) {
                     return clipboard_control(fakes.clipboard, args);
                   }));
  host.add_control(
      "processes", guarded([&fakes](const json& args) {
        if (args.contains("end") && !fakes.remote_desktop.end(args["end"].get<std::size_t>())) {
          return desktop::error_reply("no process " + args["end"].dump());
        }
        json all = json::array();
        for (const auto& session : fakes.remote_desktop.started()) {
          all.push_back(session_json(session));
        }
        return reply({{"processes", all}});
      }));
}

}  // namespace larkspire::testing
