#include "larkspire/desktop/integrations/rdp_launch.hpp"

#include <memory>
#include <mutex>

#include "larkspire/core/secret.hpp"
#include "larkspire/core/unicode.hpp"
#include "larkspire/desktop/commands/frame_texts.hpp"

namespace larkspire::desktop::integrations {
namespace {

// What the watcher owns: the client, with what it was lent. Cleaned up once, by the watcher or at
// quit, whichever comes first.
class RdpSession {
 public:
  explicit RdpSession(std::unique_ptr<platform::RemoteDesktopClient> client)
      : client_(std::move(client)) {}

  // True while the client runs; false once it ended, the question failed or the session is over.
  bool still_running() {
    std::lock_guard lock(mutex_);
    if (!client_) return false;
    core::Result<bool, platform::OsError> ended = client_->has_ended();
    return ended && !*ended;
  }

  // Takes back the credential, removes the client's files (unless told not to), lets the client
  // go.
  void finish(bool remove_files = true) {
    std::lock_guard lock(mutex_);
    if (!client_) return;
    client_->take_back_credential();
    if (remove_files) client_->remove_files();
    client_.reset();
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<platform::RemoteDesktopClient> client_;
};

// The watcher thread's body: waits while the client runs, 60 s at most, then cleans up (unless
// quitting did already).
void rdp_cleanup_thread(const std::shared_ptr<RdpSession>& session, platform::Clock& clock,
                        ShutdownSteps& shutdown, std::uint64_t step) {
  const platform::TimePoint deadline = clock.now() + kRdpWatchLimit;
  while (clock.now() < deadline && session->still_running()) clock.sleep_for(kRdpPollInterval);
  shutdown.remove(step);
  session->finish();
}

}  // namespace

std::optional<std::string> launch_rdp(const RdpServices& services, core::RdpData data) {
  if (auto refused = validate_rdp_host(data.host)) return refused;
  platform::RdpConnection connection;
  if (data.gateway) {
    const std::string_view trimmed = core::trim_unicode(*data.gateway);
    if (!trimmed.empty()) connection.gateway = std::string(trimmed);
  }
  if (connection.gateway) {
    if (auto refused = validate_rdp_host(*connection.gateway)) return refused;
  }
  connection.host = data.host;
  connection.address = rdp_address(data.host, data.port);
  connection.user_name = rdp_user_name(data);

  auto client = services.remote_desktop.prepare(connection, data.password);
  core::wipe_string(data.password);
  if (!client) return std::move(client).error();

  core::Result<core::Ok, platform::OsError> started = (*client)->start();
  if (!started) {
    (*client)->remove_files();
    (*client)->take_back_credential();
    return "Could not start Remote Desktop: " + platform::os_error_text(started.error());
  }

  auto session = std::make_shared<RdpSession>(std::move(*client));
  ShutdownSteps& shutdown = services.shutdown;
  platform::Clock& clock = services.clock;
  const std::uint64_t step = shutdown.add([session] { session->finish(); });
  const bool started_watcher = services.threads.start(
      [session, &shutdown, &clock, step] { rdp_cleanup_thread(session, clock, shutdown, step); });
  if (started_watcher) return std::nullopt;
  shutdown.remove(step);
  // The client may still be reading its files: only the credential and the client go.
  session->finish(/*remove_files=*/false);
  // No watcher: the launch is aborted.
  return std::string(kUnforeseenFailureText);
}

}  // namespace larkspire::desktop::integrations
