#include "larkspire/desktop/platform/win32/win32_remote_desktop.hpp"

#include <array>
#include <optional>
#include <utility>

#include "larkspire/core/random.hpp"

namespace larkspire::desktop::platform::win32 {
namespace {

std::string join_path(std::string base, std::string_view name) {
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
  base += name;
  return base;
}

// mstsc.exe with its one argument, and the connection file it reads, if any.
class MstscClient final : public RemoteDesktopClient {
 public:
  MstscClient(FileSystem& files, ProcessLauncher& processes, std::string program,
              std::string argument, std::optional<std::string> file)
      : files_(files),
        processes_(processes),
        program_(std::move(program)),
        argument_(std::move(argument)),
        file_(std::move(file)) {}

  core::Result<core::Ok, OsError> start() override {
    auto started = LARKSPIRE_TRY(processes_.start(program_, argument_));
    process_ = std::move(started);
    return core::Ok{};
  }

  core::Result<bool, OsError> has_ended() override {
    if (!process_) return true;
    return process_->has_ended();
  }

  void remove_files() override {
    if (file_) (void)files_.remove_file(*std::exchange(file_, std::nullopt));
  }

 private:
  FileSystem& files_;
  ProcessLauncher& processes_;
  const std::string program_;
  const std::string argument_;
  std::optional<std::string> file_;
  // Letting it go closes its handles.
  std::unique_ptr<ChildProcess> process_;
};

// The connection file written to the temporary folder: its path, or the sentence.
core::Result<std::string, std::string> write_connection_file(FileSystem& files,
                                                             std::string_view contents_text) {
  auto failed = [](const OsError& error) {
    return core::fail("Could not write the connection file: " + os_error_text(error));
  };
  core::Result<std::string, OsError> folder = files.temp_folder();
  if (!folder) return failed(folder.error());
  std::array<std::uint8_t, 16> random{};
  try {
    core::random_bytes(random);
  } catch (const core::RandomFailure& failure) {
    return core::fail(std::string(failure.what()));
  }
  std::string path = join_path(std::move(*folder), connection_file_name(random));
  const std::vector<std::uint8_t> bytes = connection_file_bytes(contents_text);
  core::Result<core::Ok, OsError> written = files.write_file(path, bytes);
  if (!written) return failed(written.error());
  return path;
}

}  // namespace

std::string mstsc_path(FileSystem& files) {
  std::string root = files.environment("SystemRoot").value_or("C:\\Windows");
  return join_path(join_path(std::move(root), "System32"), "mstsc.exe");
}

core::Result<std::unique_ptr<RemoteDesktopClient>, std::string> Win32RemoteDesktop::prepare(
    const RdpConnection& connection, std::string_view) {
  std::string program = mstsc_path(files_);
  if (!connection.gateway) {
    return std::unique_ptr<RemoteDesktopClient>(std::make_unique<MstscClient>(
        files_, processes_, std::move(program), "/v:" + connection.address, std::nullopt));
  }
  const std::string text = connection_file_text(
      connection.address, connection_file_user_name(connection.user_name), *connection.gateway);
  auto written = LARKSPIRE_TRY(write_connection_file(files_, text));
  return std::unique_ptr<RemoteDesktopClient>(
      std::make_unique<MstscClient>(files_, processes_, std::move(program), written, written));
}

}  // namespace larkspire::desktop::platform::win32
