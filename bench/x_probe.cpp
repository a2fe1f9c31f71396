// The bench's X probe. `start` runs a program and times it from the spawn to the X server's
// MapNotify that makes its first top-level window visible; `watch` counts a window's paints
// (Damage) and its client's X requests (RECORD) over a span of time.
//
//   x_probe start REPORT-FILE TIMEOUT-SECONDS [--text X,Y,W,H,INK,GROUND] PROGRAM [ARGUMENT...]
//     Once the window shows, writes "map_seconds=S top=0xID client=0xID pid=P WxH" to
//     REPORT-FILE (atomically), then waits for the program and exits with its status; 124 when
//     nothing showed in time (the program is then killed), 125 when it ended first. With --text
//     it first waits, at most kTextWait after the map, for the window's text to be drawn
//     and adds "drawn_seconds=S" (or "drawn_seconds=none"): the rectangle X,Y,W,H of the client
//     window holds at least kMinInk pixels near the colour INK but no more than a third of it,
//     and half of it near GROUND (colours as RRGGBB): the screen's stipple or an empty window is
//     no text. The window is looked at at each damage to it, and every 5 ms besides.
//   x_probe watch PID WINDOW SECONDS
//     Prints "paints=N requests=M resources=A,B" and then "request NAME COUNT" lines, most
//     frequent first. A paint is a burst of damage to WINDOW: events closer than 100 ms belong to
//     one. Requests are those of every X connection of process PID (X-Resource names the
//     connections of a process; Wine opens several); resources are what those connections hold
//     at the start (A) and at the end (B).
//
// Visible means: an override-redirect child of the root is mapped, or a client window and the
// window manager's frame around it (found from ReparentNotify on the root and on each frame) are
// both mapped, whichever order the two maps come in.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XRes.h>
#include <X11/extensions/Xdamage.h>
#include <X11/extensions/record.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// How long a shown window may take to draw its text before the probe reports it undrawn.
constexpr auto kTextWait = std::chrono::seconds(10);

// A window may go away between an event and a query about it; that is no error here.
int IgnoreErrors(Display*, XErrorEvent*) {
  return 0;
}

bool Verbose() {
  return std::getenv("X_PROBE_VERBOSE") != nullptr;
}

struct Attributes {
  bool ok = false;
  bool viewable = false;
  bool mapped = false;
  bool inputOutput = false;
  bool overrideRedirect = false;
  int width = 0;
  int height = 0;
};

Attributes AttributesOf(Display* display, Window window) {
  XWindowAttributes a;
  Attributes result;
  if (XGetWindowAttributes(display, window, &a) == 0) return result;
  result.ok = true;
  result.viewable = a.map_state == IsViewable;
  result.mapped = a.map_state != IsUnmapped;
  result.inputOutput = a.c_class == InputOutput;
  result.overrideRedirect = a.override_redirect != 0;
  result.width = a.width;
  result.height = a.height;
  return result;
}

