#pragma once
// Another program of the tests started with its standard output and error read into texts,
// and ended when let go if it still runs.

#include <windows.h>

#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace larkspire::desktop::platform::win32::testing {

class ChildProgram {
 public:
  // command_line: the program's path in quotes, then its arguments.
  explicit ChildProgram(std::wstring command_line) {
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
    started_ = CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                              nullptr, &startup, &info_) != FALSE;
    CloseHandle(out_write);
    CloseHandle(err_write);
    readers_.emplace_back([this, out_read] { drain(out_read, out_); });
    readers_.emplace_back([this, err_read] { drain(err_read, err_); });
  }

  ~ChildProgram() {
    if (started_) {
      if (running()) TerminateProcess(info_.hProcess, 99);
      CloseHandle(info_.hProcess);
      CloseHandle(info_.hThread);
    }
    join_readers();
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  bool started() const { return started_; }
  bool running() const { return WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT; }
  DWORD process_id() const { return info_.dwProcessId; }

  // The exit status, or none when it did not end within the limit.
  std::optional<DWORD> wait(DWORD limit_ms) {
    if (WaitForSingleObject(info_.hProcess, limit_ms) != WAIT_OBJECT_0) return std::nullopt;
    DWORD status = 0;
    GetExitCodeProcess(info_.hProcess, &status);
    return status;
  }

  // The texts so far; both are complete once the program has ended and the readers are done.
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
  // Reads until the program has ended and its output is read. Not until the pipe's end: a
  // process the program started (Wine's desktop, say) may hold the pipe open for longer.
  void drain(HANDLE pipe, std::string& into) {
    char buffer[512];
    for (;;) {
      const bool ended = !started_ || !running();
      DWORD available = 0;
      if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) break;
      if (available == 0) {
        if (ended) break;
        Sleep(10);
        continue;
      }
      DWORD got = 0;
      if (!ReadFile(pipe, buffer, sizeof(buffer), &got, nullptr) || got == 0) break;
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

}  // namespace larkspire::desktop::platform::win32::testing
