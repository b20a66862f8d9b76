#pragma once
// The page host's devices on Windows: the system's clipboard, Credential Manager, processes and
// files. The clipboard's owner is a hidden window on a thread of its own that serves its
// messages, since the host's main thread only reads its input.

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/lending_remote_desktop.hpp"
#include "larkspire/desktop/platform/win32/credential_manager.hpp"
#include "larkspire/desktop/platform/win32/message_window.hpp"
#include "larkspire/desktop/platform/win32/win32_clipboard.hpp"
#include "larkspire/desktop/platform/win32/win32_file_system.hpp"
#include "larkspire/desktop/platform/win32/win32_process_launcher.hpp"
#include "larkspire/desktop/platform/win32/win32_remote_desktop.hpp"

namespace larkspire::testing {

class SystemDevices {
 public:
  static core::Result<std::unique_ptr<SystemDevices>, std::string> start();
  ~SystemDevices();
  SystemDevices(const SystemDevices&) = delete;
  SystemDevices& operator=(const SystemDevices&) = delete;

  desktop::platform::win32::Win32Clipboard& clipboard() { return *clipboard_; }
  desktop::platform::win32::Win32CredentialManager credentials;
  desktop::platform::win32::Win32ProcessLauncher processes;
  desktop::platform::win32::Win32FileSystem files;
  desktop::platform::win32::Win32RemoteDesktop remote_desktop{files, processes};
  // mstsc.exe signing in with the credential lent to Credential Manager.
  desktop::platform::LendingRemoteDesktop lending_remote_desktop{remote_desktop, credentials};

 private:
  SystemDevices() = default;

  std::thread thread_;
  desktop::platform::win32::MessageWindow* window_ = nullptr;  // the thread's own
  std::optional<desktop::platform::win32::Win32ClipboardCalls> clipboard_calls_;
  std::optional<desktop::platform::win32::Win32Clipboard> clipboard_;
};

}  // namespace larkspire::testing
