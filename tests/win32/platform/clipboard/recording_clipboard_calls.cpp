/*
 * Keeps the clipboard's state in memory behind a single mutex, so that scripting and reading calls
 * from the test thread and copy or clear calls from other threads see one consistent state. Blocks
 * are heap objects listed in blocks_. set_data moves a block's bytes into formats_ and deletes the
 * block, free wipes and deletes it, and the destructor deletes whatever is left. The thread that
 * opened the clipboard is recorded, and empty, close and set_data succeed only on that thread.
 * Every successful empty and set_data moves the sequence number on, and each open, empty, set and
 * close is logged in order.
 */
#include "platform/clipboard/recording_clipboard_calls.hpp"

#include <algorithm>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::win32::testing {

// The bytes of one allocated block. Its address is the GlobalBlock handle handed out.
struct RecordingClipboardCalls::Block {
  std::vector<std::uint8_t> bytes;
};

RecordingClipboardCalls::RecordingClipboardCalls() = default;

RecordingClipboardCalls::~RecordingClipboardCalls() {
  for (Block* block : blocks_) delete block;
}

// Each attempt is counted and its owner recorded, including refused ones. Opening is refused while
// in use, while refusals remain, or while already open, even by the same thread. A refusal uses up
// one scripted refusal when any are left.
bool RecordingClipboardCalls::open(ClipboardOwner owner) {
  std::lock_guard lock(mutex_);
  ++open_attempts_;
  owners_.push_back(owner);
  if (in_use_ || refuse_opens_ > 0 || opened_by_) {
    if (refuse_opens_ > 0) --refuse_opens_;
    calls_.push_back("open-refused");
    return false;
  }
  opened_by_ = std::this_thread::get_id();
  calls_.push_back("open");
  return true;
}

// Wipes every format's bytes before dropping them. The sequence number moves on even when there
// was nothing to empty.
bool RecordingClipboardCalls::empty() {
  std::lock_guard lock(mutex_);
  calls_.push_back("empty");
  if (opened_by_ != std::this_thread::get_id()) return false;
  for (Format& format : formats_) core::wipe_bytes(format.data.data(), format.data.size());
  formats_.clear();
  ++sequence_;
  return true;
}

bool RecordingClipboardCalls::close() {
  std::lock_guard lock(mutex_);
  calls_.push_back("close");
  if (opened_by_ != std::this_thread::get_id()) return false;
  opened_by_.reset();
  return true;
}

// Numbers are handed out in registration order from kFirstRegisteredFormat: the first name gets
// 0xC000 and the second 0xC001. A repeated name keeps its first number, because try_emplace does
// not overwrite.
std::uint32_t RecordingClipboardCalls::register_format(std::u16string_view name) {
  std::lock_guard lock(mutex_);
  auto [it, added] = registered_.try_emplace(
      std::u16string(name),
      kFirstRegisteredFormat + static_cast<std::uint32_t>(registered_.size()));
  return it->second;
}

std::uint32_t RecordingClipboardCalls::sequence_number() {
  std::lock_guard lock(mutex_);
  return sequence_;
}

GlobalBlock RecordingClipboardCalls::allocate(std::size_t size) {
  std::lock_guard lock(mutex_);
  // The failing allocation still counts down. With nth 3, the first two calls take it from 3 to 2
  // and from 2 to 1, and the third reaches 0 and fails. The counter then stays at 0, so later
  // allocations succeed.
  if (allocations_until_failure_ > 0 && --allocations_until_failure_ == 0) return nullptr;
  Block* block = new Block{std::vector<std::uint8_t>(size)};
  blocks_.push_back(block);
  return block;
}

bool RecordingClipboardCalls::fill(GlobalBlock handle, const std::uint8_t* data, std::size_t size) {
  std::lock_guard lock(mutex_);
  auto* block = static_cast<Block*>(handle);
  // Only handles allocated here and not yet freed or handed over are accepted.
  if (std::find(blocks_.begin(), blocks_.end(), block) == blocks_.end()) return false;
  // A shorter fill writes the start of the block and leaves the rest zero from allocation.
  if (size > block->bytes.size()) return false;
  std::copy(data, data + size, block->bytes.begin());
  return true;
}

