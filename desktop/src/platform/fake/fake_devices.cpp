#include "larkspire/desktop/platform/fake/fake_devices.hpp"

#include <cstdio>

#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::platform::fake {
namespace {

std::u16string utf16_of(std::string_view utf8) {
  std::u16string units;
  for (std::size_t pos = 0; pos < utf8.size();) {
    core::Utf8Char c = core::utf8_char_at(utf8, pos);
    char32_t scalar = c.code_point;
    pos += c.length;
    if (scalar <= 0xFFFF) {
      units.push_back(static_cast<char16_t>(scalar));
    } else {
      scalar -= 0x10000;
      units.push_back(static_cast<char16_t>(0xD800 + (scalar >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + (scalar & 0x3FF)));
    }
  }
  return units;
}

}  // namespace

WindowHandle FakeWindows::foreground_window() {
  std::lock_guard lock(mutex_);
  ++foreground_calls_;
  return front_;
}

bool FakeWindows::set_foreground_window(WindowHandle window) {
  std::lock_guard lock(mutex_);
  brought_forward_.push_back(window);
  if (!titles_.contains(window)) return false;
  front_ = window;
  return true;
}

bool FakeWindows::is_window(WindowHandle window) {
  std::lock_guard lock(mutex_);
  return titles_.contains(window);
}

int FakeWindows::window_text(WindowHandle window, char16_t* buffer, int max_count) {
  std::lock_guard lock(mutex_);
  auto found = titles_.find(window);
  if (found == titles_.end() || max_count < 1) return 0;
  std::size_t count = std::min<std::size_t>(found->second.size(), max_count - 1);
  found->second.copy(buffer, count);
  buffer[count] = u'\0';
  return static_cast<int>(count);
}

WindowHandle FakeWindows::create(std::string_view title) {
  std::lock_guard lock(mutex_);
  WindowHandle window = window_handle(next_handle_);
  next_handle_ += 0x10;
  titles_[window] = utf16_of(title);
  return window;
}

void FakeWindows::add(WindowHandle window, std::u16string title) {
  std::lock_guard lock(mutex_);
  titles_[window] = std::move(title);
}

void FakeWindows::close(WindowHandle window) {
  std::lock_guard lock(mutex_);
  titles_.erase(window);
  if (front_ == window) front_ = WindowHandle::none;
}

void FakeWindows::set_title(WindowHandle window, std::u16string title) {
  std::lock_guard lock(mutex_);
  if (titles_.contains(window)) titles_[window] = std::move(title);
}

void FakeWindows::focus(WindowHandle window) {
  std::lock_guard lock(mutex_);
  front_ = window;
}

std::vector<WindowHandle> FakeWindows::brought_forward() const {
  std::lock_guard lock(mutex_);
  return brought_forward_;
}

std::size_t FakeWindows::foreground_calls() const {
  std::lock_guard lock(mutex_);
  return foreground_calls_;
}

WindowHandle FakeWindows::find(std::string_view title) const {
  std::u16string units = utf16_of(title);
  std::lock_guard lock(mutex_);
  for (const auto& [window, text] : titles_) {
    if (text == units) return window;
  }
  return WindowHandle::none;
}

unsigned FakeKeyboard::send_input(std::span<const KeyInput> inputs) {
  std::function<void(std::size_t)> hook;
  std::size_t call;
  {
    std::lock_guard lock(mutex_);
    call = ++calls_;
    hook = on_send_;
  }
  if (hook) hook(call);
  std::lock_guard lock(mutex_);
  if (fail_from_ != 0 && call >= fail_from_) return fail_inserted_;
  inputs_.insert(inputs_.end(), inputs.begin(), inputs.end());
  return static_cast<unsigned>(inputs.size());
}

std::int16_t FakeKeyboard::async_key_state(int virtual_key) {
  std::lock_guard lock(mutex_);
  auto found = down_.find(virtual_key);
  return found != down_.end() && found->second ? static_cast<std::int16_t>(-32768) : 0;
}

void FakeKeyboard::set_key_down(int virtual_key, bool down) {
  std::lock_guard lock(mutex_);
  down_[virtual_key] = down;
}

void FakeKeyboard::fail_from_call(std::size_t call, unsigned inserted) {
  std::lock_guard lock(mutex_);
  fail_from_ = call;
  fail_inserted_ = inserted;
}

void FakeKeyboard::on_send(std::function<void(std::size_t)> hook) {
  std::lock_guard lock(mutex_);
  on_send_ = std::move(hook);
}

std::vector<KeyInput> FakeKeyboard::inputs() const {
  std::lock_guard lock(mutex_);
  return inputs_;
}

std::size_t FakeKeyboard::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::string FakeKeyboard::typed() const {
  std::lock_guard lock(mutex_);
  std::string text;
  char32_t high = 0;
  for (const KeyInput& input : inputs_) {
    if (input.flags & kKeyEventKeyUp) continue;
    if (input.flags & kKeyEventUnicode) {
      char32_t unit = input.scan;
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high = unit;
        continue;
      }
      if (unit >= 0xDC00 && unit <= 0xDFFF && high != 0) {
        unit = 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00);
      }
      high = 0;
      core::append_utf8(text, unit);
    } else if (input.virtual_key == 0x09) {
      text += '\t';
    } else if (input.virtual_key == 0x0D) {
      text += '\n';
    } else {
      char name[16];
      std::snprintf(name, sizeof name, "<%02X>", input.virtual_key);
      text += name;
    }
  }
  return text;
}

