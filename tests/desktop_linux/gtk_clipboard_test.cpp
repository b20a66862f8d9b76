// The GTK clipboard as another program of the session sees it: the text, the password-manager
// hint on secret copies only, clearing, the change token that tells a later clearing whether
// anything replaced the copy, a copy GTK refuses, and what stays once the store has gone.

#include "larkspire/desktop/platform/linux/gtk_clipboard.hpp"

#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
#include <X11/Xatom.h>
// clang-format on

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "desktop_linux/x_session.hpp"

namespace larkspire::testing {
namespace {

using desktop::platform::ChangeToken;
using desktop::platform::ClearOutcome;
using desktop::platform::CopyOutcome;
using desktop::platform::linux_os::GtkClipboardStore;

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

// A clipboard manager of the session: owns CLIPBOARD_MANAGER and, when a program asks it to save
// the clipboard (SAVE_TARGETS), reads the text and answers.
class ClipboardManager {
 public:
  ClipboardManager() : reader_(client_) {
    Display* display = client_.display();
    window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(display, XInternAtom(display, "CLIPBOARD_MANAGER", False), window_,
                       CurrentTime);
    XSync(display, False);
    thread_ = std::thread([this] { serve(); });
  }
  ~ClipboardManager() {
    stop_ = true;
    thread_.join();
  }

  // The texts saved so far, one per request.
  std::vector<std::optional<std::string>> saved() {
    std::lock_guard lock(mutex_);
    return saved_;
  }

 private:
  void serve() {
    Display* display = client_.display();
    const Atom save_targets = XInternAtom(display, "SAVE_TARGETS", False);
    while (!stop_) {
      XEvent event{};
      if (!XCheckTypedWindowEvent(display, window_, SelectionRequest, &event)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        continue;
      }
      const XSelectionRequestEvent& request = event.xselectionrequest;
      XEvent answer{};
      answer.xselection.type = SelectionNotify;
      answer.xselection.requestor = request.requestor;
      answer.xselection.selection = request.selection;
      answer.xselection.target = request.target;
      answer.xselection.time = request.time;
      answer.xselection.property = None;
      if (request.target == save_targets) {
        std::optional<std::string> text = reader_.read("UTF8_STRING");
        {
          std::lock_guard lock(mutex_);
          saved_.push_back(text);
        }
        answer.xselection.property = request.property != None ? request.property : request.target;
      }
      XSendEvent(display, request.requestor, False, NoEventMask, &answer);
      XFlush(display);
    }
  }

  XClient client_;
  ClipboardReader reader_;
  Window window_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::optional<std::string>> saved_;
  std::thread thread_;
};

class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    on_gtk_thread([&] { store = std::make_unique<GtkClipboardStore>(); });
  }
  void TearDown() override {
    on_gtk_thread([&] { store.reset(); });
  }

  // From this thread, not GTK's, as the copy command's may come.
  void copy(std::string_view text, bool secret) {
    ASSERT_EQ(store->copy(text, secret), CopyOutcome::kCopied);
  }

  XClient client;
  ClipboardReader reader{client};
  std::unique_ptr<GtkClipboardStore> store;
};

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST_F(ClipboardTest, SecretCopyCarriesTheHintAndIsClearedWhenUnchanged) {
  copy("pässwörd 😀", true);
  const ChangeToken token = store->change_token();
  std::vector<std::string> targets = reader.targets();
  EXPECT_TRUE(contains(targets, "UTF8_STRING"));
  EXPECT_TRUE(contains(targets, "x-kde-passwordManagerHint"));
  EXPECT_EQ(reader.read("UTF8_STRING"), "pässwörd 😀");
  EXPECT_EQ(reader.read("x-kde-passwordManagerHint"), "secret");

  // Being read changes nothing; the clearing finds the token it recorded and clears.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(store->change_token(), token);
  EXPECT_EQ(store->clear_if_unchanged(token), ClearOutcome::kCleared);
  EXPECT_TRUE(eventually([&] { return !reader.owned(); }));
  EXPECT_EQ(reader.read("UTF8_STRING"), std::nullopt);
}

