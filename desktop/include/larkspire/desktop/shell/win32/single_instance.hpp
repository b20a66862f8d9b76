#pragma once
// One running instance per user session: a named mutex keyed by the application identifier, and
// a message-only window of the running instance that a second launch hands its working folder
// and arguments to (WM_COPYDATA) before it exits.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/os_error.hpp"

namespace larkspire::desktop::shell::win32 {

struct Launch {
  std::string working_directory;
  std::vector<std::string> arguments;  // without the program itself

  friend bool operator==(const Launch&, const Launch&) = default;
};

// This process's working folder and command-line arguments.
Launch current_launch();

class SingleInstance {
 public:
  enum class Role {
    kRunning,     // this launch is the running instance (or could not reach the one running)
    kHandedOver,  // another instance took this launch over: exit with status 0
  };

  // Takes the guard for the identifier. When another instance holds it, hands the launch to it,
  // waiting at most reach_timeout for it to answer; one that cannot be reached leaves this
  // launch running as a full instance. A running instance calls on_second_launch on the
  // calling thread (whose message loop serves its window) for every launch handed to it.
  static core::Result<std::unique_ptr<SingleInstance>, platform::OsError> start(
      std::string_view identifier, const Launch& launch,
      std::function<void(Launch)> on_second_launch,
      std::chrono::milliseconds reach_timeout = std::chrono::seconds(5));
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  Role role() const { return role_; }

 private:
  SingleInstance() = default;
  static std::intptr_t __stdcall procedure(void* window, unsigned message, std::uintptr_t wparam,
                                           std::intptr_t lparam);

  Role role_ = Role::kRunning;
  void* mutex_ = nullptr;
  void* window_ = nullptr;
  std::function<void(Launch)> on_second_launch_;
};

// The payload of a hand-over: the folder and the arguments, each followed by a zero unit.
std::wstring encode_launch(const Launch& launch);
// None when the units are not such a payload.
std::optional<Launch> decode_launch(std::wstring_view units);

}  // namespace larkspire::desktop::shell::win32
