#include "larkspire/desktop/shell/win32/single_instance.hpp"

#include <windows.h>

#include <shellapi.h>

#include <thread>

#include "larkspire/desktop/platform/win32/system_error.hpp"
#include "larkspire/desktop/platform/win32/wide_text.hpp"
#include "larkspire/desktop/platform/win32/window_owner.hpp"

namespace larkspire::desktop::shell::win32 {
namespace {

using platform::win32::last_os_error;
using platform::win32::to_utf8;
using platform::win32::to_wide;

constexpr ULONG_PTR kHandOverTag = 0x4C4B5331;  // "LKS1"
constexpr std::size_t kMostUnits = 1 << 20;

std::wstring mutex_name(std::string_view identifier) {
  return L"Local\\" + to_wide(identifier) + L".single-instance";
}

std::wstring class_name(std::string_view identifier) {
  return to_wide(identifier) + L".single-instance";
}

// The running instance's window: it may not exist yet while that instance starts.
HWND find_running(const std::wstring& window_class, std::chrono::steady_clock::time_point until) {
  for (;;) {
    HWND found = FindWindowExW(HWND_MESSAGE, nullptr, window_class.c_str(), nullptr);
    if (found != nullptr || std::chrono::steady_clock::now() >= until) return found;
    Sleep(20);
  }
}

bool hand_over(HWND running, const Launch& launch, std::chrono::steady_clock::time_point until) {
  std::wstring payload = encode_launch(launch);
  COPYDATASTRUCT data{};
  data.dwData = kHandOverTag;
  data.cbData = static_cast<DWORD>(payload.size() * sizeof(wchar_t));
  data.lpData = payload.data();
  // The running instance brings its window forward: let it.
  DWORD process = 0;
  GetWindowThreadProcessId(running, &process);
  if (process != 0) AllowSetForegroundWindow(process);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      until - std::chrono::steady_clock::now());
  DWORD_PTR answer = 0;
  const LRESULT sent = SendMessageTimeoutW(
      running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG | SMTO_BLOCK,
      static_cast<UINT>(left.count() > 0 ? left.count() : 1), &answer);
  return sent != 0 && answer == TRUE;
}

}  // namespace

Launch current_launch() {
  Launch launch;
  const DWORD needed = GetCurrentDirectoryW(0, nullptr);
  if (needed > 0) {
    std::wstring folder(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, folder.data());
    folder.resize(length < needed ? length : 0);
    launch.working_directory = to_utf8(folder);
  }
  int count = 0;
  if (wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) launch.arguments.push_back(to_utf8(arguments[i]));
    LocalFree(arguments);
  }
  return launch;
}

std::wstring encode_launch(const Launch& launch) {
  std::wstring units = to_wide(launch.working_directory);
  units.push_back(L'\0');
  for (const std::string& argument : launch.arguments) {
    units.append(to_wide(argument));
    units.push_back(L'\0');
  }
  return units;
}

std::optional<Launch> decode_launch(std::wstring_view units) {
  if (units.empty() || units.back() != L'\0' || units.size() > kMostUnits) return std::nullopt;
  Launch launch;
  bool folder = true;
  while (!units.empty()) {
    const std::size_t end = units.find(L'\0');
    const std::string text = to_utf8(units.substr(0, end));
    if (folder) {
      launch.working_directory = text;
      folder = false;
    } else {
      launch.arguments.push_back(text);
    }
    units.remove_prefix(end + 1);
  }
  return launch;
}

core::Result<std::unique_ptr<SingleInstance>, platform::OsError> SingleInstance::start(
    std::string_view identifier, const Launch& launch, std::function<void(Launch)> on_second_launch,
    std::chrono::milliseconds reach_timeout) {
  std::unique_ptr<SingleInstance> instance(new SingleInstance());
  instance->on_second_launch_ = std::move(on_second_launch);

  const std::wstring name = mutex_name(identifier);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex == nullptr) return core::fail(last_os_error());
  const bool held_elsewhere = GetLastError() == ERROR_ALREADY_EXISTS;
  instance->mutex_ = mutex;

  const std::wstring window_class = class_name(identifier);
  if (held_elsewhere) {
    const auto until = std::chrono::steady_clock::now() + reach_timeout;
    HWND running = find_running(window_class, until);
    if (running != nullptr && hand_over(running, launch, until)) {
      instance->role_ = Role::kHandedOver;
      return instance;
    }
  }

  WNDCLASSEXW description{};
  description.cbSize = sizeof(description);
  description.lpfnWndProc = reinterpret_cast<WNDPROC>(&SingleInstance::procedure);
  description.hInstance = GetModuleHandleW(nullptr);
  description.lpszClassName = window_class.c_str();
  if (!RegisterClassExW(&description) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    return core::fail(last_os_error());
  }
  HWND window = CreateWindowExW(0, window_class.c_str(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleW(nullptr), instance.get());
  if (window == nullptr) return core::fail(last_os_error());
  instance->window_ = window;
  return instance;
}

SingleInstance::~SingleInstance() {
  if (window_ != nullptr) {
    platform::win32::detach_window_owner(static_cast<HWND>(window_));
    DestroyWindow(static_cast<HWND>(window_));
  }
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

std::intptr_t __stdcall SingleInstance::procedure(void* window, unsigned message,
                                                  std::uintptr_t wparam, std::intptr_t lparam) {
  HWND handle = static_cast<HWND>(window);
  auto* self = platform::win32::window_owner<SingleInstance>(handle, message, lparam);
  if (self != nullptr && message == WM_COPYDATA) {
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (data == nullptr || data->dwData != kHandOverTag || data->cbData % sizeof(wchar_t) != 0) {
      return FALSE;
    }
    auto launch = decode_launch(std::wstring_view(static_cast<const wchar_t*>(data->lpData),
                                                  data->cbData / sizeof(wchar_t)));
    if (!launch) return FALSE;
    if (self->on_second_launch_) self->on_second_launch_(std::move(*launch));
    return TRUE;
  }
  return DefWindowProcW(handle, message, wparam, lparam);
}

}  // namespace larkspire::desktop::shell::win32
