// The monitor the program's windows belong on, read from the X server: RandR's primary monitor,
// without one the first Xinerama head, else the whole root window, below the bars at its top; and
// the X events that tell of monitors added, removed, rearranged or resized. libXrandr is loaded
// when first asked for, as FLTK loads it: the program needs no shared library for it, and without
// it (or without the extension) Xinerama's answer stands.
#pragma once

#include "ui/pixels.h"

// Xlib's display connection and event, declared as Xlib declares them.
typedef struct _XDisplay Display;
union _XEvent;

namespace ui::linux::monitors {

// A monitor's place on the desktop, in pixels.
using Rect = ui::Box;

// Asks the X server to tell this client, on the root window, of every change of its monitors
// (the screen's size, a CRTC or an output changed); nothing happens without RandR.
void FollowChanges(Display* display);

// True when `event` tells of such a change.
bool IsChange(Display* display, const _XEvent& event);

// The primary monitor: the RandR monitor marked primary, or the primary output's CRTC; else the
// first Xinerama head; else the root window.
Rect Primary(Display* display);

// `monitor` without the bars along its top edge (a panel, a tiling window manager's own bar):
// the window manager's work area where it names one (_NET_WORKAREA), else the struts that the
// bars at the top of the screen ask for (_NET_WM_STRUT_PARTIAL, _NET_WM_STRUT).
Rect BelowBars(Display* display, const Rect& monitor);

// True when `event`, of the root window, may tell of bars come or gone: the work area changed, or
// a window of the desktop mapped or unmapped.
bool MayMoveBars(Display* display, const _XEvent& event);

}  // namespace ui::linux::monitors
