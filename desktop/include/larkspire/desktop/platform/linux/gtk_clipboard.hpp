#pragma once
// The system clipboard through GTK, in the call shape of the Win32 clipboard: open, empty, place
// formats, close. What a copy places is gathered until close and then offered in one piece on
// the GTK main thread (a call from another thread is posted there and waited for). Secret copies
// carry the x-kde-passwordManagerHint target with "secret", which clipboard managers honour by
// keeping the text out of their history.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/clipboard.hpp"

namespace larkspire::desktop::platform::linux {

// The target that marks a secret, and its value.
inline constexpr const char* kPasswordManagerHint = "x-kde-passwordManagerHint";
inline constexpr const char* kSecretHintValue = "secret";

class GtkClipboardStore final : public Clipboard {
 public:
  // On the GTK main thread, after GTK is initialised. The sequence number counts our own copies
  // and every time another program takes the clipboard from us.
  GtkClipboardStore();
  ~GtkClipboardStore() override;

  ClipboardOwner owner_window() override { return kOwnerToken; }
  bool open(ClipboardOwner owner) override;
  bool empty() override;
  bool close() override;
  std::uint32_t register_format(std::u16string_view name) override;
  std::uint32_t sequence_number() override { return sequence_.load(); }
  GlobalBlock allocate(std::size_t size) override;
  bool fill(GlobalBlock block, const std::uint8_t* data, std::size_t size) override;
  bool set_data(std::uint32_t format, GlobalBlock block) override;
  void free(GlobalBlock block) override;

  struct Offer;

 private:
  static constexpr ClipboardOwner kOwnerToken = 1;
  void commit_on_main(std::unique_ptr<Offer> offer);

  std::thread::id main_thread_;
  std::atomic<std::uint32_t> sequence_{1};

  std::mutex mutex_;
  std::thread::id opened_by_{};
  bool opened_ = false;
  bool emptied_ = false;
  std::vector<std::pair<std::uint32_t, core::SecretBytes>> staged_;
  std::map<std::u16string, std::uint32_t> formats_;
};

}  // namespace larkspire::desktop::platform::linux