// The child of the root that holds `window` (the window itself when it is one).
Window TopLevelOf(Display* display, Window root, Window window) {
  for (;;) {
    Window rootReturn = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &rootReturn, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

bool HasClass(Display* display, Window window) {
  XClassHint hint{};
  if (XGetClassHint(display, window, &hint) == 0) return false;
  if (hint.res_name != nullptr) XFree(hint.res_name);
  if (hint.res_class != nullptr) XFree(hint.res_class);
  return true;
}

// Tracks the maps on the root and inside the window manager's frames until a top-level window of
// useful size is visible.
class MapWatch {
 public:
  MapWatch(Display* display, Window root) : display_(display), root_(root) {}

  // The visible window (top-level, client) once there is one.
  std::pair<Window, Window> Found() const { return found_; }

  void Handle(const XEvent& event) {
    switch (event.type) {
      case ReparentNotify:
        Reparented(event.xreparent.window, event.xreparent.parent);
        break;
      case MapNotify:
        if (Verbose()) {
          std::fprintf(stderr, "x_probe: map 0x%lx in 0x%lx%s\n", event.xmap.window,
                       event.xmap.event, event.xmap.override_redirect ? " (override)" : "");
        }
        if (event.xmap.event == root_) {
          RootChildMapped(event.xmap.window, event.xmap.override_redirect != 0);
        } else {
          ClientMapped(event.xmap.window);
        }
        break;
      default:
        break;
    }
  }

 private:
  static constexpr int kMinSide = 2;  // 1x1 helper windows are no top-level a person sees

  bool Useful(const Attributes& a) const {
    return a.ok && a.inputOutput && a.width >= kMinSide && a.height >= kMinSide;
  }

  void Reparented(Window client, Window parent) {
    if (parent == root_) return;
    // The client's map inside its frame reaches us through the frame's substructure.
    XSelectInput(display_, parent, SubstructureNotifyMask);
    Window frame = TopLevelOf(display_, root_, parent);
    if (frame == 0) return;
    frameOf_[client] = frame;
    // Either map may have happened before the selection took effect.
    XSync(display_, False);
    if (AttributesOf(display_, client).mapped) ClientMapped(client);
  }

  void RootChildMapped(Window window, bool overrideRedirect) {
    mappedFrames_.insert(window);
    for (const auto& [client, frame] : frameOf_) {
      if (frame == window && mappedClients_.count(client) != 0) Accept(frame, client);
    }
    if (found_.first != 0) return;
    // An override-redirect window, or a client that no window manager framed.
    Attributes a = AttributesOf(display_, window);
    if (!Useful(a)) return;
    if (overrideRedirect || HasClass(display_, window)) Accept(window, window);
  }

  void ClientMapped(Window client) {
    mappedClients_.insert(client);
    auto it = frameOf_.find(client);
    if (it == frameOf_.end()) return;
    if (mappedFrames_.count(it->second) != 0 || AttributesOf(display_, it->second).viewable) {
      Accept(it->second, client);
    }
  }

  void Accept(Window top, Window client) {
    if (found_.first != 0 || !Useful(AttributesOf(display_, client))) return;
    found_ = {top, client};
  }

  Display* display_;
  Window root_;
  std::map<Window, Window> frameOf_;
  std::set<Window> mappedFrames_;
  std::set<Window> mappedClients_;
  std::pair<Window, Window> found_{0, 0};
};

bool WriteReport(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".tmp";
  FILE* file = std::fopen(temporary.c_str(), "w");
  if (file == nullptr) return false;
  const bool written = std::fputs(text.c_str(), file) >= 0;
  if (std::fclose(file) != 0 || !written) return false;
  return std::rename(temporary.c_str(), path.c_str()) == 0;
}

// Where a window's text stands and in which colours: its drawing is watched for.
struct TextSpec {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  unsigned long ink = 0;
  unsigned long ground = 0;
};

bool ParseTextSpec(const char* text, TextSpec& spec) {
  char ink[7] = "";
  char ground[7] = "";
  if (std::sscanf(text, "%d,%d,%d,%d,%6[0-9a-fA-F],%6[0-9a-fA-F]", &spec.x, &spec.y, &spec.width,
                  &spec.height, ink, ground) != 6) {
    return false;
  }
  spec.ink = std::strtoul(ink, nullptr, 16);
  spec.ground = std::strtoul(ground, nullptr, 16);
  return spec.width > 0 && spec.height > 0;
}

// A pixel of an image as RRGGBB, from the image's own channel masks.
unsigned long RgbOf(const XImage& image, unsigned long pixel) {
  unsigned long rgb = 0;
  for (const unsigned long mask : {image.red_mask, image.green_mask, image.blue_mask}) {
    unsigned long value = pixel & mask;
    unsigned long top = mask;
    while (top != 0 && (top & 1) == 0) {
      top >>= 1;
      value >>= 1;
    }
    rgb = (rgb << 8) | (top == 0 ? 0 : value * 255 / top);
  }
  return rgb;
}

// Each channel within kNear of the colour's: smoothed text has few pixels of its pure colour.
bool Near(unsigned long a, unsigned long b) {
  constexpr long kNear = 0x40;
  for (int shift = 0; shift < 24; shift += 8) {
    const long d = static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
    if (d > kNear || d < -kNear) return false;
  }
  return true;
}

// True when the window shows its text: some ink, on mostly ground, in the text's rectangle.
bool TextDrawn(Display* display, Window window, const TextSpec& spec) {
  constexpr int kMinInk = 20;
  XImage* image = XGetImage(display, window, spec.x, spec.y, static_cast<unsigned>(spec.width),
                            static_cast<unsigned>(spec.height), AllPlanes, ZPixmap);
  if (image == nullptr) return false;
  int ink = 0;
  int ground = 0;
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      const unsigned long rgb = RgbOf(*image, XGetPixel(image, x, y));
      if (Near(rgb, spec.ink)) {
        ++ink;
      } else if (Near(rgb, spec.ground)) {
        ++ground;
      }
    }
  }
  XDestroyImage(image);
  const int area = spec.width * spec.height;
  return ink >= kMinInk && ink * 3 <= area && ground * 2 >= area;
}

