#pragma once
// In-memory windows, keyboard, idle time, tray and hotkey that tests script and fire.

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "larkspire/desktop/platform/hotkey.hpp"
#include "larkspire/desktop/platform/idle_time.hpp"
#include "larkspire/desktop/platform/keyboard.hpp"
#include "larkspire/desktop/platform/tray.hpp"
#include "larkspire/desktop/platform/window_system.hpp"

namespace larkspire::desktop::platform::fake {

// Windows with titles (UTF-16) and one of them, or none, in front.
class FakeWindows final : public WindowSystem {
 public:
  WindowHandle foreground_window() override;
  bool set_foreground_window(WindowHandle window) override;
  bool is_window(WindowHandle window) override;
  int window_text(WindowHandle window, char16_t* buffer, int max_count) override;

  // A new window with the title (UTF-8), not in front.
  WindowHandle create(std::string_view title);
  // A window under a handle of the test's choosing (window `main`'s, say).
  void add(WindowHandle window, std::u16string title);
  void close(WindowHandle window);
  void set_title(WindowHandle window, std::u16string title);
  void focus(WindowHandle window);  // none: nothing in front

  std::vector<WindowHandle> brought_forward() const;
  std::size_t foreground_calls() const;
  // The window whose title (UTF-8) this is, or none.
  WindowHandle find(std::string_view title) const;

 private:
  mutable std::mutex mutex_;
  std::map<WindowHandle, std::u16string> titles_;
  WindowHandle front_ = WindowHandle::none;
  std::vector<WindowHandle> brought_forward_;
  std::size_t foreground_calls_ = 0;
  std::uintptr_t next_handle_ = 0x2000;
};

// Records every input record; modifier keys can be held down.
class FakeKeyboard final : public Keyboard {
 public:
  unsigned send_input(std::span<const KeyInput> inputs) override;
  std::int16_t async_key_state(int virtual_key) override;

  void set_key_down(int virtual_key, bool down);
  // Calls from the count-th on (1-based) insert only `inserted` records.
  void fail_from_call(std::size_t call, unsigned inserted = 0);
  // Runs before each send_input call is recorded, with the number of the call (1-based).
  void on_send(std::function<void(std::size_t call)> hook);

  std::vector<KeyInput> inputs() const;
  std::size_t calls() const;
  // The text the records type: Unicode units as characters, Tab as "\t", Enter as "\n", other
  // virtual keys as "<vk hex>"; key-ups are skipped.
  std::string typed() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<KeyInput> inputs_;
  std::size_t calls_ = 0;
  std::map<int, bool> down_;
  std::size_t fail_from_ = 0;
  unsigned fail_inserted_ = 0;
  std::function<void(std::size_t)> on_send_;
};

class FakeIdleTime final : public IdleTime {
 public:
  std::optional<std::chrono::milliseconds> idle_time() override;

  void set_idle(std::chrono::milliseconds idle);
  void set_failing(bool failing);
  // Unavailable: idle_time gives none and available answers false.
  void set_unavailable(bool unavailable);
  bool available() override;
  std::size_t reads() const;

 private:
  mutable std::mutex mutex_;
  std::chrono::milliseconds idle_{0};
  bool failing_ = false;
  bool unavailable_ = false;
  std::size_t reads_ = 0;
};

class FakeTray final : public Tray {
 public:
  core::TextResult<core::Ok> build(TrayIconSpec spec) override;

  void fail_build(std::string error);

  bool built() const;
  // The settings the icon was built with; only while built.
  const TrayIconSpec& spec() const { return *spec_; }

  // As the user does, on the caller's thread (the test's main thread).
  void click(TrayIconEvent event);
  void choose(std::string id);

 private:
  std::optional<std::string> build_error_;
  std::optional<TrayIconSpec> spec_;
};

class FakeHotkey final : public Hotkey {
 public:
  core::Result<core::Ok, OsError> register_hotkey(HotkeyChord chord, bool no_repeat,
                                                  std::function<void()> on_press) override;

  // Registration is refused as when another program holds the combination.
  void set_taken(bool taken);
  bool registered() const { return static_cast<bool>(on_press_); }
  HotkeyChord chord() const { return chord_; }
  bool no_repeat() const { return no_repeat_; }
  // Fires one press; false when nothing is registered.
  bool press();

 private:
  bool taken_ = false;
  HotkeyChord chord_;
  bool no_repeat_ = false;
  std::function<void()> on_press_;
};

}  // namespace larkspire::desktop::platform::fake
