#pragma once
// Small helpers of the Windows tests: the folder of the test program, files read whole, a
// scratch folder removed afterwards, a message pump.

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

namespace larkspire::desktop::platform::win32::testing {

// The folder of the running program, with a trailing backslash.
std::wstring program_folder();

std::vector<std::uint8_t> read_file(const std::wstring& path);
bool file_exists(const std::wstring& path);
// Deletes the file, or the folder with everything in it (path without a trailing backslash).
void remove_path(const std::wstring& path);

// A fresh folder under the temporary folder, deleted with its files when let go.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  const std::wstring& path() const { return path_; }  // with a trailing backslash

 private:
  std::wstring path_;
};

// Another program holding the clipboard open, with a window of its own, until released or let
// go.
class ClipboardHolder {
 public:
  ClipboardHolder();
  ~ClipboardHolder() { release(); }
  bool holding() const { return holding_; }
  void release();

 private:
  std::atomic<bool> holding_{false}, release_{false};
  std::thread thread_;
};

// Dispatches this thread's messages until done() holds or the time is up; answers done().
bool pump_until(const std::function<bool()>& done, DWORD timeout_ms = 5000);

// Dispatches what is queued for this thread now.
void pump_pending();

// Types the keys as one chord through SendInput: each pressed in order, then released in the
// opposite order. False when the system refused any of them.
bool type_chord(std::initializer_list<WORD> keys);

}  // namespace larkspire::desktop::platform::win32::testing
