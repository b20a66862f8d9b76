#include "pagehost/credential_control.hpp"

#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::testing {
namespace {

using desktop::CommandReply;
using desktop::platform::GenericCredential;
using desktop::platform::to_utf16;
using desktop::platform::to_utf8;
using nlohmann::json;

constexpr std::u16string_view kTargets = u"TERMSRV/";
constexpr std::u16string_view kBackups = u"com.larkspire.desktop/";

std::string blob_text(const core::SecretBytes& blob) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < blob.size(); i += 2) {
    units.push_back(static_cast<char16_t>(blob[i] | (blob[i + 1] << 8)));
  }
  return to_utf8(units);
}

core::SecretBytes text_blob(std::string_view text) {
  core::SecretBytes blob;
  for (char16_t unit : to_utf16(text)) {
    blob.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    blob.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return blob;
}

json credential_json(const GenericCredential& credential) {
  return {{"target_name", to_utf8(credential.target_name)},
          {"user_name", to_utf8(credential.user_name)},
          {"secret", blob_text(credential.secret)},
          {"persist", credential.persist},
          {"comment", credential.comment ? json(to_utf8(*credential.comment)) : json(nullptr)}};
}

GenericCredential credential_from(const json& value) {
  GenericCredential credential;
  credential.target_name = to_utf16(value.at("target_name").get<std::string>());
  credential.user_name = to_utf16(value.value("user_name", ""));
  credential.secret = text_blob(value.value("secret", ""));
  credential.persist = value.value("persist", desktop::platform::kCredPersistLocalMachine);
  if (value.contains("comment") && !value["comment"].is_null()) {
    credential.comment = to_utf16(value["comment"].get<std::string>());
  }
  return credential;
}

json listed(desktop::platform::CredentialStore& store, std::u16string_view prefix) {
  auto found = store.list(prefix);
  if (!found) throw std::runtime_error(desktop::platform::os_error_text(found.error()));
  json all = json::array();
  for (const GenericCredential& credential : *found) all.push_back(credential_json(credential));
  return all;
}

}  // namespace

void add_credential_control(PageHost& host, desktop::platform::CredentialStore& store) {
  host.add_control("credentials", [&store](const json& args) -> CommandReply {
    // Malformed arguments are the test's fault: the exception's text answers it.
    try {
      if (args.contains("seed")) {
        auto written = store.write(credential_from(args["seed"]));
        if (!written) return desktop::error_reply(os_error_text(written.error()));
      }
      const json answer = {{"credentials", listed(store, kTargets)},
                           {"backups", listed(store, kBackups)}};
      return CommandReply(core::SecretString(answer.dump()));
    } catch (const std::exception& error) {
      return desktop::error_reply(error.what());
    }
  });
}

}  // namespace larkspire::testing
