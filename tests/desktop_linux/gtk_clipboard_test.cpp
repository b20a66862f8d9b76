// The GTK clipboard as another program of the session sees it: the text, the password-manager
// hint on secret copies only, clearing, and the sequence number that tells a later clearing
// whether anything replaced the copy.

#include "larkspire/desktop/platform/linux/gtk_clipboard.hpp"

#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

#include <algorithm>
#include <optional>
#include <thread>

#include "desktop_linux/x_session.hpp"

namespace larkspire::testing {
namespace {

using desktop::platform::kUnicodeTextFormat;
using desktop::platform::linux::GtkClipboardStore;

// Reads the clipboard through plain X selection requests.
class ClipboardReader {
 public:
  explicit ClipboardReader(XClient& client)
      : display_(client.display()),
        window_(XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0)),
        clipboard_(XInternAtom(display_, "CLIPBOARD", False)) {}

  // The target's data, or none when the owner refuses it or there is no owner.
  std::optional<std::string> read(const char* target) {
    Atom property = XInternAtom(display_, "LARKSPIRE_TEST_READ", False);
    XConvertSelection(display_, clipboard_, XInternAtom(display_, target, False), property, window_,
                      CurrentTime);
    XFlush(display_);
    XEvent event{};
    bool answered = eventually(
        [&] { return XCheckTypedWindowEvent(display_, window_, SelectionNotify, &event) == True; });
    if (!answered || event.xselection.property == None) return std::nullopt;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display_, window_, property, 0, 1 << 20, True, AnyPropertyType, &type,
                       &format, &items, &after, &data);
    std::string bytes;
    if (data != nullptr) {
      bytes.assign(reinterpret_cast<char*>(data),
                   items * (format == 32 ? sizeof(long) : format / 8));
      XFree(data);
    }
    return bytes;
  }

  std::vector<std::string> targets() {
    std::vector<std::string> names;
    std::optional<std::string> atoms = read("TARGETS");
    if (!atoms) return names;
    for (std::size_t i = 0; i + sizeof(long) <= atoms->size(); i += sizeof(long)) {
      Atom atom = *reinterpret_cast<const long*>(atoms->data() + i);
      char* name = XGetAtomName(display_, atom);
      names.emplace_back(name);
      XFree(name);
    }
    return names;
  }

  bool owned() { return XGetSelectionOwner(display_, clipboard_) != None; }
  // Takes the clipboard over, as another program's copy does.
  void take() {
    XSetSelectionOwner(display_, clipboard_, window_, CurrentTime);
    XSync(display_, False);
  }

 private:
  Display* display_;
  Window window_;
  Atom clipboard_;
};

std::vector<std::uint8_t> unicode_text(std::u16string_view text) {
  std::vector<std::uint8_t> bytes;
  for (char16_t unit : text) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  return bytes;
}

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    on_gtk_thread([&] { store = std::make_unique<GtkClipboardStore>(); });
  }
  void TearDown() override {
    on_gtk_thread([&] { store.reset(); });
  }

  bool place(std::uint32_t format, const std::vector<std::uint8_t>& bytes) {
    void* block = store->allocate(bytes.size());
    if (block == nullptr || !store->fill(block, bytes.data(), bytes.size())) return false;
    if (store->set_data(format, block)) return true;
    store->free(block);
    return false;
  }

  // The calls of a copy, as the copy code makes them; from this thread, not GTK's.
  void copy(std::u16string_view text, bool secret) {
    ASSERT_TRUE(store->open(store->owner_window()));
    ASSERT_TRUE(store->empty());
    ASSERT_TRUE(place(kUnicodeTextFormat, unicode_text(text)));
    if (secret) {
      ASSERT_TRUE(
          place(store->register_format(u"ExcludeClipboardContentFromMonitorProcessing"), {0}));
      ASSERT_TRUE(place(store->register_format(u"CanIncludeInClipboardHistory"), {0, 0, 0, 0}));
      ASSERT_TRUE(place(store->register_format(u"CanUploadToCloudClipboard"), {0, 0, 0, 0}));
    }
    ASSERT_TRUE(store->close());
  }

  // What the clearing does once its time has come.
  void clear() {
    ASSERT_TRUE(store->open(store->owner_window()));
    ASSERT_TRUE(store->empty());
    ASSERT_TRUE(store->close());
  }

  XClient client;
  ClipboardReader reader{client};
  std::unique_ptr<GtkClipboardStore> store;
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(ClipboardTest, SecretCopyCarriesTheHintAndIsClearedWhenUnchanged) {
  copy(u"pässwörd 😀", true);
  std::uint32_t sequence = store->sequence_number();
  std::vector<std::string> targets = reader.targets();
  EXPECT_TRUE(contains(targets, "UTF8_STRING"));
  EXPECT_TRUE(contains(targets, "x-kde-passwordManagerHint"));
  EXPECT_FALSE(contains(targets, "CanIncludeInClipboardHistory"));
  EXPECT_EQ(reader.read("UTF8_STRING"), "pässwörd 😀");
  EXPECT_EQ(reader.read("x-kde-passwordManagerHint"), "secret");

  // Being read changes nothing; the clearing finds the number it recorded and clears.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(store->sequence_number(), sequence);
  clear();
  EXPECT_TRUE(eventually([&] { return !reader.owned(); }));
  EXPECT_EQ(reader.read("UTF8_STRING"), std::nullopt);
}

TEST_F(ClipboardTest, PlainCopyHasNoHint) {
  copy(u"abc", false);
  EXPECT_FALSE(contains(reader.targets(), "x-kde-passwordManagerHint"));
  EXPECT_EQ(reader.read("UTF8_STRING"), "abc");
  copy(u"", false);
  EXPECT_EQ(reader.read("UTF8_STRING"), "");
}

TEST_F(ClipboardTest, AnotherProgramsCopyChangesTheNumberAndIsNotCleared) {
  copy(u"secret", true);
  std::uint32_t sequence = store->sequence_number();
  reader.take();
  EXPECT_TRUE(eventually([&] { return store->sequence_number() != sequence; }));
  // A later copy of ours changes it as well.
  std::uint32_t after_take = store->sequence_number();
  copy(u"next", false);
  EXPECT_NE(store->sequence_number(), after_take);
  reader.take();
  // Emptying when the clipboard is another program's leaves it theirs.
  clear();
  EXPECT_TRUE(reader.owned());
}

TEST_F(ClipboardTest, OpenIsHeldByOneThreadAtATime) {
  ASSERT_TRUE(store->open(store->owner_window()));
  bool second = true;
  std::thread([&] { second = store->open(store->owner_window()); }).join();
  EXPECT_FALSE(second);
  // Calls from a thread that did not open it are refused.
  bool foreign_close = true;
  std::thread([&] { foreign_close = store->close(); }).join();
  EXPECT_FALSE(foreign_close);
  EXPECT_TRUE(store->close());
  std::thread([&] {
    second = store->open(store->owner_window());
    if (second) store->close();
  }).join();
  EXPECT_TRUE(second);
}

}  // namespace
}  // namespace larkspire::testing
