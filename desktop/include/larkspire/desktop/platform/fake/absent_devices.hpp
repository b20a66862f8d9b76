#pragma once
// Clipboard, credentials, processes and files that refuse everything: stand-ins for a fake
// platform whose test does not use them.

#include "larkspire/desktop/platform/clipboard.hpp"
#include "larkspire/desktop/platform/credential_store.hpp"
#include "larkspire/desktop/platform/file_system.hpp"
#include "larkspire/desktop/platform/process_launcher.hpp"

namespace larkspire::desktop::platform::fake {

inline OsError absent_device_error() {
  return OsError{50, "The request is not supported."};
}

class AbsentClipboard final : public Clipboard {
 public:
  ClipboardOwner owner_window() override { return 0; }
  bool open(ClipboardOwner) override { return false; }
  bool empty() override { return false; }
  bool close() override { return false; }
  std::uint32_t register_format(std::u16string_view) override { return 0; }
  std::uint32_t sequence_number() override { return 0; }
  GlobalBlock allocate(std::size_t) override { return nullptr; }
  bool fill(GlobalBlock, const std::uint8_t*, std::size_t) override { return false; }
  bool set_data(std::uint32_t, GlobalBlock) override { return false; }
  void free(GlobalBlock) override {}
};

class AbsentCredentialStore final : public CredentialStore {
 public:
  OsResult<std::optional<GenericCredential>> read(std::u16string_view) override {
    return absent_device_error();
  }
  OsStatus write(const GenericCredential&) override { return absent_device_error(); }
  OsStatus remove(std::u16string_view) override { return absent_device_error(); }
};

class AbsentProcessLauncher final : public ProcessLauncher {
 public:
  OsResult<std::unique_ptr<ChildProcess>> start(const std::string&, const std::string&) override {
    return absent_device_error();
  }
};

class AbsentFileSystem final : public FileSystem {
 public:
  OsResult<std::string> temp_folder() override { return absent_device_error(); }
  char path_separator() const override { return '/'; }
  std::optional<std::string> environment(std::string_view) override { return std::nullopt; }
  OsStatus write_file(const std::string&, std::span<const std::uint8_t>) override {
    return absent_device_error();
  }
  OsStatus remove_file(const std::string&) override { return absent_device_error(); }
  OsStatus random_bytes(std::span<std::uint8_t>) override { return absent_device_error(); }
};

}  // namespace larkspire::desktop::platform::fake
