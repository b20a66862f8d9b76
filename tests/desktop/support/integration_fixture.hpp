#pragma once
// The integrations set up over the fake platform, beside the command layer around a member's
// client with one vault: what the program has once its set-up hook has run.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop/support/commands_fixture.hpp"
#include "larkspire/desktop/integrations/integration.hpp"
#include "larkspire/desktop/testing/fake/fake_platform.hpp"

namespace larkspire::testing {

// The events sent to the page, in order.
class EventLog {
 public:
  void record(std::string_view event, std::string payload);
  // The events so far, as "name payload".
  std::vector<std::string> events() const;
  std::size_t count(std::string_view event) const;
  // Waits up to 10 s until count(event) reaches n.
  bool wait_for(std::string_view event, std::size_t n = 1) const;

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// Polls until the condition holds, at most 10 s.
bool eventually(const std::function<bool()>& condition);

class IntegrationFixture : public CommandsFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets up the integrations (the hotkey and tray as the fakes are configured now) around the
  // desktop services, which the commands have from the start.
  void set_up_integrations();
  std::string put_login(const nlohmann::json& item);
  desktop::HeadlessShell& shell() { return commands->shell(); }
  std::vector<std::string> window_operations() { return shell().window().operations(); }

  static constexpr desktop::platform::WindowHandle kMainHandle{desktop::HeadlessWindow::kHandle};

  desktop::platform::fake::FakePlatform fake;
  std::optional<desktop::platform::Platform> platform;
  std::unique_ptr<TestMember> ann;
  TestVault team;
  std::string vault;
  std::unique_ptr<CommandHarness> commands;
  std::shared_ptr<desktop::integrations::DesktopServices> desktop_services;
  std::shared_ptr<desktop::integrations::Integration> integration;
  EventLog log;
};

}  // namespace larkspire::testing
