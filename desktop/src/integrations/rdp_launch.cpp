#include "larkspire/desktop/integrations/rdp_launch.hpp"

#include <array>
#include <memory>
#include <mutex>

#include "larkspire/core/secret.hpp"
#include "larkspire/core/unicode.hpp"

namespace larkspire::desktop::integrations {
namespace {

// When the system random generator fails, as the rest of the program words it.
constexpr std::string_view kRandomFailedText = "the system random generator failed";
// When the watcher thread cannot be started: the launch is aborted.
constexpr std::string_view kLaunchAbortedText = "the command failed unexpectedly";

std::string with_os_error(std::string_view sentence, const platform::OsError& error) {
  std::string text(sentence);
  text += platform::os_error_text(error);
  return text;
}

std::string join_path(std::string base, std::string_view name, char separator) {
  if (!base.empty() && base.back() != '\\' && base.back() != '/') base += separator;
  base += name;
  return base;
}

// What the watcher owns: the process, the loan and the connection file. Cleaned up once, by the
// watcher or at quit, whichever comes first.
class RdpSession {
 public:
  RdpSession(std::unique_ptr<platform::ChildProcess> process, SavedCredential saved,
             std::optional<std::string> file, platform::FileSystem& files)
      : process_(std::move(process)),
        saved_(std::move(saved)),
        file_(std::move(file)),
        files_(files) {}

  // True while mstsc.exe runs; false once it ended, the question failed or the session is over.
  bool still_running() {
    std::lock_guard lock(mutex_);
    if (!process_) return false;
    platform::OsResult<bool> ended = process_->has_ended();
    return ended && !*ended;
  }

  // Puts the entry back, deletes the connection file (unless told not to), closes the handles.
  void finish(bool delete_file = true) {
    std::lock_guard lock(mutex_);
    if (!process_) return;
    saved_.restore();
    if (file_ && delete_file) (void)files_.remove_file(*file_);
    process_.reset();
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<platform::ChildProcess> process_;
  SavedCredential saved_;
  std::optional<std::string> file_;
  platform::FileSystem& files_;
};

void watch_rdp(const std::shared_ptr<RdpSession>& session, platform::Clock& clock) {
  const platform::TimePoint deadline = clock.now() + kRdpWatchLimit;
  while (clock.now() < deadline && session->still_running()) clock.sleep_for(kRdpPollInterval);
}

// The connection file written to the temporary folder; its path, or the sentence.
platform::OsResult<std::string> write_connection_file(platform::FileSystem& files,
                                                      std::string_view contents_text,
                                                      bool& random_failed) {
  platform::OsResult<std::string> folder = files.temp_folder();
  if (!folder) return core::fail(folder.error());
  std::array<std::uint8_t, 16> random{};
  platform::OsStatus drawn = files.random_bytes(random);
  if (!drawn) {
    random_failed = true;
    return core::fail(drawn.error());
  }
  std::string path =
      join_path(std::move(*folder), connection_file_name(random), files.path_separator());
  const std::vector<std::uint8_t> bytes = connection_file_bytes(contents_text);
  platform::OsStatus written = files.write_file(path, bytes);
  if (!written) return core::fail(written.error());
  return path;
}

}  // namespace

std::string mstsc_path(platform::FileSystem& files) {
  const char separator = files.path_separator();
  std::string root = files.environment("SystemRoot").value_or("C:\\Windows");
  return join_path(join_path(std::move(root), "System32", separator), "mstsc.exe", separator);
}

std::optional<std::string> launch_rdp(const RdpServices& services, core::RdpData data) {
  if (auto refused = validate_rdp_host(data.host)) return refused;
  std::optional<std::string> gateway;
  if (data.gateway) {
    const std::string_view trimmed = core::trim_unicode(*data.gateway);
    if (!trimmed.empty()) gateway = std::string(trimmed);
  }
  if (gateway) {
    if (auto refused = validate_rdp_host(*gateway)) return refused;
  }
  const std::string program = mstsc_path(services.files);
  const std::string address = rdp_address(data.host, data.port);
  const std::string user_name = rdp_user_name(data);

  std::string argument;
  std::optional<std::string> file;
  if (gateway) {
    bool random_failed = false;
    const std::string text =
        connection_file_text(address, connection_file_user_name(user_name), *gateway);
    platform::OsResult<std::string> written =
        write_connection_file(services.files, text, random_failed);
    if (random_failed) return std::string(kRandomFailedText);
    if (!written) return with_os_error("Could not write the connection file: ", written.error());
    file = *written;
    argument = *written;
  } else {
    argument = "/v:" + address;
  }
  auto delete_file = [&] {
    if (file) (void)services.files.remove_file(*file);
  };

  const std::string target_name = "TERMSRV/" + data.host;
  platform::OsResult<SavedCredential> saved =
      services.loans.install(target_name, user_name, data.password);
  core::wipe_string(data.password);
  if (!saved) {
    delete_file();
    return with_os_error("Could not store the credential: ", saved.error());
  }

  platform::OsResult<std::unique_ptr<platform::ChildProcess>> process =
      services.processes.start(program, argument);
  if (!process) {
    delete_file();
    saved->restore();
    return with_os_error("Could not start Remote Desktop: ", process.error());
  }

  auto session = std::make_shared<RdpSession>(std::move(*process), std::move(*saved),
                                              std::move(file), services.files);
  ShutdownHooks& shutdown = services.shutdown;
  platform::Clock& clock = services.clock;
  const std::uint64_t step = shutdown.add([session] { session->finish(); });
  const bool started = services.threads.start([session, &shutdown, &clock, step] {
    watch_rdp(session, clock);
    shutdown.remove(step);
    session->finish();
  });
  if (started) return std::nullopt;
  shutdown.remove(step);
  // mstsc.exe may still be reading the file: only the credential and the handles go.
  session->finish(/*delete_file=*/false);
  return std::string(kLaunchAbortedText);
}

}  // namespace larkspire::desktop::integrations
