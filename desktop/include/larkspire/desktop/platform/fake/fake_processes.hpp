#pragma once
// Child processes that end when a test says so. Every start is recorded with its program and
// argument; a hook sees each start as it happens (to look at files or credentials then).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/desktop/platform/process_launcher.hpp"

namespace larkspire::desktop::platform::fake {

class FakeProcessLauncher final : public ProcessLauncher {
 public:
  struct Started {
    std::string program;
    std::string argument;
    bool ended = false;
    bool handles_closed = false;
  };

  FakeProcessLauncher();
  ~FakeProcessLauncher() override;

  OsResult<std::unique_ptr<ChildProcess>> start(const std::string& program,
                                                const std::string& argument) override;

  // ---- Scripting ----
  // Every later start fails with the error, until cleared with none.
  void fail_starts(std::optional<OsError> error);
  // Processes started from now on have ended already when first asked.
  void end_at_once(bool at_once);
  // Later questions to every process fail with the error.
  void fail_questions(std::optional<OsError> error);
  void set_on_start(std::function<void(const Started&)> hook);
  // Ends process number index (0-based, in start order); false when there is none.
  bool end(std::size_t index);

  // ---- Reading ----
  std::vector<Started> started() const;
  // Blocks until process index has its handles closed, or the real-time limit passes.
  bool wait_closed(std::size_t index, std::chrono::milliseconds limit) const;

 private:
  struct Shared;
  class Process;

  std::shared_ptr<Shared> shared_;
};

}  // namespace larkspire::desktop::platform::fake