// Waits until the text is drawn or the deadline passes; the seconds from `spawned`, or a
// negative number when it was not drawn in time.
double WaitForText(Display* display, Window top, Window client, const TextSpec& spec,
                   Clock::time_point spawned, Clock::time_point deadline) {
  int damageEvent = 0;
  int damageError = 0;
  if (!XDamageQueryExtension(display, &damageEvent, &damageError)) return -1;
  // The frame's damage covers the client's; a window without a frame is its own top.
  const Damage damage = XDamageCreate(display, top, XDamageReportNonEmpty);
  XSync(display, False);
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  double seconds = -1;
  for (;;) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == damageEvent + XDamageNotify) XDamageSubtract(display, damage, None, None);
    }
    if (TextDrawn(display, client, spec)) {
      seconds = std::chrono::duration<double>(Clock::now() - spawned).count();
      break;
    }
    if (Clock::now() >= deadline) break;
    poll(&connection, 1, 5);
  }
  XDamageDestroy(display, damage);
  return seconds;
}

int ExitStatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

int Start(const std::string& reportPath, double timeoutSeconds, const TextSpec* text,
          char** command) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "x_probe: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  const Window root = DefaultRootWindow(display);
  XSelectInput(display, root, SubstructureNotifyMask);
  XSync(display, False);

  const Clock::time_point spawned = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, command[0], nullptr, nullptr, command, environ) != 0) {
    std::fprintf(stderr, "x_probe: cannot start %s\n", command[0]);
    return 2;
  }
  const Clock::time_point deadline = spawned + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(timeoutSeconds));

  MapWatch watch(display, root);
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  while (watch.Found().first == 0) {
    while (XPending(display) > 0) {
      XEvent event;
      XNextEvent(display, &event);
      watch.Handle(event);
      if (watch.Found().first != 0) break;
    }
    if (watch.Found().first != 0) break;
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      std::fprintf(stderr, "x_probe: %s ended before it showed a window\n", command[0]);
      return 125;
    }
    if (Clock::now() >= deadline) {
      std::fprintf(stderr, "x_probe: %s showed no window in %.0f s\n", command[0], timeoutSeconds);
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return 124;
    }
    poll(&connection, 1, 20);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - spawned).count();

  const auto [top, client] = watch.Found();
  const Attributes size = AttributesOf(display, client);
  std::string drawn;
  if (text != nullptr) {
    const Clock::time_point textDeadline = std::min(deadline, Clock::now() + kTextWait);
    const double drawnSeconds = WaitForText(display, top, client, *text, spawned, textDeadline);
    char field[64];
    if (drawnSeconds >= 0) {
      std::snprintf(field, sizeof field, " drawn_seconds=%.6f", drawnSeconds);
    } else {
      std::snprintf(field, sizeof field, " drawn_seconds=none");
    }
    drawn = field;
  }
  char report[256];
  std::snprintf(report, sizeof report, "map_seconds=%.6f top=0x%lx client=0x%lx pid=%d %dx%d%s\n",
                seconds, top, client, static_cast<int>(pid), size.width, size.height,
                drawn.c_str());
  XCloseDisplay(display);
  if (!WriteReport(reportPath, report)) {
    std::fprintf(stderr, "x_probe: cannot write %s\n", reportPath.c_str());
    kill(pid, SIGKILL);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return ExitStatusOf(status);
}

