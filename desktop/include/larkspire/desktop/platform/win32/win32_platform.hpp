#pragma once
// Every Win32 implementation of the platform interfaces, around one hidden message window
// created on the calling thread (the program's main thread, whose message loop serves it).

#include <memory>

#include "larkspire/core/result.hpp"
#include "larkspire/desktop/platform/lending_remote_desktop.hpp"
#include "larkspire/desktop/platform/platform.hpp"
#include "larkspire/desktop/platform/win32/credential_manager.hpp"
#include "larkspire/desktop/platform/win32/message_window.hpp"
#include "larkspire/desktop/platform/win32/win32_clipboard.hpp"
#include "larkspire/desktop/platform/win32/win32_file_system.hpp"
#include "larkspire/desktop/platform/win32/win32_idle_time.hpp"
#include "larkspire/desktop/platform/win32/win32_input.hpp"
#include "larkspire/desktop/platform/win32/win32_keyboard.hpp"
#include "larkspire/desktop/platform/win32/win32_process_launcher.hpp"
#include "larkspire/desktop/platform/win32/win32_remote_desktop.hpp"
#include "larkspire/desktop/platform/win32/win32_tray.hpp"

namespace larkspire::desktop::platform::win32 {

class Win32Platform {
 public:
  static core::Result<std::unique_ptr<Win32Platform>, OsError> create();
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Platform& platform() { return platform_; }
  MessageWindow& window() { return *window_; }

 private:
  explicit Win32Platform(std::unique_ptr<MessageWindow> window);

  std::unique_ptr<MessageWindow> window_;
  SystemClock clock_;
  SystemThreads threads_;
  Win32WindowSystem windows_;
  Win32InputCalls input_calls_;
  Win32Keyboard keyboard_{input_calls_};
  Win32IdleCalls idle_calls_;
  Win32IdleTime idle_{idle_calls_};
  Win32Tray tray_;
  Win32Hotkey hotkey_;
  Win32ClipboardCalls clipboard_calls_;
  Win32Clipboard clipboard_;
  Win32CredentialManager credentials_;
  Win32ProcessLauncher processes_;
  Win32FileSystem files_;
  // mstsc.exe, signing in with the credential lent to Credential Manager.
  Win32RemoteDesktop mstsc_;
  LendingRemoteDesktop remote_desktop_;
  Platform platform_;
};

}  // namespace larkspire::desktop::platform::win32
