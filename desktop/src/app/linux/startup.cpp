#include "larkspire/desktop/app/startup.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <optional>

#include "../../shell/gtk/errno_text.hpp"
#include "desktop_integrations.hpp"
#include "icon_file.hpp"
#include "larkspire/desktop/app/identity.hpp"
#include "larkspire/desktop/app/private_folder.hpp"
#include "larkspire/desktop/platform/linux/x11_display.hpp"
#include "larkspire/desktop/shell/gtk/gtk_shell.hpp"
#include "larkspire/desktop/shell/gtk/main_thread.hpp"
#include "larkspire/desktop/shell/gtk/single_instance.hpp"
#include "larkspire/desktop/shell/gtk/user_folders.hpp"

namespace larkspire::desktop::app {
namespace {

void* context_thread_main(void* body) {
  pthread_setname_np(pthread_self(), std::string(kContextThreadName).c_str());
  (*static_cast<const std::function<void()>*>(body))();
  return nullptr;
}

gtk::Launch this_launch(const std::vector<std::string>& arguments) {
  gtk::Launch launch;
  launch.arguments = arguments;
  if (char* cwd = getcwd(nullptr, 0)) {
    launch.working_directory = cwd;
    std::free(cwd);
  }
  return launch;
}

std::string display_failure() {
  std::string text = "cannot open display";
  if (const char* name = gdk_get_display_arg_name()) {
    text += ": ";
    text += name;
  } else if (const char* display = std::getenv("DISPLAY")) {
    text += ": ";
    text += display;
  }
  return text;
}

// The web view's folder inside our own folder, both ours alone (WebKit makes its folders readable
// by all). A folder that cannot be made is left to WebKit, as before.
std::optional<std::filesystem::path> webview_folder(
    const core::TextResult<std::filesystem::path>& own) {
  if (!own) return std::nullopt;
  std::filesystem::path folder = *own / "webview";
  const std::error_code error = make_private_folder(*own);
  if (!error) (void)make_private_folder(folder);
  return folder;
}

// The start's steps on GTK and X11.
class GtkStart final : public StartPlatform {
 public:
  explicit GtkStart(std::vector<std::string> arguments) : arguments_(std::move(arguments)) {}

  core::Result<core::Ok, std::string> run_on_context_thread(
      const std::function<void()>& body) override {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextThreadStack);
    pthread_t thread;
    int started = pthread_create(&thread, &attributes, context_thread_main,
                                 const_cast<std::function<void()>*>(&body));
    pthread_attr_destroy(&attributes);
    if (started != 0) return core::fail(gtk::errno_text(started));
    pthread_join(thread, nullptr);
    return core::Ok{};
  }

  LaunchRole take_single_instance() override {
    runtime_folder_ = gtk::private_runtime_folder(kIdentifier);
    gtk::GuardRole role = gtk::GuardRole::kUnguarded;
    if (runtime_folder_) role = guard_.take(*runtime_folder_, this_launch(arguments_));
    return role == gtk::GuardRole::kHandedOver ? LaunchRole::kHandedOver : LaunchRole::kRunning;
  }

  core::Result<Shell*, std::string> start_shell(const AppContext& context) override {
    // GTK never sees the program's arguments.
    if (!gtk_init_check(nullptr, nullptr)) return core::fail(display_failure());
    gtk::mark_main_thread();
    shell_.emplace(context);
    if (runtime_folder_) icon_file_ = write_icon_file(*runtime_folder_, context.icon_png);
    return static_cast<Shell*>(&*shell_);
  }

  void set_window_event_hook(WindowEventHook hook) override {
    shell_->set_window_event_hook(std::move(hook));
  }

  void watch_later_launches(std::function<void()> on_launch) override {
    guard_.watch([on_launch = std::move(on_launch)](gtk::Launch) { on_launch(); });
  }

  void post_to_event_loop(std::function<void()> work) override {
    gtk::post_to_main(std::move(work));
  }

  void create_main_window(std::function<void(bool)> created) override {
    gtk::WebViewFolders folders;
    folders.data = webview_folder(gtk::user_data_folder(kIdentifier));
    folders.cache = webview_folder(gtk::user_cache_folder(kIdentifier));
    auto made = shell_->create_main_window(folders);
    if (!made) report_window_failure(made.error());
    created(made.has_value());
  }

  core::Result<std::filesystem::path, std::string> data_folder() override {
    return gtk::user_data_folder(kIdentifier);
  }

  core::TextResult<core::Ok> make_data_folder(const std::filesystem::path& folder) override {
    return make_private_data_folder(folder);
  }

  core::TextResult<core::Ok> setup_integrations(Shell&, Runtime& runtime,
                                                CommandServices& services) override {
    return setup_desktop_integrations(*shell_, runtime, services, icon_file_);
  }

  int run_event_loop() override { return shell_->run_event_loop(); }

  gtk::GtkShell& shell() { return *shell_; }

 private:
  std::vector<std::string> arguments_;
  core::TextResult<std::filesystem::path> runtime_folder_ =
      core::fail(std::string("not looked up"));
  gtk::SingleInstance guard_;
  std::optional<gtk::GtkShell> shell_;
  std::optional<std::filesystem::path> icon_file_;
};

}  // namespace

int run(const std::vector<std::string>& launch_arguments, StartOptions options) {
  // Several threads use X (the hotkey, key typing, idle time): Xlib must know before GTK opens
  // its connection.
  platform::linux_os::init_x11_threads();

  // Everything here lives until the process ends.
  static GtkStart start(launch_arguments);
  static Runtime runtime;
  static const StartHooks hooks = start_hooks<gtk::GtkShell>(
      std::move(options), []() -> gtk::GtkShell& { return start.shell(); });
  return run_start(start, runtime, hooks);
}

}  // namespace larkspire::desktop::app
