#include "pagehost/page_host.hpp"

#include "larkspire/client/store.hpp"
#include "larkspire/desktop/integrations/setup_integrations.hpp"
#include "larkspire/desktop/runtime/app_state.hpp"
#include "pagehost/clipboard_rdp_controls.hpp"
#include "pagehost/credential_control.hpp"
#include "pagehost/integration_controls.hpp"
#include "pagehost/page_lines.hpp"

#ifdef _WIN32
#include "pagehost/win32/system_clipboard_control.hpp"
#endif

namespace larkspire::testing {

core::Result<std::unique_ptr<PageHost>, std::string> PageHost::open(
    const std::filesystem::path& data_dir, std::FILE* out) {
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  if (error) return core::fail("cannot create " + data_dir.string() + ": " + error.message());
  auto store = client::Store::open((data_dir / "larkspire.db").string());
  if (!store) return core::fail(client::ClientError::from_store(store.error()).message());

  std::unique_ptr<PageHost> host(new PageHost(out));
  host->services_.app = std::make_shared<desktop::AppState>(
      host->runtime_.tasks(), std::make_unique<client::Client>(std::move(*store)));
  host->dispatcher_ =
      std::make_unique<desktop::Dispatcher>(host->services_, host->runtime_.tasks());
  host->shell_.set_command_handler(
      [dispatcher = host->dispatcher_.get()](desktop::CommandCall& call) {
        return dispatcher->dispatch_command(call);
      });
  host->shell_.set_event_sink(
      [raw = host.get()](std::string_view event, const core::SecretString& payload) {
        raw->write_line(event_line(event, payload));
      });

  // Typing pauses (at most 350 ms) and the clipboard's 20 ms pauses pass at once; the Remote
  // Desktop watcher's 500 ms polls, the 30 s clearing and the idle watcher's 15 s wait for the
  // clock control.
  host->fake_.clock.set_instant_below(std::chrono::milliseconds(351));
  host->fake_.windows.add(desktop::platform::window_handle(desktop::HeadlessWindow::kHandle),
                          "Larkspire");
#ifdef _WIN32
  host->system_ = LARKSPIRE_TRY(SystemDevices::start());
  desktop::platform::fake::FakePlatform& fake = host->fake_;
  SystemDevices& real = *host->system_;
  host->platform_.emplace(desktop::platform::Platform{
      fake.clock, fake.threads, fake.windows, fake.keyboard, fake.idle, fake.tray, fake.hotkey,
      real.clipboard(), real.lending_remote_desktop});
#else
  host->platform_.emplace(host->fake_.platform());
#endif
  host->services_.desktop =
      std::make_shared<desktop::integrations::DesktopServices>(*host->platform_);
  auto integration = desktop::integrations::setup_integrations(
      host->shell_, host->runtime_, host->services_.desktop, host->services_.app);
  if (!integration) return core::fail("cannot set up the integrations: " + integration.error());
  host->services_.integration = *integration;
  add_integration_controls(*host, host->fake_, host->shell_);
#ifdef _WIN32
  add_system_clipboard_control(*host);
  add_credential_control(*host, host->system_->credentials);
#else
  add_clipboard_rdp_controls(*host, host->fake_);
  add_credential_control(*host, host->fake_.credentials);
#endif
  return host;
}

PageHost::PageHost(std::FILE* out) : out_(out) {}

void PageHost::add_control(std::string name, Control control) {
  controls_.insert_or_assign(std::move(name), std::move(control));
}

void PageHost::handle_line(std::string_view line) {
  auto request = parse_request_line(line);
  if (!request) {
    write_line(reply_line(request.error().id, desktop::error_reply(request.error().error)));
    return;
  }
  if (request->control) {
    auto control = controls_.find(request->name);
    desktop::CommandReply reply =
        control == controls_.end() ? desktop::error_reply("Control " + request->name + " not found")
                                   : control->second(request->args.value());
    write_line(reply_line(request->id, reply));
    return;
  }
  {
    std::lock_guard lock(flight_mutex_);
    ++in_flight_;
  }
  shell_.invoke(std::move(request->name), std::move(request->args.value()),
                [this, id = request->id](desktop::CommandReply reply) {
                  write_line(reply_line(id, reply));
                  answered();
                });
}

void PageHost::wait_for_answers() {
  std::unique_lock lock(flight_mutex_);
  flight_signal_.wait(lock, [this] { return in_flight_ == 0; });
}

void PageHost::answered() {
  {
    std::lock_guard lock(flight_mutex_);
    --in_flight_;
  }
  flight_signal_.notify_all();
}

void PageHost::write_line(const core::SecretString& line) {
  std::lock_guard lock(out_mutex_);
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

}  // namespace larkspire::testing
