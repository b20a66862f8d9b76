#pragma once
// The page host: the real dispatcher over the headless shell, with a Client on a store in the
// given folder, fed request lines and writing every answer and event as one whole line.

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "larkspire/desktop/commands/dispatcher.hpp"
#include "larkspire/desktop/runtime/runtime.hpp"
#include "larkspire/desktop/testing/fake/fake_platform.hpp"
#include "larkspire/desktop/testing/headless_shell.hpp"

#ifdef _WIN32
#include "pagehost/win32/system_devices.hpp"
#endif

namespace larkspire::testing {

// A control: something a person does outside the page, driven by a test. Answered like a
// command, on the reading thread.
using Control = std::function<desktop::CommandReply(const nlohmann::json& args)>;

class PageHost {
 public:
  // Opens larkspire.db in data_dir (made with its parents when missing); an error text when
  // that fails.
  static core::Result<std::unique_ptr<PageHost>, std::string> open(
      const std::filesystem::path& data_dir, std::FILE* out);

  // Controls that later parts of the program add; an unknown name answers an error.
  void add_control(std::string name, Control control);

  // One request line; its answer comes now or later from a task.
  void handle_line(std::string_view line);
  // Blocks until every request handled so far has been answered.
  void wait_for_answers();

 private:
  PageHost(std::FILE* out);
  void write_line(const core::SecretString& line);
  void answered();

  std::FILE* out_;
  std::mutex out_mutex_;  // every line is written whole

  std::mutex flight_mutex_;
  std::condition_variable flight_signal_;
  std::size_t in_flight_ = 0;

  std::map<std::string, Control, std::less<>> controls_;

  // The integrations' fake platform; the idle watcher thread uses it for the process's life.
  desktop::platform::fake::FakePlatform fake_;
#ifdef _WIN32
  // On Windows the clipboard, Credential Manager, processes and files are the system's.
  std::unique_ptr<SystemDevices> system_;
#endif
  std::optional<desktop::platform::Platform> platform_;

  // The tasks of the runtime use the dispatcher and the services: it goes first.
  desktop::HeadlessShell shell_;
  desktop::CommandServices services_;
  std::unique_ptr<desktop::Dispatcher> dispatcher_;
  desktop::Runtime runtime_;
};

}  // namespace larkspire::testing