bool RecordingClipboardCalls::set_data(std::uint32_t format, GlobalBlock handle) {
  std::lock_guard lock(mutex_);
  auto* block = static_cast<Block*>(handle);
  const auto found = std::find(blocks_.begin(), blocks_.end(), block);
  const bool refused =
      std::find(refused_formats_.begin(), refused_formats_.end(), format) != refused_formats_.end();
  // On refusal the block stays in blocks_ and remains the caller's to free.
  if (opened_by_ != std::this_thread::get_id() || found == blocks_.end() || refused) {
    calls_.push_back("set-refused " + std::to_string(format));
    return false;
  }
  calls_.push_back("set " + std::to_string(format));
  blocks_.erase(found);
  // Placing a format again replaces its earlier data and moves it to the end, so formats_ keeps
  // the order of the latest placements.
  formats_.erase(std::remove_if(formats_.begin(), formats_.end(),
                                [&](const Format& f) { return f.format == format; }),
                 formats_.end());
  formats_.push_back(Format{format, std::move(block->bytes)});
  delete block;
  ++sequence_;
  return true;
}

void RecordingClipboardCalls::free(GlobalBlock handle) {
  std::lock_guard lock(mutex_);
  auto* block = static_cast<Block*>(handle);
  const auto found = std::find(blocks_.begin(), blocks_.end(), block);
  // Unknown handles, including null and blocks already handed over, are ignored.
  if (found == blocks_.end()) return;
  core::wipe_bytes(block->bytes.data(), block->bytes.size());
  blocks_.erase(found);
  delete block;
}

void RecordingClipboardCalls::set_in_use(bool in_use) {
  std::lock_guard lock(mutex_);
  in_use_ = in_use;
}

void RecordingClipboardCalls::refuse_opens(int count) {
  std::lock_guard lock(mutex_);
  refuse_opens_ = count;
}

void RecordingClipboardCalls::fail_allocation(int nth) {
  std::lock_guard lock(mutex_);
  allocations_until_failure_ = nth;
}

void RecordingClipboardCalls::refuse_format(std::uint32_t format) {
  std::lock_guard lock(mutex_);
  refused_formats_.push_back(format);
}

// Bypasses opening entirely, as another program's write would. The text is encoded as
// little-endian UTF-16 with a zero unit and replaces every format.
void RecordingClipboardCalls::write_from_elsewhere(std::u16string_view text) {
  std::lock_guard lock(mutex_);
  std::vector<std::uint8_t> data;
  for (char16_t unit : text) {
    data.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    data.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  data.push_back(0);
  data.push_back(0);
  formats_.clear();
  formats_.push_back(Format{kUnicodeTextFormat, std::move(data)});
  sequence_ += 2;  // an empty and a set
}

std::vector<RecordingClipboardCalls::Format> RecordingClipboardCalls::formats() const {
  std::lock_guard lock(mutex_);
  return formats_;
}

// Pairs bytes low byte first and ignores an odd trailing byte. Only one trailing zero unit is
// dropped. data takes the lock, so this method does not take it itself.
std::optional<std::string> RecordingClipboardCalls::text() const {
  auto bytes = data(kUnicodeTextFormat);
  if (!bytes) return std::nullopt;
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes->size(); i += 2) {
    units.push_back(static_cast<char16_t>((*bytes)[i] | ((*bytes)[i + 1] << 8)));
  }
  if (!units.empty() && units.back() == 0) units.pop_back();
  return to_utf8(units);
}

// Returns a copy of the first entry with that format. set_data keeps at most one per format.
std::optional<std::vector<std::uint8_t>> RecordingClipboardCalls::data(std::uint32_t format) const {
  std::lock_guard lock(mutex_);
  for (const Format& f : formats_) {
    if (f.format == format) return f.data;
  }
  return std::nullopt;
}

std::uint32_t RecordingClipboardCalls::format_number(std::u16string_view name) const {
  std::lock_guard lock(mutex_);
  auto found = registered_.find(std::u16string(name));
  return found == registered_.end() ? 0 : found->second;
}

bool RecordingClipboardCalls::is_open() const {
  std::lock_guard lock(mutex_);
  return opened_by_.has_value();
}

int RecordingClipboardCalls::open_attempts() const {
  std::lock_guard lock(mutex_);
  return open_attempts_;
}

std::vector<ClipboardOwner> RecordingClipboardCalls::owners() const {
  std::lock_guard lock(mutex_);
  return owners_;
}

std::vector<std::string> RecordingClipboardCalls::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t RecordingClipboardCalls::live_blocks() const {
  std::lock_guard lock(mutex_);
  return blocks_.size();
}

}  // namespace larkspire::desktop::platform::win32::testing
