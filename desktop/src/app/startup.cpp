#include "larkspire/desktop/app/startup.hpp"

#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "../shell/gtk/errno_text.hpp"
#include "desktop_integrations.hpp"
#include "icon_file.hpp"
#include "larkspire/desktop/app/private_folder.hpp"
#include "larkspire/desktop/app/window_hooks.hpp"
#include "larkspire/desktop/commands/dispatcher.hpp"
#include "larkspire/desktop/platform/linux/x11_display.hpp"
#include "larkspire/desktop/runtime/runtime.hpp"
#include "larkspire/desktop/shell/gtk/gtk_shell.hpp"
#include "larkspire/desktop/shell/gtk/main_thread.hpp"
#include "larkspire/desktop/shell/gtk/single_instance.hpp"
#include "larkspire/desktop/shell/gtk/user_folders.hpp"

namespace larkspire::desktop::app {
namespace {

struct ContextJob {
  const AssetTable* assets;
  std::optional<AppContext> context;
  std::string failure;
};

void* context_thread_main(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "shell-context");
  try {
    job->context = context_thread_body(*job->assets);
  } catch (const std::exception& failure) {
    job->failure = failure.what();
  } catch (...) {
    job->failure = "unknown failure";
  }
  return nullptr;
}

void print_failure(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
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
std::optional<std::filesystem::path> webview_folder(const gtk::FolderResult& own) {
  if (!own) return std::nullopt;
  std::filesystem::path folder = *own / "webview";
  const std::error_code error = make_private_folder(*own);
  if (!error) (void)make_private_folder(folder);
  return folder;
}

}  // namespace

AppContext context_thread_body(const AssetTable& assets) {
  return generate_context(assets);
}

core::Result<AppContext, std::string> build_context(const AssetTable& assets) {
  ContextJob job{&assets, std::nullopt, {}};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kContextThreadStack);
  pthread_t thread;
  int started = pthread_create(&thread, &attributes, context_thread_main, &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) {
    return core::fail("unable to create thread with 8MiB stack: " + gtk::errno_text(started));
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    return core::fail(job.failure + "\nthe generated shell context failed during its creation");
  }
  return std::move(*job.context);
}

int run(const std::vector<std::string>& launch_arguments, StartOptions options) {
  // Several threads use X (the hotkey, key typing, idle time): Xlib must know before GTK opens
  // its connection.
  platform::linux::init_x11_threads();

  const AssetTable& assets = options.assets != nullptr ? *options.assets : page_assets();
  auto context = build_context(assets);
  if (!context) {
    print_failure(context.error());
    return kStartFailureStatus;
  }

  // The single-instance guard acts before anything else, before any window exists.
  auto runtime_folder = gtk::private_runtime_folder();
  static gtk::SingleInstance guard;
  gtk::GuardRole role = gtk::GuardRole::kUnguarded;
  if (runtime_folder) role = guard.take(*runtime_folder, this_launch(launch_arguments));
  if (role == gtk::GuardRole::kHandedOver) return 0;

  // GTK never sees the program's arguments.
  if (!gtk_init_check(nullptr, nullptr)) {
    print_failure("error while running Larkspire: " + display_failure());
    return kStartFailureStatus;
  }
  gtk::mark_main_thread();

  // Everything below lives until the process ends.
  static Runtime runtime;
  static gtk::GtkShell shell(*context);
  static Dispatcher dispatcher(shell.states(), runtime.tasks());
  shell.set_command_handler(dispatcher.handler());
  shell.set_window_event_hook(hide_on_close);
  guard.watch([](gtk::Launch) { on_second_instance(shell); });

  std::optional<std::filesystem::path> icon_file;
  if (runtime_folder) icon_file = write_icon_file(*runtime_folder, context->icon_png);
  IntegrationSetup integrations = options.setup_integrations;
  if (!integrations) {
    integrations = [icon_file](Shell&) {
      return setup_desktop_integrations(shell, runtime, icon_file);
    };
  }

  // When the loop is ready: window `main`, then the set-up hook, before any other event.
  gtk::post_to_main([&options, integrations] {
    gtk::WebViewFolders folders;
    folders.data = webview_folder(gtk::user_data_folder());
    folders.cache = webview_folder(gtk::user_cache_folder());
    auto created = shell.create_main_window(folders);
    if (!created) {
      print_failure("Failed to setup app: " + created.error());
      shell.quit(kStartFailureStatus);
      return;
    }
    auto set_up = setup_app(shell, runtime.tasks(), gtk::user_data_folder, integrations);
    if (!set_up) {
      print_failure(setup_failure_text(set_up.error()));
      shell.quit(kStartFailureStatus);
      return;
    }
    if (options.on_ready) options.on_ready(shell);
  });
  return shell.run_event_loop();
}

}  // namespace larkspire::desktop::app
