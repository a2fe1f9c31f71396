// RandR through the functions of a libXrandr loaded at run time, Xinerama as it is linked.
#include "ui/linux/monitors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <dlfcn.h>

#include <algorithm>
#include <vector>

#include "ui/linux/x_errors.h"

namespace ui::linux::monitors {
namespace {

// The functions of libXrandr this file calls; each is null when the library lacks it.
struct Randr {
  decltype(&XRRQueryExtension) queryExtension = nullptr;
  decltype(&XRRQueryVersion) queryVersion = nullptr;
  decltype(&XRRSelectInput) selectInput = nullptr;
  decltype(&XRRGetMonitors) getMonitors = nullptr;
  decltype(&XRRFreeMonitors) freeMonitors = nullptr;
  decltype(&XRRGetOutputPrimary) getOutputPrimary = nullptr;
  decltype(&XRRGetScreenResourcesCurrent) getResources = nullptr;
  decltype(&XRRFreeScreenResources) freeResources = nullptr;
  decltype(&XRRGetOutputInfo) getOutputInfo = nullptr;
  decltype(&XRRFreeOutputInfo) freeOutputInfo = nullptr;
  decltype(&XRRGetCrtcInfo) getCrtcInfo = nullptr;
  decltype(&XRRFreeCrtcInfo) freeCrtcInfo = nullptr;
  bool present = false;  // the library and the display's extension, 1.2 or later
  int eventBase = 0;
  int major = 0, minor = 0;
};

template <class F>
void Find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
}

// Loaded and asked once, for the one display the program opens.
const Randr& RandrOf(Display* display) {
  static const Randr randr = [display] {
    Randr r;
    void* library = dlopen("libXrandr.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return r;
    Find(library, "XRRQueryExtension", r.queryExtension);
    Find(library, "XRRQueryVersion", r.queryVersion);
    Find(library, "XRRSelectInput", r.selectInput);
    Find(library, "XRRGetMonitors", r.getMonitors);
    Find(library, "XRRFreeMonitors", r.freeMonitors);
    Find(library, "XRRGetOutputPrimary", r.getOutputPrimary);
    Find(library, "XRRGetScreenResourcesCurrent", r.getResources);
    Find(library, "XRRFreeScreenResources", r.freeResources);
    Find(library, "XRRGetOutputInfo", r.getOutputInfo);
    Find(library, "XRRFreeOutputInfo", r.freeOutputInfo);
    Find(library, "XRRGetCrtcInfo", r.getCrtcInfo);
    Find(library, "XRRFreeCrtcInfo", r.freeCrtcInfo);
    int errorBase = 0;
    if (r.queryExtension == nullptr || r.queryVersion == nullptr || r.selectInput == nullptr ||
        !r.queryExtension(display, &r.eventBase, &errorBase) ||
        !r.queryVersion(display, &r.major, &r.minor)) {
      return r;
    }
    r.present = r.major > 1 || (r.major == 1 && r.minor >= 2);
    return r;
  }();
  return randr;
}

bool AtLeast(const Randr& r, int major, int minor) {
  return r.major > major || (r.major == major && r.minor >= minor);
}

// RandR 1.5's monitors: the one marked primary.
bool PrimaryMonitor(Display* display, const Randr& r, Rect& rect) {
  if (!AtLeast(r, 1, 5) || r.getMonitors == nullptr || r.freeMonitors == nullptr) return false;
  int count = 0;
  XRRMonitorInfo* list = r.getMonitors(display, DefaultRootWindow(display), True, &count);
  bool found = false;
  for (int i = 0; i < count && !found; ++i) {
    if (list[i].primary && list[i].width > 0 && list[i].height > 0) {
      rect = Rect{list[i].x, list[i].y, list[i].width, list[i].height};
      found = true;
    }
  }
  if (list != nullptr) r.freeMonitors(list);
  return found;
}

// RandR 1.3's primary output, where its CRTC shows it.
bool PrimaryOutput(Display* display, const Randr& r, Rect& rect) {
  if (!AtLeast(r, 1, 3) || r.getOutputPrimary == nullptr || r.getResources == nullptr ||
      r.freeResources == nullptr || r.getOutputInfo == nullptr || r.freeOutputInfo == nullptr ||
      r.getCrtcInfo == nullptr || r.freeCrtcInfo == nullptr) {
    return false;
  }
  const ::Window root = DefaultRootWindow(display);
  const RROutput output = r.getOutputPrimary(display, root);
  if (output == 0) return false;
  XRRScreenResources* resources = r.getResources(display, root);
  if (resources == nullptr) return false;
  bool found = false;
  if (XRROutputInfo* info = r.getOutputInfo(display, resources, output)) {
    if (info->crtc != 0) {
      if (XRRCrtcInfo* crtc = r.getCrtcInfo(display, resources, info->crtc)) {
        if (crtc->width > 0 && crtc->height > 0) {
          rect =
              Rect{crtc->x, crtc->y, static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
          found = true;
        }
        r.freeCrtcInfo(crtc);
      }
    }
    r.freeOutputInfo(info);
  }
  r.freeResources(resources);
  return found;
}

bool FirstXineramaHead(Display* display, Rect& rect) {
  int eventBase = 0, errorBase = 0;
  if (!XineramaQueryExtension(display, &eventBase, &errorBase) || !XineramaIsActive(display)) {
    return false;
  }
  int count = 0;
  XineramaScreenInfo* heads = XineramaQueryScreens(display, &count);
  const bool found = heads != nullptr && count > 0 && heads[0].width > 0 && heads[0].height > 0;
  if (found) rect = Rect{heads[0].x_org, heads[0].y_org, heads[0].width, heads[0].height};
  if (heads != nullptr) XFree(heads);
  return found;
}

// The first `most` 32-bit items of a CARDINAL property; none when the window has no such property.
std::vector<long> Cardinals(Display* display, ::Window window, const char* name, long most) {
  Atom actual = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<long> items;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, most, False,
                         XA_CARDINAL, &actual, &format, &count, &after, &data) != Success) {
    return items;
  }
  if (actual == XA_CARDINAL && format == 32 && data != nullptr) {
    const auto* values = reinterpret_cast<const long*>(data);
    items.assign(values, values + count);
  }
  if (data != nullptr) XFree(data);
  return items;
}

// Where the bars that a mapped window of the desktop reserves at the top of the screen end, for
// the columns of `monitor`: its strut's top (from the screen's top edge) where the strut's
// columns meet the monitor's; 0 for none.
int StrutBottom(Display* display, ::Window window, const Rect& monitor) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display, window, &attributes) == 0 ||
      attributes.map_state != IsViewable) {
    return 0;
  }
  std::vector<long> strut = Cardinals(display, window, "_NET_WM_STRUT_PARTIAL", 12);
  if (strut.size() == 12) {
    const long top = strut[2], startX = strut[8], endX = strut[9];
    return top > 0 && startX < monitor.Right() && endX >= monitor.x ? static_cast<int>(top) : 0;
  }
  strut = Cardinals(display, window, "_NET_WM_STRUT", 4);
  return strut.size() == 4 && strut[2] > 0 ? static_cast<int>(strut[2]) : 0;
}

}  // namespace

