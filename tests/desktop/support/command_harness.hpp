#pragma once
// The command layer in-process, as the program sets it up: the runtime, the headless shell, the
// dispatcher and AppState around one client. Calls are made as the page makes them.
//
//   CommandHarness commands(std::move(client));
//   nlohmann::json status = ok_value(commands.call("status"));

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "larkspire/desktop/commands/dispatcher.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"
#include "larkspire/desktop/runtime/runtime.hpp"
#include "larkspire/desktop/testing/headless_shell.hpp"

namespace larkspire::testing {

class CommandHarness {
 public:
  // Without a client, the commands have no AppState.
  explicit CommandHarness(std::unique_ptr<client::Client> client,
                          desktop::CommandSet commands = desktop::default_command_set());

  // Calls and waits for the answer (a failed expectation after 60 s).
  desktop::CommandReply call(const std::string& name,
                             nlohmann::json args = nlohmann::json::object());
  // Calls and returns at once.
  std::future<desktop::CommandReply> start(const std::string& name,
                                           nlohmann::json args = nlohmann::json::object());

  desktop::AppState& app() { return *services_.app; }
  // What the commands are given; a test sets up the integrations into it.
  desktop::CommandServices& services() { return services_; }
  desktop::HeadlessShell& shell() { return shell_; }
  desktop::Runtime& runtime() { return runtime_; }

 private:
  desktop::HeadlessShell shell_;
  desktop::CommandServices services_;
  std::unique_ptr<desktop::Dispatcher> dispatcher_;
  desktop::Runtime runtime_;  // last: its workers are joined before the rest goes
};

// A client with its own store in the folder and no session.
std::unique_ptr<client::Client> local_client(const std::string& folder);

// The answer of a finished call, or a failed expectation after the timeout.
desktop::CommandReply wait_reply(std::future<desktop::CommandReply>& reply, int seconds = 60);

// The value of a successful reply, parsed; a failed expectation (and null) for an error.
nlohmann::json ok_value(const desktop::CommandReply& reply);
// The error text of a failed reply; a failed expectation (and "") for a success.
std::string error_text(const desktop::CommandReply& reply);
// The text the call answered: the JSON of a value, or the error text.
std::string body_of(const desktop::CommandReply& reply);

// What `platform` answers on the system the tests run on.
#ifdef _WIN32
inline const std::string kPlatformName = "windows";
#else
inline const std::string kPlatformName = "linux";
#endif

}  // namespace larkspire::testing
