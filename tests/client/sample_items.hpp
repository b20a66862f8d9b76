#pragma once
// Items for the client's tests, of each kind, with only the members a test cares about.

#include <optional>
#include <string>
#include <vector>

#include "larkspire/core/item.hpp"

namespace larkspire::testing {

inline core::Item login_item(std::string name, std::string username = "ann",
                             std::vector<std::string> window_titles = {}) {
  core::LoginData login;
  login.username = std::move(username);
  login.password = core::SecretString("pw-of-" + name);
  login.window_titles = std::move(window_titles);
  return core::Item{std::move(name), {}, {}, {}, std::move(login)};
}

inline core::Item rdp_item(std::string name, std::string username, std::string host) {
  core::RdpData rdp;
  rdp.username = std::move(username);
  rdp.host = std::move(host);
  rdp.password = core::SecretString("rdp-secret");
  return core::Item{std::move(name), {}, {}, {}, std::move(rdp)};
}

inline core::Item api_key_item(std::string name, std::optional<std::string> endpoint) {
  core::ApiKeyData api_key;
  api_key.key = core::SecretString("key-secret");
  api_key.endpoint = std::move(endpoint);
  return core::Item{std::move(name), {}, {}, {}, std::move(api_key)};
}

inline core::Item note_item(std::string name) {
  return core::Item{std::move(name), core::SecretString("note text"), {}, {}, core::NoteData{}};
}

// One item of each kind with every member set, for round trips.
inline std::vector<core::Item> full_items_of_every_kind() {
  core::Item login = login_item("Mail", "ann@example.com", {"*Inbox*"});
  auto& data = std::get<core::LoginData>(login.data);
  data.urls = {"https://mail.example.com", "https://webmail.example.com"};
  data.totp = core::TotpConfig{core::SecretBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                               core::TotpAlgorithm::SHA256, 8, 60};
  data.autotype = "{USERNAME}{TAB}{PASSWORD}{TAB}{TOTP}{ENTER}";
  login.notes = core::SecretString("recovery codes in the safe");
  login.tags = {"work", "mail"};
  login.fields = {core::CustomField{"PIN", core::SecretString("1234"), true},
                  core::CustomField{"Account", core::SecretString("77"), false}};

  core::Item rdp = rdp_item("Build server", "builder", "build.example.com");
  auto& rdp_data = std::get<core::RdpData>(rdp.data);
  rdp_data.port = 3390;
  rdp_data.domain = "CORP";
  rdp_data.gateway = "gw.example.com";
  rdp.tags = {"servers"};

  core::Item api_key = api_key_item("Payments API", "https://api.example.com/v2");
  api_key.fields = {core::CustomField{"Scope", core::SecretString("read"), false}};

  core::Item note = note_item("Wi-Fi Ωmega");
  note.tags = {"home"};
  return {std::move(login), std::move(rdp), std::move(api_key), std::move(note)};
}

}  // namespace larkspire::testing