// --- watch ----------------------------------------------------------------------------------

struct RequestCounts {
  std::map<std::pair<int, int>, long> byOpcode;  // (major, minor for extensions or -1)
  long total = 0;
};

void CountRequest(XPointer closure, XRecordInterceptData* data) {
  auto* counts = reinterpret_cast<RequestCounts*>(closure);
  if (data->category == XRecordFromClient && data->data_len > 0) {
    const int major = data->data[0];
    const int minor = major >= 128 ? data->data[1] : -1;
    ++counts->byOpcode[{major, minor}];
    ++counts->total;
  }
  XRecordFreeData(data);
}

// The request's name from Xlib's error database ("CreateWindow", "RENDER.CompositeGlyphs32").
std::string RequestName(Display* display, const std::map<int, std::string>& extensions, int major,
                        int minor) {
  char key[64];
  char name[128] = "";
  if (major < 128) {
    std::snprintf(key, sizeof key, "%d", major);
    XGetErrorDatabaseText(display, "XRequest", key, "", name, sizeof name);
    return name[0] != '\0' ? name : "core." + std::to_string(major);
  }
  auto it = extensions.find(major);
  const std::string extension = it == extensions.end() ? std::to_string(major) : it->second;
  std::snprintf(key, sizeof key, "%s.%d", extension.c_str(), minor);
  XGetErrorDatabaseText(display, "XRequest", key, "", name, sizeof name);
  return name[0] != '\0' ? name : extension + "." + std::to_string(minor);
}

std::map<int, std::string> ExtensionsByOpcode(Display* display) {
  std::map<int, std::string> result;
  int count = 0;
  char** names = XListExtensions(display, &count);
  for (int i = 0; i < count; ++i) {
    int major = 0;
    int event = 0;
    int error = 0;
    if (XQueryExtension(display, names[i], &major, &event, &error)) result[major] = names[i];
  }
  if (names != nullptr) XFreeExtensionList(names);
  return result;
}

