#pragma once
// A whole platform of fakes, and the Platform of references to it. Remote Desktop lends its
// credentials as on Windows.

#include "larkspire/desktop/platform/lending_remote_desktop.hpp"
#include "larkspire/desktop/platform/platform.hpp"
#include "larkspire/desktop/testing/fake/fake_clipboard.hpp"
#include "larkspire/desktop/testing/fake/fake_clock.hpp"
#include "larkspire/desktop/testing/fake/fake_credential_store.hpp"
#include "larkspire/desktop/testing/fake/fake_devices.hpp"
#include "larkspire/desktop/testing/fake/fake_remote_desktop.hpp"

namespace larkspire::desktop::platform::fake {

struct FakePlatform {
  FakeClock clock;
  FakeThreads threads;
  FakeWindows windows;
  FakeKeyboard keyboard{windows};
  FakeIdleTime idle;
  FakeTray tray;
  FakeHotkey hotkey;
  FakeClipboard clipboard;
  FakeCredentialStore credentials;
  FakeRemoteDesktop remote_desktop;
  LendingRemoteDesktop lending_remote_desktop{remote_desktop, credentials};

  Platform platform() {
    return Platform{
        clock, threads, windows, keyboard, idle, tray, hotkey, clipboard, lending_remote_desktop};
  }
};

}  // namespace larkspire::desktop::platform::fake
