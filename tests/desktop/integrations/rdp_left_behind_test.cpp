// Remote Desktop credentials lent by a run that ended without giving them back (killed, or the
// power went): the next start gives them back, and so does Quit, as it does for the sessions
// still in flight.

#include <gtest/gtest.h>

#include "desktop/support/integration_fixture.hpp"
#include "desktop/support/rdp_credentials.hpp"
#include "larkspire/desktop/integrations/idle_lock.hpp"
#include "larkspire/desktop/integrations/rdp_launch.hpp"

namespace larkspire::testing {
namespace {

namespace integrations = desktop::integrations;
using desktop::platform::GenericCredential;

class RdpLeftBehind : public IntegrationFixture {
 protected:
  void SetUp() override {
    IntegrationFixture::SetUp();
    // The watchers' polls wait for the test: the sessions stay in flight.
    fake.clock.set_instant_below(std::chrono::milliseconds(0));
    fake.credentials.seed(own);
  }

  void launch(std::string host) {
    core::RdpData data;
    data.host = std::move(host);
    data.username = "alice";
    data.password = "vault's";
    const integrations::RdpServices services{integration->platform.remote_desktop, fake.clock,
                                             fake.threads, integration->desktop->shutdown_steps};
    ASSERT_EQ(integrations::launch_rdp(services, std::move(data)), std::nullopt);
  }

  // Sessions in flight to a host with the user's own credential and to one without any.
  void launch_both() {
    launch("srv");
    launch("other");
    ASSERT_EQ(fake.credentials.get(u"TERMSRV/srv")->user_name, u"alice");
    ASSERT_TRUE(fake.credentials.get(u"TERMSRV/other"));
    // Their watchers wait, beside the idle watcher.
    fake.clock.wait_for_sleepers(3);
  }

  // The run ends without its clean-up: nothing it would still do reaches the credential store.
  void kill_the_run() {
    fake.credentials.cut_off(true);
    integrations::shutdown_integrations(*integration);
    // Its threads (the idle watcher, the Remote Desktop watchers) end before it goes.
    fake.clock.advance(integrations::kIdleTestInterval);
    fake.threads.wait_until_finished();
    commands->services().integration.reset();
    integration.reset();
    fake.credentials.cut_off(false);
  }

  void expect_given_back() { EXPECT_EQ(fake.credentials.all(), std::vector{own}); }

  const GenericCredential own = users_own(u"TERMSRV/srv");
};

TEST_F(RdpLeftBehind, TheNextStartGivesBackWhatAKilledRunLent) {
  set_up_integrations();
  launch_both();
  kill_the_run();
  EXPECT_EQ(fake.credentials.get(u"TERMSRV/srv")->user_name, u"alice");

  set_up_integrations();
  expect_given_back();
}

TEST_F(RdpLeftBehind, QuitGivesBackTheSessionsInFlight) {
  set_up_integrations();
  launch_both();
  fake.tray.choose("quit");
  EXPECT_EQ(shell().exit_status(), 0);
  expect_given_back();
}

TEST_F(RdpLeftBehind, QuitGivesBackWhatTheStartCouldNot) {
  set_up_integrations();
  launch_both();
  kill_the_run();

  fake.credentials.fail_reads(desktop::platform::OsError{5, "Access is denied."});
  set_up_integrations();
  fake.credentials.fail_reads(std::nullopt);
  EXPECT_EQ(fake.credentials.get(u"TERMSRV/srv")->user_name, u"alice");

  fake.tray.choose("quit");
  expect_given_back();
}

}  // namespace
}  // namespace larkspire::testing
