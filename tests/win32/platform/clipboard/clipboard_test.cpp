/*
 * Exercises Win32ClipboardCalls directly against the real Win32 clipboard from a MessageWindow the
 * fixture creates. The tests place text and marker formats through the wrapper's allocate, fill
 * and set_data calls, then read them back with plain Win32 calls. They also check that reading
 * leaves the sequence number alone, that emptying moves it, and that a clipboard held by another
 * window cannot be opened until it is released.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "larkspire/desktop/platform/win32/message_window.hpp"
#include "larkspire/desktop/platform/win32/clipboard_calls.hpp"
#include "support/test_support.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

// Works only while the clipboard is open. A missing format or a failed lock gives an empty vector.
std::vector<std::uint8_t> clipboard_bytes(UINT format) {
  std::vector<std::uint8_t> bytes;
  HANDLE data = GetClipboardData(format);
  if (data == nullptr) return bytes;
  const SIZE_T size = GlobalSize(data);
  if (const void* locked = GlobalLock(data)) {
    bytes.assign(static_cast<const std::uint8_t*>(locked),
                 static_cast<const std::uint8_t*>(locked) + size);
    GlobalUnlock(data);
  }
  return bytes;
}

// Allocates, fills and hands over a block. After a successful set_data the clipboard takes over
// the block. On refusal the block is still the caller's and is freed here, while a failed fill
// returns without freeing.
bool place(Win32ClipboardCalls& clipboard, std::uint32_t format, std::vector<std::uint8_t> bytes) {
  GlobalBlock block = clipboard.allocate(bytes.size());
  if (block == nullptr || !clipboard.fill(block, bytes.data(), bytes.size())) return false;
  if (clipboard.set_data(format, block)) return true;
  clipboard.free(block);
  return false;
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = MessageWindow::create();
    ASSERT_TRUE(created) << os_error_text(created.error());
    window_ = std::move(created).value();
  }

  std::unique_ptr<MessageWindow> window_;
};

TEST_F(ClipboardTest, OwnedCopyPlacesTextAndMarkersAsGiven) {
  Win32ClipboardCalls clipboard(window_->handle());
  EXPECT_EQ(clipboard.owner_window(), window_->handle());
  ASSERT_TRUE(clipboard.open(clipboard.owner_window()));
  EXPECT_TRUE(clipboard.empty());
  // "abc" as little-endian UTF-16 with its zero unit.
  const std::vector<std::uint8_t> text = {'a', 0, 'b', 0, 'c', 0, 0, 0};
  EXPECT_TRUE(place(clipboard, kUnicodeTextFormat, text));
  const std::uint32_t exclude =
      clipboard.register_format(u"ExcludeClipboardContentFromMonitorProcessing");
  const std::uint32_t history = clipboard.register_format(u"CanIncludeInClipboardHistory");
  ASSERT_NE(exclude, 0u);
  ASSERT_NE(history, 0u);
  EXPECT_NE(exclude, history);
  // Registering a name again returns the number it already has.
  EXPECT_EQ(clipboard.register_format(u"CanIncludeInClipboardHistory"), history);
  EXPECT_TRUE(place(clipboard, exclude, {0}));
  EXPECT_TRUE(place(clipboard, history, {0, 0, 0, 0}));
  EXPECT_TRUE(clipboard.close());
  const std::uint32_t sequence = clipboard.sequence_number();

  ASSERT_TRUE(OpenClipboard(nullptr));
  const auto placed_text = clipboard_bytes(CF_UNICODETEXT);
  // The placed block may be larger than the request, so only its start is compared. The marker
  // blocks below are compared whole.
  ASSERT_GE(placed_text.size(), text.size());
  EXPECT_TRUE(std::equal(text.begin(), text.end(), placed_text.begin()));
  EXPECT_EQ(clipboard_bytes(exclude), std::vector<std::uint8_t>({0}));
  EXPECT_EQ(clipboard_bytes(history), std::vector<std::uint8_t>({0, 0, 0, 0}));
  // The owner is the window the wrapper was built with, not the null window used here for reading.
  EXPECT_EQ(GetClipboardOwner(), reinterpret_cast<HWND>(window_->handle()));
  CloseClipboard();
  EXPECT_EQ(clipboard.sequence_number(), sequence);  // reading changes nothing

  // Emptying counts as a change.
  ASSERT_TRUE(clipboard.open(clipboard.owner_window()));
  EXPECT_TRUE(clipboard.empty());
  EXPECT_TRUE(clipboard.close());
  EXPECT_NE(clipboard.sequence_number(), sequence);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  CloseClipboard();
}

TEST_F(ClipboardTest, EmptyTextAndUnusedBlocks) {
  Win32ClipboardCalls clipboard(window_->handle());
  GlobalBlock empty = clipboard.allocate(0);
  // A zero-size block accepts an empty fill with a null pointer.
  EXPECT_TRUE(clipboard.fill(empty, nullptr, 0));
  clipboard.free(empty);

  GlobalBlock block = clipboard.allocate(4);
  ASSERT_NE(block, nullptr);
  const std::uint8_t secret[] = {1, 2, 3, 4};
  EXPECT_TRUE(clipboard.fill(block, secret, sizeof secret));
  // GlobalSize reports exactly the four bytes requested here.
  EXPECT_EQ(GlobalSize(block), 4u);
  clipboard.free(block);
  // Freeing a null block is tolerated.
  clipboard.free(nullptr);
}

TEST_F(ClipboardTest, ClipboardHeldByAnotherWindowCannotBeOpened) {
  testing::ClipboardHolder holder;
  ASSERT_TRUE(holder.holding());
  Win32ClipboardCalls clipboard(window_->handle());
  // Opening fails while another window holds the clipboard, and works again as soon as that window
  // lets go.
  EXPECT_FALSE(clipboard.open(clipboard.owner_window()));
  holder.release();
  EXPECT_TRUE(clipboard.open(clipboard.owner_window()));
  EXPECT_TRUE(clipboard.close());
}

}  // namespace
}  // namespace larkspire::desktop::platform::win32
