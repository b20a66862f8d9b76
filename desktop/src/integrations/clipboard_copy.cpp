#include "larkspire/desktop/integrations/clipboard_copy.hpp"

#include <array>
#include <memory>
#include <mutex>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::integrations {
namespace {

using platform::Clipboard;

// The text as UTF-16 little-endian with one zero unit appended.
core::SecretBytes unicode_text_bytes(std::string_view text) {
  core::SecretBytes bytes;
  bytes.reserve(2 * text.size() + 2);  // no reallocation leaves a copy behind
  auto put = [&](char16_t unit) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  };
  platform::for_each_utf16_unit(text, put);
  put(0);
  return bytes;
}

struct Marker {
  std::u16string_view name;
  std::size_t size;  // bytes of value 0
};

constexpr std::array<Marker, 3> kMarkers{{
    {kExcludeFromMonitorFormat, 1},
    {kCanIncludeInHistoryFormat, 4},
    {kCanUploadToCloudFormat, 4},
}};

ClipboardError place_secret_markers(Clipboard& clipboard) {
  constexpr std::array<std::uint8_t, 4> kZeros{};
  for (const Marker& marker : kMarkers) {
    const std::uint32_t format = clipboard.register_format(marker.name);
    if (ClipboardError error = set_clipboard_data(clipboard, format, kZeros.data(), marker.size)) {
      return error;
    }
  }
  return std::nullopt;
}

// The clearing of one secret copy, done by its thread after 30 s or at quit, whichever comes
// first; the second comer finds it done.
class ClipboardClearing {
 public:
  ClipboardClearing(Clipboard& clipboard, platform::Clock& clock, std::uint32_t sequence)
      : clipboard_(clipboard), clock_(clock), sequence_(sequence) {}

  // One try. True when nothing is left to do (cleared, now or before, or changed since the
  // copy); false when the clipboard could not be opened and the secret may still be there.
  bool try_clear() {
    std::lock_guard lock(mutex_);
    if (done_) return true;
    // Anything written since the copy changed the number: leave the clipboard alone.
    if (clipboard_.sequence_number() != sequence_) {
      done_ = true;
      return true;
    }
    if (!open_clipboard(clipboard_, clock_)) return false;
    clipboard_.empty();
    clipboard_.close();
    done_ = true;
    return true;
  }

 private:
  Clipboard& clipboard_;
  platform::Clock& clock_;
  const std::uint32_t sequence_;
  std::mutex mutex_;
  bool done_ = false;
};

// The clearing thread's body: the first try after the delay, then one a pause while the
// clipboard stays busy, up to the retry limit.
void clear_when_due(ClipboardClearing& clearing, platform::Clock& clock) {
  clock.sleep_for(kClipboardClearDelay);
  constexpr std::int64_t kRetries = kClipboardClearRetryLimit / kClipboardClearRetryPause;
  for (std::int64_t retry = 0; !clearing.try_clear() && retry < kRetries; ++retry) {
    clock.sleep_for(kClipboardClearRetryPause);
  }
}

ClipboardError schedule_clearing(const ClipboardServices& services) {
  auto clearing = std::make_shared<ClipboardClearing>(services.clipboard, services.clock,
                                                      services.clipboard.sequence_number());
  ShutdownHooks& shutdown = services.shutdown;
  const std::uint64_t step = shutdown.add([clearing] { clearing->try_clear(); });
  platform::Clock& clock = services.clock;
  const bool started = services.threads.start([clearing, &shutdown, &clock, step] {
    clear_when_due(*clearing, clock);
    shutdown.remove(step);
  });
  if (started) return std::nullopt;
  // No thread to clear it later: the secret does not stay on the clipboard.
  shutdown.remove(step);
  clearing->try_clear();
  return kClipboardAbortedText;
}

}  // namespace

bool open_clipboard(Clipboard& clipboard, platform::Clock& clock) {
  const platform::ClipboardOwner owner = clipboard.owner_window();
  for (int attempt = 0; attempt < kClipboardOpenAttempts; ++attempt) {
    if (clipboard.open(owner)) return true;
    clock.sleep_for(kClipboardOpenPause);
  }
  return false;
}

ClipboardError set_clipboard_data(Clipboard& clipboard, std::uint32_t format,
                                  const std::uint8_t* data, std::size_t size) {
  platform::GlobalBlock block = clipboard.allocate(size);
  if (block == nullptr) return kClipboardOutOfMemoryText;
  if (!clipboard.fill(block, data, size)) {
    clipboard.free(block);
    return kClipboardOutOfMemoryText;
  }
  if (clipboard.set_data(format, block)) return std::nullopt;
  clipboard.free(block);
  return kClipboardWriteFailedText;
}

ClipboardError copy_to_clipboard(const ClipboardServices& services, std::string_view text,
                                 bool secret) {
  Clipboard& clipboard = services.clipboard;
  if (!open_clipboard(clipboard, services.clock)) return kClipboardBusyText;
  clipboard.empty();
  ClipboardError error;
  {
    const core::SecretBytes bytes = unicode_text_bytes(text);
    error = set_clipboard_data(clipboard, platform::kUnicodeTextFormat, bytes.data(), bytes.size());
  }
  if (!error && secret) error = place_secret_markers(clipboard);
  if (error) {
    // A secret never stays without its markers or its clearing.
    if (secret) clipboard.empty();
    clipboard.close();
    return error;
  }
  clipboard.close();
  if (secret) return schedule_clearing(services);
  return std::nullopt;
}

}  // namespace larkspire::desktop::integrations
