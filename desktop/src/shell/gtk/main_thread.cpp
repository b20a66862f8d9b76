#include "larkspire/desktop/shell/gtk/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace larkspire::desktop::gtk {
namespace {

std::atomic<std::thread::id> main_thread_id{};

gboolean run_task(gpointer data) {
  (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
  delete static_cast<Task*>(data);
}

}  // namespace

void mark_main_thread() {
  main_thread_id.store(std::this_thread::get_id());
}

bool on_main_thread() {
  return main_thread_id.load() == std::this_thread::get_id();
}

void post_to_main(Task task) {
  // An idle source on the default context: it runs on whichever thread iterates that context,
  // which is the event-loop thread alone.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), delete_task);
}

void run_on_main(Task task) {
  if (on_main_thread()) {
    task();
    return;
  }
  post_to_main(std::move(task));
}

}  // namespace larkspire::desktop::gtk
