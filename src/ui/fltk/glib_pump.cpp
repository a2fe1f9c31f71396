// Serving GLib's main context from FLTK's event loop.
#include "ui/fltk/glib_pump.h"

#include <FL/Fl.H>
#include <poll.h>

#include <vector>

namespace ui::fltk {

using linux::atk::Library;
namespace {

// --- the main context --------------------------------------------------------------------------

struct Pump {
  const Library* library = nullptr;
  std::vector<GPollFD> polled;   // as GLib last asked for them
  std::vector<GPollFD> watched;  // as FLTK watches them
  bool serving = false;
};

Pump gPump;

void Serve();

void OnDescriptor(int /*fd*/, void* /*data*/) {
  Serve();
}

void OnTimeout(void* /*data*/) {
  Serve();
}

void OnCheck(void* /*data*/) {
  Serve();
}

int FltkEvents(gushort events) {
  int when = 0;
  if ((events & (G_IO_IN | G_IO_HUP | G_IO_ERR)) != 0) when |= FL_READ;
  if ((events & G_IO_OUT) != 0) when |= FL_WRITE;
  if ((events & G_IO_PRI) != 0) when |= FL_EXCEPT;
  return when;
}

// FLTK watches exactly the descriptors GLib waits on, for the events it waits for.
void Watch(const std::vector<GPollFD>& wanted) {
  auto same = [](const GPollFD& a, const GPollFD& b) {
    return a.fd == b.fd && FltkEvents(a.events) == FltkEvents(b.events);
  };
  for (const GPollFD& old : gPump.watched) {
    bool kept = false;
    for (const GPollFD& now : wanted) kept = kept || same(old, now);
    if (!kept) Fl::remove_fd(old.fd);
  }
  for (const GPollFD& now : wanted) {
    bool known = false;
    for (const GPollFD& old : gPump.watched) known = known || same(old, now);
    if (!known && FltkEvents(now.events) != 0) {
      Fl::add_fd(now.fd, FltkEvents(now.events), &OnDescriptor, nullptr);
    }
  }
  gPump.watched = wanted;
}

// Runs what is due, then tells FLTK what to wait for on GLib's behalf. A handler that runs a
// nested FLTK loop (a message box) comes back here from inside GLib: the inner round leaves
// GLib to the outer one.
void Serve() {
  if (gPump.serving || gPump.library == nullptr) return;
  gPump.serving = true;
  const Library& g = *gPump.library;
  GMainContext* context = g.g_main_context_default();
  constexpr int kRounds = 64;  // a burst of requests is answered in one go, but not for ever
  for (int round = 0; round < kRounds; ++round) {
    if (g.g_main_context_iteration(context, FALSE) == FALSE) break;
  }
  gint timeout = -1;
  bool ready = false;
  if (g.g_main_context_acquire(context) != FALSE) {
    gint priority = 0;
    g.g_main_context_prepare(context, &priority);
    gint count = 0;
    for (;;) {
      count = g.g_main_context_query(context, priority, &timeout, gPump.polled.data(),
                                     static_cast<gint>(gPump.polled.size()));
      if (count <= static_cast<gint>(gPump.polled.size())) break;
      gPump.polled.resize(static_cast<std::size_t>(count));
    }
    std::vector<GPollFD> wanted(gPump.polled.begin(), gPump.polled.begin() + count);
    // Nothing is read here: a source that is ready all the same (a timeout that is due) is
    // served at once by the next round.
    ready = g.g_main_context_check(context, priority, gPump.polled.data(), count) != FALSE;
    g.g_main_context_release(context);
    Watch(wanted);
  }
  Fl::remove_timeout(&OnTimeout, nullptr);
  if (ready) timeout = 0;
  if (timeout >= 0) Fl::add_timeout(timeout / 1000.0, &OnTimeout, nullptr);
  gPump.serving = false;
}

}  // namespace

void ServeMainContext(const Library& library) {
  gPump.library = &library;
  Fl::add_check(&OnCheck, nullptr);
  Serve();
}

}  // namespace ui::fltk