TEST_F(ClipboardTest, PlainCopyHasNoHint) {
  copy("abc", false);
  EXPECT_FALSE(contains(reader.targets(), "x-kde-passwordManagerHint"));
  EXPECT_EQ(reader.read("UTF8_STRING"), "abc");
  copy("", false);
  EXPECT_EQ(reader.read("UTF8_STRING"), "");
}

TEST_F(ClipboardTest, AnotherProgramsCopyChangesTheTokenAndIsNotCleared) {
  copy("secret", true);
  const ChangeToken token = store->change_token();
  reader.take();
  EXPECT_TRUE(eventually([&] { return store->change_token() != token; }));
  EXPECT_EQ(store->clear_if_unchanged(token), ClearOutcome::kChanged);
  EXPECT_TRUE(reader.owned());
  // A later copy of ours changes it as well.
  const ChangeToken after_take = store->change_token();
  copy("next", false);
  EXPECT_NE(store->change_token(), after_take);
  // Taken again before GTK has heard of it: the clearing asks the server and leaves it theirs.
  reader.take();
  (void)store->clear_if_unchanged(store->change_token());
  EXPECT_TRUE(reader.owned());
}

TEST_F(ClipboardTest, ACopyWaitingForTheMainThreadMakesOtherAttemptsBusy) {
  std::atomic<bool> entered{false}, release{false};
  std::thread main_held([&] {
    on_gtk_thread([&] {
      entered = true;
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
  });
  ASSERT_TRUE(eventually([&] { return entered.load(); }));
  // A clearing for a token that no longer holds never waits: busy or changed.
  const ChangeToken stale = store->change_token() - 1;
  std::atomic<CopyOutcome> first{CopyOutcome::kBusy};
  std::thread copier([&] { first = store->copy("first", false); });
  EXPECT_TRUE(eventually([&] { return store->clear_if_unchanged(stale) == ClearOutcome::kBusy; }));
  EXPECT_EQ(store->copy("second", false), CopyOutcome::kBusy);
  release = true;
  copier.join();
  main_held.join();
  EXPECT_EQ(first.load(), CopyOutcome::kCopied);
  EXPECT_EQ(reader.read("UTF8_STRING"), "first");
  EXPECT_EQ(store->clear_if_unchanged(stale), ClearOutcome::kChanged);
}

gboolean refuse_offer(GtkClipboard*, const GtkTargetEntry*, guint, GtkClipboardGetFunc,
                      GtkClipboardClearFunc, gpointer) {
  return FALSE;
}

TEST_F(ClipboardTest, ACopyGtkRefusesFailsAndLeavesTheClipboardAsItWas) {
  copy("before", false);
  on_gtk_thread([&] { store = std::make_unique<GtkClipboardStore>(refuse_offer); });
  const ChangeToken token = store->change_token();
  for (bool secret : {false, true}) {
    EXPECT_EQ(store->copy("refused", secret), CopyOutcome::kRefused) << secret;
    CopyOutcome on_main = CopyOutcome::kCopied;
    on_gtk_thread([&] { on_main = store->copy("refused", secret); });
    EXPECT_EQ(on_main, CopyOutcome::kRefused) << secret;
  }
  EXPECT_EQ(store->change_token(), token);
  EXPECT_EQ(reader.read("UTF8_STRING"), "before");
}

// The store goes as the program quits: a plain copy stays offered and is handed to the
// clipboard manager; a secret is cleared and never handed over.
TEST_F(ClipboardTest, WhenTheStoreGoesOnlyAPlainCopyStaysAndIsSaved) {
  struct Case {
    bool secret;
    std::optional<std::string> left;
    std::vector<std::optional<std::string>> saved;
  };
  const Case cases[] = {
      {false, "plain text", {"plain text"}},
      {true, std::nullopt, {}},
  };
  for (const Case& c : cases) {
    ClipboardManager manager;
    on_gtk_thread([&] { store = std::make_unique<GtkClipboardStore>(); });
    copy("plain text", false);
    copy(c.secret ? "secret text" : "plain text", c.secret);
    on_gtk_thread([&] { store.reset(); });
    EXPECT_EQ(reader.read("UTF8_STRING"), c.left) << c.secret;
    EXPECT_EQ(manager.saved(), c.saved) << c.secret;
  }
  on_gtk_thread([&] { store = std::make_unique<GtkClipboardStore>(); });
}

}  // namespace
}  // namespace larkspire::testing