void FollowChanges(Display* display) {
  const Randr& r = RandrOf(display);
  if (!r.present) return;
  // This client's mask on the root replaces the one FLTK asked for: the screen change it follows
  // stays in it.
  r.selectInput(display, DefaultRootWindow(display),
                RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask);
}

bool IsChange(Display* display, const XEvent& event) {
  const Randr& r = RandrOf(display);
  return r.present &&
         (event.type == r.eventBase + RRScreenChangeNotify || event.type == r.eventBase + RRNotify);
}

namespace {

// The root window's size, asked afresh: Xlib's own figures follow the screen only where RandR
// updates them.
Rect RootOf(Display* display) {
  ::Window root = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  if (XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                   &depth) == 0) {
    const int screen = DefaultScreen(display);
    return Rect{0, 0, DisplayWidth(display, screen), DisplayHeight(display, screen)};
  }
  return Rect{0, 0, static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

Rect Primary(Display* display) {
  const Rect root = RootOf(display);
  Rect rect;
  const Randr& r = RandrOf(display);
  if ((r.present && (PrimaryMonitor(display, r, rect) || PrimaryOutput(display, r, rect))) ||
      FirstXineramaHead(display, rect)) {
    // A monitor that a server still names after its screen shrank may lie partly or wholly
    // outside it: only its part on the screen counts, and the screen stands for one outside.
    const Rect shown = ui::Intersect(rect, root);
    return shown.Empty() ? root : shown;
  }
  return root;
}

Rect BelowBars(Display* display, const Rect& monitor) {
  const ::Window root = DefaultRootWindow(display);
  int top = monitor.y;
  const std::vector<long> area = Cardinals(display, root, "_NET_WORKAREA", 4);
  if (area.size() == 4) {
    // One area for the whole desktop: it counts where it meets the monitor.
    const Rect work{static_cast<int>(area[0]), static_cast<int>(area[1]), static_cast<int>(area[2]),
                    static_cast<int>(area[3])};
    if (work.x < monitor.Right() && work.Right() > monitor.x && work.y < monitor.Bottom()) {
      top = std::max(top, work.y);
    }
  } else {
    ::Window rootOut = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned count = 0;
    const PassErrors pass(display);
    if (XQueryTree(display, root, &rootOut, &parent, &children, &count) != 0) {
      for (unsigned i = 0; i < count; ++i) {
        top = std::max(top, StrutBottom(display, children[i], monitor));
      }
      if (children != nullptr) XFree(children);
    }
  }
  // A bar that would leave the monitor no room for the sticker is not taken as one.
  if (top >= monitor.Bottom() - monitor.h / 2) return monitor;
  return Rect{monitor.x, top, monitor.w, monitor.Bottom() - top};
}

bool MayMoveBars(Display* display, const XEvent& event) {
  if (event.type == MapNotify || event.type == UnmapNotify) return true;
  return event.type == PropertyNotify &&
         event.xproperty.atom == XInternAtom(display, "_NET_WORKAREA", False);
}

}  // namespace ui::linux::monitors
