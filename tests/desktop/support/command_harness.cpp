/*
 * Runs the desktop command layer in-process for tests and offers helpers to wait for and read its
 * replies. The constructor builds AppState only when a client is given, and hands the dispatcher
 * the shared services and the runtime's tasks. It then routes every command the headless shell
 * receives to that dispatcher. start() bridges the shell's reply callback to a future, and call()
 * waits on it through wait_reply(). ok_value(), error_text() and body_of() unpack a reply and
 * record a failed expectation when it is not the expected kind.
 */
#include "desktop/support/command_harness.hpp"

#include <chrono>

namespace larkspire::testing {

CommandHarness::CommandHarness(std::unique_ptr<client::Client> client,
                               desktop::CommandSet commands) {
  // A null client (for example, when local_client could not open its store) leaves services_.app
  // unset, so app() must not be used then.
  if (client)
    services_.app = std::make_shared<desktop::AppState>(runtime_.tasks(), std::move(client));
  // The dispatcher keeps services_, so an AppState set here or later through services() is what
  // the commands see.
  dispatcher_ =
      std::make_unique<desktop::Dispatcher>(services_, runtime_.tasks(), std::move(commands));
  // The raw pointer stays valid because dispatcher_ lives as long as the harness and its shell.
  shell_.set_command_handler([dispatcher = dispatcher_.get()](desktop::CommandCall& call) {
    return dispatcher->dispatch_command(call);
  });
}

std::future<desktop::CommandReply> CommandHarness::start(const std::string& name,
                                                         nlohmann::json args) {
  // Shared so that the callback, which may run after start() returns, still owns the promise.
  auto promise = std::make_shared<std::promise<desktop::CommandReply>>();
  auto reply = promise->get_future();
  shell_.invoke(name, std::move(args), [promise](desktop::CommandReply answer) {
    promise->set_value(std::move(answer));  // a second answer would throw here
  });
  return reply;
}

desktop::CommandReply CommandHarness::call(const std::string& name, nlohmann::json args) {
  auto reply = start(name, std::move(args));
  return wait_reply(reply);
}

std::unique_ptr<client::Client> local_client(const std::string& folder) {
  auto store = client::Store::open(folder + "/larkspire.db");
  EXPECT_TRUE(store) << store.error().message;
  // A null client here makes CommandHarness build no AppState.
  if (!store) return nullptr;
  return std::make_unique<client::Client>(std::move(*store));
}

desktop::CommandReply wait_reply(std::future<desktop::CommandReply>& reply, int seconds) {
  // On timeout, the test continues with an error reply instead of blocking, and the future is left
  // unread.
  if (reply.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within " << seconds << " s";
    return desktop::error_reply("(no answer)");
  }
  return reply.get();
}

nlohmann::json ok_value(const desktop::CommandReply& reply) {
  EXPECT_TRUE(reply) << "error: " << body_of(reply);
  if (!reply) return nullptr;
  // The body is parsed as JSON; a body that is not JSON makes nlohmann::json::parse throw.
  return nlohmann::json::parse(*reply);
}

std::string error_text(const desktop::CommandReply& reply) {
  EXPECT_FALSE(reply) << "value: " << body_of(reply);
  return reply ? std::string() : std::string(reply.error().text);
}

std::string body_of(const desktop::CommandReply& reply) {
  return reply ? std::string(*reply) : std::string(reply.error().text);
}

}  // namespace larkspire::testing
