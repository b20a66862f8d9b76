#pragma once
// The Win32 clipboard's calls in memory: formats in the order placed, a sequence number that
// moves with every change, registered format names, an "in use" mode, failures on demand and a
// log of the calls.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "larkspire/desktop/platform/win32/clipboard_calls.hpp"

namespace larkspire::desktop::platform::win32::testing {

class RecordingClipboardCalls final : public ClipboardCalls {
 public:
  struct Format {
    std::uint32_t format = 0;
    std::vector<std::uint8_t> data;
  };

  static constexpr ClipboardOwner kOwnerWindow = 0x5EED;
  static constexpr std::uint32_t kFirstRegisteredFormat = 0xC000;

  RecordingClipboardCalls();
  ~RecordingClipboardCalls() override;

  ClipboardOwner owner_window() override { return kOwnerWindow; }
  bool open(ClipboardOwner owner) override;
  bool empty() override;
  bool close() override;
  std::uint32_t register_format(std::u16string_view name) override;
  std::uint32_t sequence_number() override;
  GlobalBlock allocate(std::size_t size) override;
  bool fill(GlobalBlock block, const std::uint8_t* data, std::size_t size) override;
  bool set_data(std::uint32_t format, GlobalBlock block) override;
  void free(GlobalBlock block) override;

  // ---- Scripting ----
  // While set, every open fails as if another program held the clipboard.
  void set_in_use(bool in_use);
  // The next `count` open attempts fail, then opening works again.
  void refuse_opens(int count);
  // Allocation number `nth` (1-based, counted from now) fails.
  void fail_allocation(int nth);
  // SetClipboardData refuses this format.
  void refuse_format(std::uint32_t format);
  // Another program replaces the contents with the text (the number moves on).
  void write_from_elsewhere(std::u16string_view text);

  // ---- Reading ----
  std::vector<Format> formats() const;
  // CF_UNICODETEXT as UTF-8 without its zero unit; none when absent.
  std::optional<std::string> text() const;
  std::optional<std::vector<std::uint8_t>> data(std::uint32_t format) const;
  // The number a name was registered under; 0 when it never was.
  std::uint32_t format_number(std::u16string_view name) const;
  bool is_open() const;
  int open_attempts() const;
  // Owners passed to open, in order.
  std::vector<ClipboardOwner> owners() const;
  // "open", "open-refused", "empty", "set {format}", "set-refused {format}", "close", in order.
  std::vector<std::string> calls() const;
  // Blocks allocated and neither freed nor taken over.
  std::size_t live_blocks() const;

 private:
  struct Block;

  mutable std::mutex mutex_;
  bool in_use_ = false;
  int refuse_opens_ = 0;
  int allocations_until_failure_ = 0;
  std::vector<std::uint32_t> refused_formats_;
  std::optional<std::thread::id> opened_by_;
  std::uint32_t sequence_ = 1;
  std::vector<Format> formats_;
  std::map<std::u16string, std::uint32_t> registered_;
  std::vector<Block*> blocks_;
  int open_attempts_ = 0;
  std::vector<ClipboardOwner> owners_;
  std::vector<std::string> calls_;
};

}  // namespace larkspire::desktop::platform::win32::testing
