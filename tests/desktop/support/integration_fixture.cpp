/*
 * Supports integration tests with an event log, a polling wait and the fixture that assembles the
 * integrations over the fake platform. EventLog guards its list with a mutex, and record() signals
 * a condition variable that wait_for() sleeps on. SetUp seeds one account and a "Team" vault,
 * prepares the fake clock and windows, and builds the command harness around the member's client.
 * It then attaches the desktop services and routes shell events into the log.
 * set_up_integrations() is called by a test afterwards. TearDown stops the integrations, waits for
 * the fake threads, and releases objects in reverse order.
 */
#include "desktop/support/integration_fixture.hpp"

#include <chrono>
#include <thread>

#include "larkspire/desktop/integrations/idle_lock.hpp"
#include "larkspire/desktop/integrations/setup_integrations.hpp"

namespace larkspire::testing {

using namespace std::chrono_literals;

void EventLog::record(std::string_view event, std::string payload) {
  std::lock_guard lock(mutex_);
  events_.emplace_back(std::string(event), std::move(payload));
  // Wakes every wait_for caller so it can recount.
  changed_.notify_all();
}

std::vector<std::string> EventLog::events() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> lines;
  for (const auto& [name, payload] : events_) lines.push_back(name + " " + payload);
  return lines;
}

std::size_t EventLog::count(std::string_view event) const {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  // The comparison adds 1 for each matching entry and 0 otherwise.
  for (const auto& entry : events_) n += entry.first == event;
  return n;
}

bool EventLog::wait_for(std::string_view event, std::size_t n) const {
  std::unique_lock lock(mutex_);
  // The predicate recounts all entries on each wake-up; false means the count stayed below n for
  // the full 10 s.
  return changed_.wait_for(lock, 10s, [&] {
    std::size_t seen = 0;
    for (const auto& entry : events_) seen += entry.first == event;
    return seen >= n;
  });
}

bool eventually(const std::function<bool()>& condition) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!condition()) {
    // The condition is tried at least once, even if it has already passed the deadline.
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

void IntegrationFixture::SetUp() {
  CommandsFixture::SetUp();
  ann = std::make_unique<TestMember>(add_account("ann@example.com"));
  team = add_vault({{ann.get(), "owner"}}, "Team");
  vault = team.id.to_string();
  // Typing pauses pass at once; the idle watcher's 15 s wait for the test.
  fake.clock.set_instant_below(desktop::integrations::kIdleTestInterval);
  fake.windows.add(kMainHandle, "Larkspire");
  platform.emplace(fake.platform());
  // The client moves into the harness, so ann->client is empty from here on.
  commands = std::make_unique<CommandHarness>(std::move(ann->client));
  // As the program does: the desktop services first, the integrations around them later.
  desktop_services = std::make_shared<desktop::integrations::DesktopServices>(*platform);
  commands->services().desktop = desktop_services;
  // The payload is copied into a plain string so the log keeps it after the callback returns.
  shell().set_event_sink([this](std::string_view event, const core::SecretString& payload) {
    log.record(event, std::string(payload));
  });
}

void IntegrationFixture::set_up_integrations() {
  auto setup = desktop::integrations::setup_integrations(
      shell(), commands->runtime(), desktop_services, commands->services().app);
  // On failure the ASSERT leaves this method early, so integration stays null and TearDown skips
  // the shutdown.
  ASSERT_TRUE(setup) << setup.error();
  integration = *setup;
  commands->services().integration = integration;
}

void IntegrationFixture::TearDown() {
  if (integration) {
    // The idle watcher ends at its next wake once the integrations shut down.
    desktop::integrations::shutdown_integrations(*integration);
    // Waits until one thread sleeps on the fake clock, then advances by the idle interval so that
    // sleeper wakes and sees the shutdown.
    fake.clock.wait_for_sleepers(1);
    fake.clock.advance(desktop::integrations::kIdleTestInterval);
  }
  // All fake threads must finish before the objects they use are reset below.
  fake.threads.wait_until_finished();
  integration.reset();
  // The harness goes before desktop_services, and its runtime's workers are joined with it.
  commands.reset();
  desktop_services.reset();
  CommandsFixture::TearDown();
}

std::string IntegrationFixture::put_login(const nlohmann::json& item) {
  // Seeds the item directly into the team vault, not through a command.
  core::Uuid id = put_item(team, as_item(item));
  return id.to_string();
}

}  // namespace larkspire::testing