// The connections of a process, by their resource-id base.
std::vector<XID> ConnectionsOf(Display* display, pid_t pid) {
  std::vector<XID> result;
  XResClientIdSpec spec{0, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* ids = nullptr;
  if (XResQueryClientIds(display, 1, &spec, &count, &ids) != Success) return result;
  for (long i = 0; i < count; ++i) {
    if (XResGetClientPid(&ids[i]) == pid) result.push_back(ids[i].spec.client);
  }
  XResClientIdsDestroy(count, ids);
  return result;
}

long ResourcesHeld(Display* display, const std::vector<XID>& connections) {
  long total = 0;
  for (XID base : connections) {
    int count = 0;
    XResType* types = nullptr;
    if (XResQueryClientResources(display, base, &count, &types) == 0) continue;
    for (int i = 0; i < count; ++i) total += types[i].count;
    XFree(types);
  }
  return total;
}

int Watch(pid_t pid, Window window, double seconds) {
  Display* control = XOpenDisplay(nullptr);
  Display* data = XOpenDisplay(nullptr);
  if (control == nullptr || data == nullptr) {
    std::fprintf(stderr, "x_probe: cannot open the display\n");
    return 2;
  }
  XSetErrorHandler(IgnoreErrors);
  int damageEvent = 0;
  int damageError = 0;
  int recordMajor = 0;
  int recordMinor = 0;
  int resEvent = 0;
  int resError = 0;
  if (!XDamageQueryExtension(control, &damageEvent, &damageError) ||
      !XRecordQueryVersion(control, &recordMajor, &recordMinor) ||
      !XResQueryExtension(control, &resEvent, &resError)) {
    std::fprintf(stderr, "x_probe: the X server lacks Damage, RECORD or X-Resource\n");
    return 2;
  }
  std::vector<XID> connections = ConnectionsOf(control, pid);
  if (connections.empty()) {
    std::fprintf(stderr, "x_probe: process %d has no X connection\n", static_cast<int>(pid));
    return 2;
  }
  const long resourcesBefore = ResourcesHeld(control, connections);

  // RECORD: every request of those connections. Core requests by major opcode; extensions by
  // major and minor (the server needs both).
  XRecordRange* range = XRecordAllocRange();
  range->core_requests.first = 1;
  range->core_requests.last = 127;
  range->ext_requests.ext_major.first = 128;
  range->ext_requests.ext_major.last = 255;
  range->ext_requests.ext_minor.first = 0;
  range->ext_requests.ext_minor.last = 0xFFFF;
  std::vector<XRecordClientSpec> clients(connections.begin(), connections.end());
  XRecordContext context =
      XRecordCreateContext(control, 0, clients.data(), static_cast<int>(clients.size()), &range, 1);
  XFree(range);
  XSync(control, False);
  RequestCounts counts;
  if (context == 0 || !XRecordEnableContextAsync(data, context, CountRequest,
                                                 reinterpret_cast<XPointer>(&counts))) {
    std::fprintf(stderr, "x_probe: cannot record process %d\n", static_cast<int>(pid));
    return 2;
  }
  XFlush(data);

  // Damage: one event each time the window's damage becomes non-empty; subtracting re-arms it.
  // A new damage object reports the window once as it is; that is no paint.
  Damage damage = XDamageCreate(control, window, XDamageReportNonEmpty);
  XDamageSubtract(control, damage, None, None);
  XSync(control, False);
  while (XPending(control) > 0) {
    XEvent event;
    XNextEvent(control, &event);
  }

  const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                   std::chrono::duration<double>(seconds));
  constexpr auto kBurstGap = std::chrono::milliseconds(100);
  long paints = 0;
  long damageEvents = 0;
  Clock::time_point lastDamage{};
  pollfd fds[2] = {{ConnectionNumber(control), POLLIN, 0}, {ConnectionNumber(data), POLLIN, 0}};
  while (Clock::now() < end) {
    XRecordProcessReplies(data);
    while (XPending(control) > 0) {
      XEvent event;
      XNextEvent(control, &event);
      if (event.type != damageEvent + XDamageNotify) continue;
      const Clock::time_point now = Clock::now();
      if (damageEvents == 0 || now - lastDamage > kBurstGap) ++paints;
      ++damageEvents;
      lastDamage = now;
      XDamageSubtract(control, damage, None, None);
      XFlush(control);
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    poll(fds, 2, static_cast<int>(std::clamp<long long>(left, 0, 50)));
  }
  XRecordDisableContext(control, context);
  XSync(control, False);
  XRecordProcessReplies(data);
  XDamageDestroy(control, damage);
  XRecordFreeContext(control, context);
  const long resourcesAfter = ResourcesHeld(control, connections);

  std::printf("paints=%ld requests=%ld damage_events=%ld resources=%ld,%ld\n", paints, counts.total,
              damageEvents, resourcesBefore, resourcesAfter);
  const std::map<int, std::string> extensions = ExtensionsByOpcode(control);
  std::vector<std::pair<long, std::string>> named;
  for (const auto& [opcode, count] : counts.byOpcode) {
    named.emplace_back(count, RequestName(control, extensions, opcode.first, opcode.second));
  }
  std::sort(named.begin(), named.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  for (const auto& [count, name] : named) std::printf("request %s %ld\n", name.c_str(), count);
  XCloseDisplay(data);
  XCloseDisplay(control);
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: x_probe start REPORT-FILE TIMEOUT-SECONDS [--text X,Y,W,H,INK,GROUND] "
               "PROGRAM [ARGUMENT...]\n"
               "       x_probe watch PID WINDOW SECONDS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[1], "start") == 0) {
    char** command = argv + 4;
    TextSpec text;
    const bool withText = std::strcmp(command[0], "--text") == 0;
    if (withText) {
      if (command[1] == nullptr || !ParseTextSpec(command[1], text) || command[2] == nullptr) {
        return Usage();
      }
      command += 2;
    }
    return Start(argv[2], std::atof(argv[3]), withText ? &text : nullptr, command);
  }
  if (argc == 5 && std::strcmp(argv[1], "watch") == 0) {
    return Watch(static_cast<pid_t>(std::atol(argv[2])), std::strtoul(argv[3], nullptr, 0),
                 std::atof(argv[4]));
  }
  return Usage();
}
