#include "support/child_process.hpp"

#include <windows.h>

namespace larkspire::testing {

ChildProcess::ChildProcess(std::wstring command_line) {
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
  PROCESS_INFORMATION info{};
  if (CreateProcessW(nullptr, command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                     &startup, &info)) {
    process_ = info.hProcess;
    thread_ = info.hThread;
    id_ = info.dwProcessId;
  }
  CloseHandle(out_write);
  CloseHandle(err_write);
  readers_.emplace_back([this, out_read] { drain(out_read, out_); });
  readers_.emplace_back([this, err_read] { drain(err_read, err_); });
}

ChildProcess::~ChildProcess() {
  kill_now();
  wait_output();
  if (started()) {
    CloseHandle(process_);
    CloseHandle(thread_);
  }
}

bool ChildProcess::started() const { return process_ != nullptr; }

ChildProcess::Id ChildProcess::pid() const { return id_; }

bool ChildProcess::running() const {
  return started() && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

std::optional<int> ChildProcess::wait_exit(int timeout_ms) {
  if (!started() ||
      WaitForSingleObject(process_, static_cast<DWORD>(timeout_ms)) != WAIT_OBJECT_0) {
    return std::nullopt;
  }
  DWORD status = 0;
  GetExitCodeProcess(process_, &status);
  return static_cast<int>(status);
}

void ChildProcess::kill_now() {
  if (running()) TerminateProcess(process_, 99);
}

std::string ChildProcess::output() {
  std::lock_guard lock(mutex_);
  return out_;
}

std::string ChildProcess::error_text() {
  std::lock_guard lock(mutex_);
  return err_;
}

void ChildProcess::wait_output() {
  for (std::thread& reader : readers_) reader.join();
  readers_.clear();
}

// Reads until the program has ended and its output is read. Not until the pipe's end: a process
// the program started (Wine's desktop, say) may hold the pipe open for longer.
void ChildProcess::drain(void* pipe, std::string& into) {
  char buffer[512];
  for (;;) {
    const bool ended = !running();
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

}  // namespace larkspire::testing
