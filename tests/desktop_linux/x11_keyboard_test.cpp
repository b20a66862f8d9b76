// Keystrokes injected through XTest arrive in another client's window as the characters sent,
// and the key state is read back from the server.

#include "larkspire/desktop/platform/linux/x11_keyboard.hpp"

#include <X11/keysym.h>
// clang-format off
#include <gtest/gtest.h>
// After the test framework, whose names the X macros (None) would clash with.
#include <X11/XKBlib.h>
// clang-format on

#include <array>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop_linux/x_session.hpp"

namespace larkspire::testing {
namespace {

using desktop::platform::KeyInput;
using desktop::platform::kKeyEventKeyUp;
using desktop::platform::kKeyEventUnicode;
using desktop::platform::linux_os::X11Display;
using desktop::platform::linux_os::X11Keyboard;

// The records the typing code sends: one down and one up a key, a Unicode pair per UTF-16 unit.
void add_key(std::vector<KeyInput>& inputs, std::uint16_t virtual_key) {
  inputs.push_back({virtual_key, 0, 0});
  inputs.push_back({virtual_key, 0, kKeyEventKeyUp});
}
void add_text(std::vector<KeyInput>& inputs, std::u16string_view text) {
  for (char16_t unit : text) {
    inputs.push_back({0, unit, kKeyEventUnicode});
    inputs.push_back({0, unit, kKeyEventUnicode | kKeyEventKeyUp});
  }
}

class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    layer_display = X11Display::open();
    ASSERT_NE(layer_display, nullptr);
    keyboard = std::make_unique<X11Keyboard>(*layer_display);
    ASSERT_TRUE(keyboard->available());
    window = client.create_window("Typing target", nullptr);
    client.focus(window);
  }

  XClient client;
  std::unique_ptr<X11Display> layer_display;
  std::unique_ptr<X11Keyboard> keyboard;
  Window window = 0;
};

TEST_F(KeyboardTest, TextAndSpecialKeysArriveAsTyped) {
  struct Case {
    const char* name;
    std::u16string text;
    std::vector<std::uint16_t> keys_after;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"ascii with shifted symbols", u"aZ1!~ x", {}, "aZ1!~ x"},
      {"latin-1 and beyond the layout", u"é€ß", {}, "é€ß"},
      {"a character above U+FFFF as one surrogate pair", u"a😀b", {}, "a😀b"},
      {"special keys by virtual key", u"ab", {0x09, 0x0D, 0x08}, "ab\t\n\b"},
      {"the same borrowed character twice in a row", u"ééé", {}, "ééé"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KeyInput> inputs;
    add_text(inputs, c.text);
    for (std::uint16_t key : c.keys_after) add_key(inputs, key);
    EXPECT_EQ(keyboard->send_input(inputs), inputs.size());
    EXPECT_EQ(client.read_typed(window), c.expected);
  }
}

