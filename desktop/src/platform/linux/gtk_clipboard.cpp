#include "larkspire/desktop/platform/linux/gtk_clipboard.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>

#include "larkspire/core/secret.hpp"

namespace larkspire::desktop::platform::linux_os {
namespace {

// Waiting longer than this for the main loop gives up waiting for the copy.
constexpr std::chrono::seconds kMainLoopWait{10};

}  // namespace

// What one copy offers; owned by GTK from the set-up call until its clear callback.
struct GtkClipboardStore::Offer {
  GtkClipboardStore* owner = nullptr;  // none once the store has gone
  core::SecretString text;
  bool secret = false;
};

namespace {

enum TargetInfo : guint { kText = 0, kHint = 1 };

void offer_get(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  auto* offer = static_cast<GtkClipboardStore::Offer*>(data);
  if (info == kText) {
    gtk_selection_data_set_text(selection, offer->text.data(),
                                static_cast<gint>(offer->text.size()));
  } else if (info == kHint) {
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(kSecretHintValue),
                           static_cast<gint>(std::strlen(kSecretHintValue)));
  }
}

// Whether the X server still names one of our windows as the clipboard's owner (always true
// off X11, where GTK knows the owner at once).
bool still_ours_on_server() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return true;
  Window owner = XGetSelectionOwner(GDK_DISPLAY_XDISPLAY(display),
                                    gdk_x11_get_xatom_by_name_for_display(display, "CLIPBOARD"));
  if (owner == None) return false;
  // GDK also knows other programs' windows that asked for our data, as foreign ones.
  GdkWindow* known = gdk_x11_window_lookup_for_display(display, owner);
  return known != nullptr && gdk_window_get_window_type(known) != GDK_WINDOW_FOREIGN;
}

// Runs the function on the GTK main thread and waits for it; false when the main loop did not
// take it in time.
bool run_on_main_and_wait(std::function<void()> work) {
  struct Job {
    std::function<void()> work;
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
  };
  auto job = std::make_shared<Job>();
  job->work = std::move(work);
  auto* held = new std::shared_ptr<Job>(job);
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        std::shared_ptr<Job>& job = *static_cast<std::shared_ptr<Job>*>(data);
        job->work();
        {
          std::lock_guard lock(job->mutex);
          job->done = true;
        }
        job->done_signal.notify_all();
        return G_SOURCE_REMOVE;
      },
      held, [](gpointer data) { delete static_cast<std::shared_ptr<Job>*>(data); });
  std::unique_lock lock(job->mutex);
  return job->done_signal.wait_for(lock, kMainLoopWait, [&] { return job->done; });
}

// GTK lets the offer go: replaced by our next copy, cleared, or taken by another program.
void offer_cleared(GtkClipboard*, gpointer data) {
  auto* offer = static_cast<GtkClipboardStore::Offer*>(data);
  if (offer->owner != nullptr) offer->owner->offer_gone(offer);
  delete offer;
}

}  // namespace

GtkClipboardStore::GtkClipboardStore(ClipboardSetWithData set_with_data)
    : set_with_data_(set_with_data), main_thread_(std::this_thread::get_id()) {}

GtkClipboardStore::~GtkClipboardStore() {
  if (std::this_thread::get_id() == main_thread_) {
    let_go_on_main();
  } else {
    run_on_main_and_wait([this] { let_go_on_main(); });
  }
}

void GtkClipboardStore::offer_gone(Offer* offer) {
  if (current_ == offer) current_ = nullptr;
  sequence_.fetch_add(1);
}

// On the main thread, as the store goes: a secret still offered is cleared; a plain copy stays
// with GTK, which answers for it until the program ends, and goes to a clipboard manager.
void GtkClipboardStore::let_go_on_main() {
  if (current_ == nullptr) return;
  if (current_->secret) {
    commit_on_main(nullptr);
    if (current_ != nullptr) current_->owner = nullptr;  // taken by another program meanwhile
    return;
  }
  current_->owner = nullptr;
  current_ = nullptr;
  gtk_clipboard_store(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
}

CopyOutcome GtkClipboardStore::copy(std::string_view text, bool secret) {
  auto offer = std::make_unique<Offer>();
  offer->text = core::SecretString(text);
  offer->secret = secret;
  {
    std::lock_guard lock(mutex_);
    if (committing_) return CopyOutcome::kBusy;
    committing_ = true;
  }
  const CopyOutcome outcome = commit(std::move(offer));
  std::lock_guard lock(mutex_);
  committing_ = false;
  return outcome;
}

ClearOutcome GtkClipboardStore::clear_if_unchanged(ChangeToken since) {
  {
    std::lock_guard lock(mutex_);
    if (committing_) return ClearOutcome::kBusy;
    if (sequence_.load() != since) return ClearOutcome::kChanged;
    committing_ = true;
  }
  commit(nullptr);
  std::lock_guard lock(mutex_);
  committing_ = false;
  return ClearOutcome::kCleared;
}

CopyOutcome GtkClipboardStore::commit(std::unique_ptr<Offer> offer) {
  if (std::this_thread::get_id() == main_thread_) return commit_on_main(std::move(offer));
  // Held by the posted work itself: it may run after the wait has given up. A main loop that
  // did not take the copy in time takes it later: it counts as made, so that a secret's clearing
  // is still scheduled.
  struct Posted {
    std::unique_ptr<Offer> offer;
    CopyOutcome outcome = CopyOutcome::kCopied;
  };
  auto posted = std::make_shared<Posted>();
  posted->offer = std::move(offer);
  if (!run_on_main_and_wait(
          [this, posted] { posted->outcome = commit_on_main(std::move(posted->offer)); })) {
    return CopyOutcome::kCopied;
  }
  return posted->outcome;
}

// On the main thread: hands the offer to GTK, or clears what we offer when there is none.
CopyOutcome GtkClipboardStore::commit_on_main(std::unique_ptr<Offer> offer) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!offer) {
    // Asked of the server: GTK learns only later that another program took the clipboard, and
    // its clear would then take their copy away.
    if (still_ours_on_server()) gtk_clipboard_clear(clipboard);
    return CopyOutcome::kCopied;
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  gtk_target_list_add_text_targets(list, kText);
  if (offer->secret)
    gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordManagerHint), 0, kHint);
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  offer->owner = this;
  const bool secret = offer->secret;
  Offer* owned = offer.release();
  // GTK lets the previous offer go first, so that current_ then names this one.
  const bool taken = set_with_data_(clipboard, targets, static_cast<guint>(count), offer_get,
                                    offer_cleared, owned) == TRUE;
  gtk_target_table_free(targets, count);
  if (!taken) {
    // GTK did not take the offer: what the clipboard held before stays.
    delete owned;
    return CopyOutcome::kRefused;
  }
  current_ = owned;
  sequence_.fetch_add(1);
  // Only a plain copy may be kept by a clipboard manager once we are gone.
  if (!secret) gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  return CopyOutcome::kCopied;
}

}  // namespace larkspire::desktop::platform::linux_os
