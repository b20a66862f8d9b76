#include "support/sample_items.hpp"

#include <array>
#include <cstdint>
#include <string>

#include "larkspire/core/item_json.hpp"
#include "support/bench_check.hpp"

namespace larkspire::bench {
namespace {

// splitmix64: a fixed, well-spread sequence from the index.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ULL;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
  return x ^ (x >> 31);
}

constexpr std::array<const char*, 16> kServices = {
    "GitHub", "Mail",     "Jira",       "Payroll", "Ärztekammer", "AWS",  "Grafana", "VPN",
    "backup", "Intranet", "Élysée CRM", "Wiki",    "Slack",       "Zoom", "Ωmega",   "Stripe"};
constexpr std::array<const char*, 8> kQualifiers = {"Admin",  "staging", "Prod",    "Team",
                                                    "legacy", "EU",      "support", "Build"};

std::string password_of(std::uint64_t bits) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!#%&*+-=?@";
  std::string password;
  for (int i = 0; i < 20; ++i) {
    bits = mix(bits);
    password += kAlphabet[bits % (sizeof kAlphabet - 1)];
  }
  return password;
}

}  // namespace

core::Item sample_item(std::size_t index) {
  const std::uint64_t bits = mix(index);
  core::Item item;
  item.name = std::string(kServices[bits % kServices.size()]) + " " +
              kQualifiers[(bits >> 8) % kQualifiers.size()] + " " +
              std::to_string((bits >> 16) % 100000);
  if ((bits >> 40) % 3 == 0) item.tags = {"work", kQualifiers[(bits >> 44) % kQualifiers.size()]};
  if ((bits >> 48) % 5 == 0) {
    item.notes = core::SecretString("Rotated quarterly; recovery codes are in the safe.");
  }

  const std::string host = "host" + std::to_string(index) + ".example.com";
  switch ((bits >> 32) % 10) {
    case 0: {
      core::RdpData rdp;
      rdp.host = host;
      rdp.username = "administrator";
      rdp.password = core::SecretString(password_of(bits));
      rdp.domain = "CORP";
      item.data = std::move(rdp);
      break;
    }
    case 1: {
      core::ApiKeyData api_key;
      api_key.key = core::SecretString("sk_live_" + password_of(bits) + password_of(~bits));
      api_key.endpoint = "https://api." + host + "/v1";
      item.data = std::move(api_key);
      break;
    }
    case 2:
      item.notes = core::SecretString("Door code 4711, alarm panel behind the reception desk.");
      item.data = core::NoteData{};
      break;
    default: {
      core::LoginData login;
      login.username = "user" + std::to_string(index) + "@example.com";
      login.password = core::SecretString(password_of(bits));
      login.urls = {"https://" + host + "/login"};
      if ((bits >> 52) % 4 == 0) {
        login.totp = core::TotpConfig{core::SecretBytes(20, static_cast<std::uint8_t>(bits)),
                                      core::TotpAlgorithm::SHA1, 6, 30};
      }
      item.data = std::move(login);
      break;
    }
  }
  return item;
}

std::vector<core::Item> sample_items(std::size_t count) {
  std::vector<core::Item> items;
  items.reserve(count);
  for (std::size_t i = 0; i < count; ++i) items.push_back(sample_item(i));
  return items;
}

core::Item kilobyte_item() {
  core::LoginData login;
  login.username = "ann.example@example.com";
  login.password = core::SecretString("T7#qv9-Lm2!xR4@pZ8wK");
  login.urls = {"https://mail.example.com/login", "https://webmail.example.com"};
  login.totp = core::TotpConfig{core::SecretBytes(20, 0x5a), core::TotpAlgorithm::SHA1, 6, 30};
  login.autotype = "{USERNAME}{TAB}{PASSWORD}{ENTER}";

  core::Item item;
  item.name = "Company mail (Ann)";
  item.tags = {"work", "mail", "shared"};
  item.fields = {core::CustomField{"PIN", core::SecretString("271828"), true},
                 core::CustomField{"Account number",
                                   core::SecretString("DE44 5001 0517 5407 3249 31"), false}};
  item.data = std::move(login);

  static constexpr std::string_view kNoteLine =
      "Recovery codes are printed and kept in the office safe. ";
  std::string notes;
  for (;;) {
    item.notes = core::SecretString(notes);
    const std::size_t size = core::serialize_item(item).size();
    if (size == 1024) break;
    require(size < 1024, "the kilobyte item does not fit 1024 bytes");
    const std::size_t missing = 1024 - size;
    // Before the first character of notes the member itself ("notes":"",) appears.
    if (notes.empty() && missing > 11) {
      notes.assign(kNoteLine.substr(0, std::min(missing - 11, kNoteLine.size())));
    } else {
      notes += kNoteLine.substr(0, std::min(missing, kNoteLine.size()));
    }
  }
  return item;
}

}  // namespace larkspire::bench