TEST_F(KeyboardTest, OneEventACallAsTheTypingCodeSendsThem) {
  // Down and up in separate calls, with a pause between, as a slow typist would.
  for (char16_t unit : std::u16string(u"Ok€")) {
    KeyInput down{0, unit, kKeyEventUnicode};
    KeyInput up{0, unit, kKeyEventUnicode | kKeyEventKeyUp};
    ASSERT_EQ(keyboard->send_input({&down, 1}), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(keyboard->send_input({&up, 1}), 1u);
  }
  EXPECT_EQ(client.read_typed(window), "Ok€");
}

TEST_F(KeyboardTest, BorrowedKeyCodesAreGivenBack) {
  std::vector<KeyInput> inputs;
  add_text(inputs, u"€");
  ASSERT_EQ(keyboard->send_input(inputs), inputs.size());
  EXPECT_EQ(client.read_typed(window), "€");
  auto carries_euro = [&] {
    int min = 0, max = 0, per = 0;
    XDisplayKeycodes(client.display(), &min, &max);
    KeySym* syms =
        XGetKeyboardMapping(client.display(), static_cast<KeyCode>(min), max - min + 1, &per);
    bool found = false;
    for (int i = 0; i < (max - min + 1) * per; ++i) found = found || syms[i] == XK_EuroSign;
    XFree(syms);
    return found;
  };
  EXPECT_TRUE(eventually([&] { return !carries_euro(); }, std::chrono::seconds(3)));
}

TEST_F(KeyboardTest, ModifierStateFollowsTheServer) {
  struct Case {
    unsigned long keysym;
    int virtual_key;
  };
  for (Case c : {Case{XK_Control_L, 0x11}, Case{XK_Control_R, 0x11}, Case{XK_Shift_L, 0x10},
                 Case{XK_Alt_L, 0x12}, Case{XK_Super_L, 0x5B}}) {
    SCOPED_TRACE(XKeysymToString(c.keysym));
    EXPECT_GE(keyboard->async_key_state(c.virtual_key), 0);
    client.fake_key(c.keysym, true);
    EXPECT_LT(keyboard->async_key_state(c.virtual_key), 0);
    client.fake_key(c.keysym, false);
    EXPECT_GE(keyboard->async_key_state(c.virtual_key), 0);
  }
}

TEST_F(KeyboardTest, UnknownVirtualKeyStopsTheInput) {
  std::vector<KeyInput> inputs;
  add_text(inputs, u"a");
  add_key(inputs, 0xE8);  // unassigned
  add_text(inputs, u"b");
  EXPECT_EQ(keyboard->send_input(inputs), 2u);
  EXPECT_EQ(client.read_typed(window), "a");
}

XkbStateRec keyboard_state(Display* display) {
  XkbStateRec state{};
  XkbGetState(display, XkbUseCoreKbd, &state);
  return state;
}

// Gives some keys of the test's X server a second group, in the manner of a German layout (y and z
// swapped) with a third level, and puts their keysyms back when the test ends.
class TwoGroupLayout {
 public:
  explicit TwoGroupLayout(Display* display) : display_(display) {
    const KeySym euro = 0x010020AC;  // the Unicode keysym, as the typing code asks for it
    add(XK_y, {XK_y, XK_Y, XK_z, XK_Z, NoSymbol, NoSymbol, NoSymbol, NoSymbol});
    add(XK_z, {XK_z, XK_Z, XK_y, XK_Y, NoSymbol, NoSymbol, NoSymbol, NoSymbol});
    add(XK_e, {XK_e, XK_E, XK_e, XK_E, NoSymbol, NoSymbol, euro, NoSymbol});
    XSync(display_, False);
  }
  ~TwoGroupLayout() {
    for (const Row& row : rows_) {
      XChangeKeyboardMapping(display_, row.keycode, static_cast<int>(row.original.size()),
                             const_cast<KeySym*>(row.original.data()), 1);
    }
    XSync(display_, False);
  }
  TwoGroupLayout(const TwoGroupLayout&) = delete;
  TwoGroupLayout& operator=(const TwoGroupLayout&) = delete;

 private:
  struct Row {
    KeyCode keycode;
    std::vector<KeySym> original;
  };
  void add(KeySym on, std::array<KeySym, 8> syms) {
    KeyCode keycode = XKeysymToKeycode(display_, on);
    int per = 0;
    KeySym* original = XGetKeyboardMapping(display_, keycode, 1, &per);
    rows_.push_back({keycode, std::vector<KeySym>(original, original + per)});
    XFree(original);
    XChangeKeyboardMapping(display_, keycode, static_cast<int>(syms.size()), syms.data(), 1);
  }

  Display* display_;
  std::vector<Row> rows_;
};

TEST(KeyboardStateTest, TypesTheIntendedCharactersWhateverTheGroupAndLocks) {
  struct Case {
    const char* name;
    bool second_layout;
    int group;        // locked group
    unsigned locked;  // locked modifiers
    std::u16string text;
    std::string expected;
  };
  const unsigned num_lock = Mod2Mask;
  const std::vector<Case> cases = {
      {"caps lock", false, 0, LockMask, u"cD2", "cD2"},
      {"caps lock and num lock", false, 0, LockMask | num_lock, u"aB1!zZ@", "aB1!zZ@"},
      {"second group: other keys, a third level", true, 1, 0, u"yzYZe€", "yzYZe€"},
      {"second group with caps lock", true, 1, LockMask, u"yZe€E", "yZe€E"},
      {"first group of the same layout", true, 0, LockMask, u"yzYZ", "yzYZ"},
      {"characters no key carries", true, 1, LockMask, u"Ω😀ωa", "Ω😀ωa"},
  };
  // Keeps the server from resetting between the cases, when their clients have gone.
  XClient session;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    XClient client;
    std::optional<TwoGroupLayout> layout;
    if (c.second_layout) layout.emplace(client.display());
    // Both ends read the keymap afresh.
    auto layer_display = X11Display::open();
    ASSERT_NE(layer_display, nullptr);
    X11Keyboard keyboard(*layer_display);
    Window window = client.create_window("Typing target", nullptr);
    client.focus(window);
    XkbLockGroup(client.display(), XkbUseCoreKbd, c.group);
    XkbLockModifiers(client.display(), XkbUseCoreKbd, LockMask | num_lock, c.locked);
    XSync(client.display(), False);
    ASSERT_EQ(keyboard_state(client.display()).locked_group, c.group);

    std::vector<KeyInput> inputs;
    add_text(inputs, c.text);
    for (std::uint16_t key : {0x09, 0x0D, 0x20, 0x08}) add_key(inputs, key);
    EXPECT_EQ(keyboard.send_input(inputs), inputs.size());
    EXPECT_EQ(client.read_typed(window), c.expected + "\t\n \b");

    XkbStateRec after = keyboard_state(client.display());
    EXPECT_EQ(after.locked_mods & (LockMask | num_lock), c.locked);
    EXPECT_EQ(after.locked_group, c.group);
    XkbLockModifiers(client.display(), XkbUseCoreKbd, LockMask | num_lock, 0);
    XkbLockGroup(client.display(), XkbUseCoreKbd, 0);
    XSync(client.display(), False);
  }
}

}  // namespace
}  // namespace larkspire::testing