void FakeKeyboard::clear() {
  std::lock_guard lock(mutex_);
  inputs_.clear();
  calls_ = 0;
}

std::optional<std::chrono::milliseconds> FakeIdleTime::idle_time() {
  std::lock_guard lock(mutex_);
  ++reads_;
  if (failing_ || unavailable_) return std::nullopt;
  return idle_;
}

void FakeIdleTime::set_idle(std::chrono::milliseconds idle) {
  std::lock_guard lock(mutex_);
  idle_ = idle;
}

void FakeIdleTime::set_failing(bool failing) {
  std::lock_guard lock(mutex_);
  failing_ = failing;
}

void FakeIdleTime::set_unavailable(bool unavailable) {
  std::lock_guard lock(mutex_);
  unavailable_ = unavailable;
}

bool FakeIdleTime::available() {
  std::lock_guard lock(mutex_);
  return !unavailable_;
}

std::size_t FakeIdleTime::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

core::TextResult<core::Ok> FakeTray::build(TrayIconSpec spec) {
  if (build_error_) return core::fail(*build_error_);
  spec_ = std::move(spec);
  return core::Ok{};
}

void FakeTray::fail_build(std::string error) {
  build_error_ = std::move(error);
}
bool FakeTray::built() const {
  return spec_.has_value();
}

void FakeTray::click(TrayIconEvent event) {
  if (spec_ && spec_->on_icon_event) spec_->on_icon_event(event);
}

void FakeTray::choose(std::string id) {
  if (spec_ && spec_->on_menu_event) spec_->on_menu_event(TrayMenuEvent{std::move(id)});
}

core::Result<core::Ok, OsError> FakeHotkey::register_hotkey(HotkeyChord chord, bool no_repeat,
                                                            std::function<void()> on_press) {
  if (taken_) return core::fail(OsError{1409, "Hot key is already registered."});
  chord_ = chord;
  no_repeat_ = no_repeat;
  on_press_ = std::move(on_press);
  return core::Ok{};
}

void FakeHotkey::set_taken(bool taken) {
  taken_ = taken;
}

bool FakeHotkey::press() {
  if (!on_press_) return false;
  on_press_();
  return true;
}

}  // namespace larkspire::desktop::platform::fake
