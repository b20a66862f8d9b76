#include "larkspire/desktop/platform/linux/gtk_clipboard.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>

#include "larkspire/core/secret.hpp"
#include "larkspire/desktop/platform/linux/utf16_text.hpp"
#include "larkspire/desktop/platform/utf16.hpp"

namespace larkspire::desktop::platform::linux {
namespace {

// Registered format numbers start where Windows starts them.
constexpr std::uint32_t kFirstRegisteredFormat = 0xC000;
// Waiting longer than this for the main loop gives up the copy.
constexpr std::chrono::seconds kMainLoopWait{10};

// The Windows names of the formats that keep a copy out of history and cloud clipboards; any
// of them makes the copy a secret here.
bool is_secret_marker(std::u16string_view name) {
  return name == u"ExcludeClipboardContentFromMonitorProcessing" ||
         name == u"CanIncludeInClipboardHistory" || name == u"CanUploadToCloudClipboard";
}

}  // namespace

// What one copy offers; owned by GTK from the set-up call until its clear callback.
struct GtkClipboardStore::Offer {
  std::atomic<std::uint32_t>* sequence = nullptr;
  bool has_text = false;
  std::string text;
  bool secret = false;
  std::vector<std::pair<std::string, core::SecretBytes>> raw;  // other registered formats by name

  ~Offer() { core::wipe_bytes(text.data(), text.capacity()); }
};

namespace {

enum TargetInfo : guint { kText = 0, kHint = 1, kFirstRaw = 2 };

void offer_get(GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  auto* offer = static_cast<GtkClipboardStore::Offer*>(data);
  if (info == kText) {
    gtk_selection_data_set_text(selection, offer->text.data(),
                                static_cast<gint>(offer->text.size()));
  } else if (info == kHint) {
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8,
                           reinterpret_cast<const guchar*>(kSecretHintValue),
                           static_cast<gint>(std::strlen(kSecretHintValue)));
  } else if (info - kFirstRaw < offer->raw.size()) {
    const core::SecretBytes& bytes = offer->raw[info - kFirstRaw].second;
    gtk_selection_data_set(selection, gtk_selection_data_get_target(selection), 8, bytes.data(),
                           static_cast<gint>(bytes.size()));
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
bool run_on_main(std::function<void()> work) {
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
  offer->sequence->fetch_add(1);
  delete offer;
}

}  // namespace

GtkClipboardStore::GtkClipboardStore() : main_thread_(std::this_thread::get_id()) {}

GtkClipboardStore::~GtkClipboardStore() {
  // Nothing of ours stays offered once the store is gone.
  auto clear = [] { gtk_clipboard_clear(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD)); };
  if (std::this_thread::get_id() == main_thread_) {
    clear();
  } else {
    run_on_main(clear);
  }
}

bool GtkClipboardStore::open(ClipboardOwner) {
  std::lock_guard lock(mutex_);
  if (opened_) return false;
  opened_ = true;
  opened_by_ = std::this_thread::get_id();
  emptied_ = false;
  staged_.clear();
  return true;
}

bool GtkClipboardStore::empty() {
  std::lock_guard lock(mutex_);
  if (!opened_ || opened_by_ != std::this_thread::get_id()) return false;
  emptied_ = true;
  staged_.clear();
  return true;
}

std::uint32_t GtkClipboardStore::register_format(std::u16string_view name) {
  if (name.empty()) return 0;
  std::lock_guard lock(mutex_);
  auto [found, added] = formats_.try_emplace(
      std::u16string(name), kFirstRegisteredFormat + static_cast<std::uint32_t>(formats_.size()));
  return found->second;
}

GlobalBlock GtkClipboardStore::allocate(std::size_t size) {
  auto* block = new (std::nothrow) core::SecretBytes(std::vector<std::uint8_t>(size));
  return block;
}

bool GtkClipboardStore::fill(GlobalBlock block, const std::uint8_t* data, std::size_t size) {
  auto* bytes = static_cast<core::SecretBytes*>(block);
  if (bytes == nullptr || size > bytes->size()) return false;
  std::memcpy(bytes->data(), data, size);
  return true;
}

bool GtkClipboardStore::set_data(std::uint32_t format, GlobalBlock block) {
  auto* bytes = static_cast<core::SecretBytes*>(block);
  std::lock_guard lock(mutex_);
  if (bytes == nullptr || !opened_ || opened_by_ != std::this_thread::get_id()) return false;
  staged_.emplace_back(format, std::move(*bytes));
  delete bytes;
  return true;
}

void GtkClipboardStore::free(GlobalBlock block) {
  delete static_cast<core::SecretBytes*>(block);
}

bool GtkClipboardStore::close() {
  std::unique_ptr<Offer> offer;
  bool clear = false;
  {
    std::lock_guard lock(mutex_);
    if (!opened_ || opened_by_ != std::this_thread::get_id()) return false;
    if (!staged_.empty()) {
      offer = std::make_unique<Offer>();
      offer->sequence = &sequence_;
      for (auto& [format, bytes] : staged_) {
        if (format == kUnicodeTextFormat) {
          offer->has_text = true;
          offer->text = utf16le_to_utf8(bytes);
          continue;
        }
        for (const auto& [name, number] : formats_) {
          if (number != format) continue;
          if (is_secret_marker(name)) {
            offer->secret = true;
          } else {
            offer->raw.emplace_back(to_utf8(name), std::move(bytes));
          }
        }
      }
      staged_.clear();
    } else {
      clear = emptied_;
    }
  }
  bool committed = true;
  if (offer || clear) {
    auto work = [this, &offer] { commit_on_main(std::move(offer)); };
    if (std::this_thread::get_id() == main_thread_) {
      work();
    } else {
      committed = run_on_main(work);
    }
  }
  std::lock_guard lock(mutex_);
  opened_ = false;
  emptied_ = false;
  return committed;
}

// On the main thread: hands the offer to GTK, or clears what we offer when there is none.
void GtkClipboardStore::commit_on_main(std::unique_ptr<Offer> offer) {
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  if (!offer) {
    // Asked of the server: GTK learns only later that another program took the clipboard, and
    // its clear would then take their copy away.
    if (still_ours_on_server()) gtk_clipboard_clear(clipboard);
    return;
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  if (offer->has_text) gtk_target_list_add_text_targets(list, kText);
  if (offer->secret)
    gtk_target_list_add(list, gdk_atom_intern_static_string(kPasswordManagerHint), 0, kHint);
  for (std::size_t i = 0; i < offer->raw.size(); ++i) {
    gtk_target_list_add(list, gdk_atom_intern(offer->raw[i].first.c_str(), FALSE), 0,
                        static_cast<guint>(kFirstRaw + i));
  }
  gint count = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
  gtk_target_list_unref(list);
  Offer* owned = offer.release();
  if (gtk_clipboard_set_with_data(clipboard, targets, static_cast<guint>(count), offer_get,
                                  offer_cleared, owned)) {
    sequence_.fetch_add(1);
  } else {
    delete owned;
  }
  gtk_target_table_free(targets, count);
}

}  // namespace larkspire::desktop::platform::linux
