/*
 * Wires a headless shell to a command dispatcher so tests can send commands and wait for their
 * replies. The constructor creates an AppState only when given a client, then installs the
 * dispatcher as the shell's command handler. start sends a command and hands back a future that
 * the reply callback fulfils; call waits on it. The free helpers open a store-backed client, wait
 * with a time limit, and unpack ok or error replies, recording a test failure when a reply has the
 * other outcome.
 */
#include "desktop/command_harness.hpp"

#include <chrono>

namespace larkspire::testing {

CommandHarness::CommandHarness(std::unique_ptr<client::Client> client,
                               desktop::CommandSet commands) {
  // With a null client the services hold no app state, and commands run without it.
  if (client)
    services_.app = std::make_shared<desktop::AppState>(runtime_.tasks(), std::move(client));
  dispatcher_ =
      std::make_unique<desktop::Dispatcher>(services_, runtime_.tasks(), std::move(commands));
  shell_.set_command_handler([dispatcher = dispatcher_.get()](desktop::CommandCall& call) {
    return dispatcher->dispatch_command(call);
  });
}

std::future<desktop::CommandReply> CommandHarness::start(const std::string& name,
                                                         nlohmann::json args) {
  // The promise is shared, so the reply callback owns it independently of this call returning.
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
  // The check fails the test but does not stop it; a null client is returned instead.
  EXPECT_TRUE(store) << store.error().message;
  if (!store) return nullptr;
  return std::make_unique<client::Client>(std::move(*store));
}

desktop::CommandReply wait_reply(std::future<desktop::CommandReply>& reply, int seconds) {
  // On timeout the test fails and an error reply is returned, so callers never block on get.
  if (reply.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
    ADD_FAILURE() << "no answer within " << seconds << " s";
    return desktop::CommandReply::error("(no answer)");
  }
  return reply.get();
}

nlohmann::json ok_value(const desktop::CommandReply& reply) {
  // Parses the body only when the reply is ok; otherwise the test fails and null is returned.
  EXPECT_TRUE(reply.ok) << "error: " << reply.body;
  if (!reply.ok) return nullptr;
  return nlohmann::json::parse(reply.body);
}

std::string error_text(const desktop::CommandReply& reply) {
  // Returns an empty string when the reply was ok, after failing the test.
  EXPECT_FALSE(reply.ok) << "value: " << reply.body;
  return reply.ok ? std::string() : std::string(reply.body);
}

}  // namespace larkspire::testing
