// status, register, login, lock and sync.

#include "command_groups.hpp"
#include "larkspire/client/client.hpp"

namespace larkspire::desktop {
namespace {

using client::Client;

TaskStart status(CommandInputs&) {
  return under_lock(
      [](Client& c) { return reply_with(c.session_status(), client::session_status_json); });
}

TaskStart register_account(CommandInputs& in) {
  auto server = LARKSPIRE_TRY(in.args.text("server"));
  auto email = LARKSPIRE_TRY(in.args.text("email"));
  auto name = LARKSPIRE_TRY(in.args.text("name"));
  auto password = LARKSPIRE_TRY(in.args.text("password"));
  auto invite = LARKSPIRE_TRY(in.args.optional_text("invite"));
  return under_lock([server = std::move(server), email = std::move(email), name = std::move(name),
                     password = std::move(password), invite = std::move(invite)](Client& c) {
    std::optional<std::string> invite_text;
    if (invite) invite_text.emplace(*invite);
    auto registered = c.register_account(server, email, name, password, invite_text);
    if (invite_text) core::wipe_string(*invite_text);
    return reply_null(std::move(registered));
  });
}

TaskStart login(CommandInputs& in) {
  auto server = LARKSPIRE_TRY(in.args.text("server"));
  auto email = LARKSPIRE_TRY(in.args.text("email"));
  auto password = LARKSPIRE_TRY(in.args.text("password"));
  return under_lock([server = std::move(server), email = std::move(email),
                     password = std::move(password)](Client& c) {
    return reply_with(c.login(server, email, password), client::session_status_json);
  });
}

TaskStart lock(CommandInputs&) {
  return under_lock([](Client& c) {
    c.logout();
    return reply_null(core::Ok{});
  });
}

// The page's sync gives way to a lock that waits; syncs inside other operations do not.
TaskStart sync(CommandInputs&) {
  return under_lock([](Client& c) { return reply_null(c.sync(client::OnCancel::Stop)); });
}

}  // namespace

void add_account_commands(CommandSet& set) {
  set.add_task("status", status);
  set.add_task("register", register_account);
  set.add_task("login", login);
  set.add_preempting_task("lock", lock);
  set.add_task("sync", sync);
}

}  // namespace larkspire::desktop
