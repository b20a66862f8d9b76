#include "larkspire/desktop/shell/win32/runtime_missing_dialog.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "larkspire/desktop/platform/win32/wide_text.hpp"
#include "test_support.hpp"

namespace larkspire::desktop::shell::win32 {
namespace {

using platform::win32::to_utf8;
using platform::win32::testing::program_folder;

constexpr ULONGLONG kTimeLimitMs = 30000;

// The probe program with its standard output and error read into texts, ended when let go.
class Probe {
 public:
  explicit Probe(const wchar_t* mode) {
    SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
    HANDLE out_read, out_write, err_read, err_write;
    CreatePipe(&out_read, &out_write, &inherit, 0);
    CreatePipe(&err_read, &err_write, &inherit, 0);
    SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out_write;
    startup.hStdError = err_write;
    std::wstring line =
        L"\"" + program_folder() + L"" LARKSPIRE_WEB_VIEW_PROBE L"\" " + std::wstring(mode);
    started_ = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                              &startup, &info_) != FALSE;
    CloseHandle(out_write);
    CloseHandle(err_write);
    readers_.emplace_back([this, out_read] { drain(out_read, out_); });
    readers_.emplace_back([this, err_read] { drain(err_read, err_); });
  }

  ~Probe() {
    if (started_) {
      if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) {
        TerminateProcess(info_.hProcess, 99);
      }
      CloseHandle(info_.hProcess);
      CloseHandle(info_.hThread);
    }
    for (std::thread& reader : readers_) reader.join();
  }

  bool started() const { return started_; }
  bool running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }

  // The exit status, or none when it did not end in time.
  std::optional<DWORD> wait() {
    if (WaitForSingleObject(info_.hProcess, static_cast<DWORD>(kTimeLimitMs)) != WAIT_OBJECT_0) {
      return std::nullopt;
    }
    DWORD status = 0;
    GetExitCodeProcess(info_.hProcess, &status);
    return status;
  }

  // The texts so far; both are complete once the probe has ended and the readers are done.
  std::string out() {
    std::lock_guard lock(mutex_);
    return out_;
  }
  std::string err() {
    std::lock_guard lock(mutex_);
    return err_;
  }
  void join_readers() {
    for (std::thread& reader : readers_) reader.join();
    readers_.clear();
  }

 private:
  void drain(HANDLE pipe, std::string& into) {
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) && got > 0) {
      std::lock_guard lock(mutex_);
      into.append(buffer, got);
    }
    CloseHandle(pipe);
  }

  PROCESS_INFORMATION info_{};
  bool started_ = false;
  std::mutex mutex_;
  std::string out_, err_;
  std::vector<std::thread> readers_;
};

struct Control {
  std::wstring class_name;
  int id;
  std::wstring text;
  HWND handle;
};

std::vector<Control> controls_of(HWND dialog) {
  std::vector<Control> controls;
  EnumChildWindows(
      dialog,
      [](HWND child, LPARAM data) -> BOOL {
        wchar_t class_name[64] = {};
        GetClassNameW(child, class_name, 64);
        std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(child)) + 1, L'\0');
        text.resize(static_cast<std::size_t>(
            GetWindowTextW(child, text.data(), static_cast<int>(text.size()))));
        reinterpret_cast<std::vector<Control>*>(data)->push_back(
            {class_name, GetDlgCtrlID(child), text, child});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  return controls;
}

// The dialog once shown: it is found by its class and title while its controls are still being
// made.
HWND wait_for_dialog(Probe& probe) {
  const ULONGLONG deadline = GetTickCount64() + kTimeLimitMs;
  while (GetTickCount64() < deadline && probe.running()) {
    HWND found = FindWindowW(L"#32770", L"Error");
    if (found != nullptr && IsWindowVisible(found) && GetDlgItem(found, IDOK) != nullptr) {
      return found;
    }
    Sleep(50);
  }
  return nullptr;
}

// Clicks across the link control until the probe reports an opened link: where the link's
// words lie depends on the dialog's fonts. The report reaches us a moment after the click, so
// the next points may open it again.
bool click_the_link(HWND link, Probe& probe) {
  RECT area{};
  GetClientRect(link, &area);
  for (LONG y = 1; y < area.bottom; y += 3) {
    for (LONG x = 1; x < area.right; x += 3) {
      SendMessageW(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
      SendMessageW(link, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
      if (!probe.out().empty()) return true;
    }
  }
  return false;
}

void expect_dialog_then_failure(const wchar_t* mode) {
  Probe probe(mode);
  ASSERT_TRUE(probe.started());
  HWND dialog = wait_for_dialog(probe);
  ASSERT_NE(dialog, nullptr) << "no dialog; the probe wrote: " << probe.err();

  // Error icon, one text, one OK button. A task dialog holds its text in a link control,
  // markup included; it has no static text of id 0xFFFF as a message box has.
  const std::vector<Control> controls = controls_of(dialog);
  const Control* text = nullptr;
  std::vector<const Control*> buttons;
  bool icon = false;
  for (const Control& control : controls) {
    if (control.class_name == L"SysLink") text = &control;
    if (control.class_name == L"Button") buttons.push_back(&control);
    if (control.class_name == L"Static" && SendMessageW(control.handle, STM_GETICON, 0, 0) != 0) {
      icon = true;
    }
  }
  EXPECT_TRUE(icon);
  ASSERT_EQ(buttons.size(), 1u);
  EXPECT_EQ(buttons[0]->id, IDOK);
  EXPECT_EQ(buttons[0]->text, L"OK");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, runtime_missing_text());
  const std::string words = to_utf8(text->text);
  EXPECT_EQ(words.rfind("Could not find the WebView2 Runtime.", 0), 0u) << words;
  EXPECT_NE(words.find("install it"), std::string::npos);
  EXPECT_NE(words.find("another user account only"), std::string::npos);

  // The link goes to the download page; the start waits for the dialog.
  ASSERT_TRUE(click_the_link(text->handle, probe));
  // Standard output and error are in text mode: a line ends in CR LF.
  const std::string opened = "opened " + to_utf8(kWebView2DownloadPage) + "\r\n";
  const std::string out = probe.out();
  ASSERT_FALSE(out.empty());
  for (std::size_t at = 0; at < out.size(); at += opened.size()) {
    EXPECT_EQ(out.substr(at, opened.size()), opened);
  }
  EXPECT_TRUE(probe.running());
  EXPECT_EQ(probe.err(), "");

  EXPECT_EQ(SendMessageW(buttons[0]->handle, BM_CLICK, 0, 0), 0);
  EXPECT_EQ(probe.wait(), std::optional<DWORD>(101));
  probe.join_readers();
  EXPECT_EQ(probe.err(), "Failed to setup app: the WebView2 Runtime was not found\r\n");
}

TEST(RuntimeMissingDialog, LinksToTheDownloadPageAndTheStartEndsAfterOk) {
  expect_dialog_then_failure(L"dialog");
}

#ifdef LARKSPIRE_WITH_WEBVIEW2
// Under Wine no WebView2 Runtime is installed: the adapter itself finds it missing.
TEST(RuntimeMissingDialog, ShownWhenTheAdapterFindsNoRuntime) {
  expect_dialog_then_failure(L"adapter");
}
#endif

}  // namespace
}  // namespace larkspire::desktop::shell::win32
