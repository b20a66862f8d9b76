#pragma once
// Remote Desktop clients that end when a test says so. Every session is recorded with its
// connection and password as it was made ready; a hook sees each start as it happens (to look at
// the credentials then).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/remote_desktop.hpp"

namespace larkspire::desktop::platform::fake {

class FakeRemoteDesktop final : public RemoteDesktop {
 public:
  struct Session {
    RdpConnection connection;
    core::SecretString password;
    bool started = false;
    bool ended = false;
    bool files_removed = false;
    bool handles_closed = false;
  };

  FakeRemoteDesktop();
  ~FakeRemoteDesktop() override;

  core::Result<std::unique_ptr<RemoteDesktopClient>, std::string> prepare(
      const RdpConnection& connection, std::string_view password) override;

  // ---- Scripting ----
  // Every later preparation fails with the sentence, until cleared with none.
  void fail_prepares(std::optional<std::string> sentence);
  // Every later start fails with the error, until cleared with none.
  void fail_starts(std::optional<OsError> error);
  // Clients started from now on have ended already when first asked.
  void end_at_once(bool at_once);
  // Later questions to every client fail with the error.
  void fail_questions(std::optional<OsError> error);
  void set_on_start(std::function<void(const Session&)> hook);
  // Ends started client number index (0-based, in start order); false when there is none.
  bool end(std::size_t index);

  // ---- Reading ----
  // Every session made ready, in order.
  std::vector<Session> sessions() const;
  // The sessions whose client started, in start order.
  std::vector<Session> started() const;
  // Blocks until started client index has been let go, or the real-time limit passes.
  bool wait_closed(std::size_t index, std::chrono::milliseconds limit) const;

 private:
  struct Shared;
  class Client;

  std::shared_ptr<Shared> shared_;
};

}  // namespace larkspire::desktop::platform::fake
