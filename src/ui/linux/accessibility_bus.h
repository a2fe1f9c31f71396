// Finding the accessibility bus of this display without ever waiting on it: the address is read
// from the environment or the X root window, or asked of the session bus, and the bus is joined
// only once it has answered. A bus that accepts a connection and never answers (a stopped bus
// daemon) would otherwise hold whoever connects to it for ever.
#pragma once

#include <memory>
#include <string>
#include <vector>

// Xlib's display connection, declared as Xlib declares it.
typedef struct _XDisplay Display;

namespace ui::linux {

// One conversation with a D-Bus bus on a non-blocking socket: the connection, the EXTERNAL
// authentication, Hello and, when asked, org.a11y.Bus's GetAddress (never starting the service).
class BusConversation;

// The search, driven by the caller's event loop: Step does what can be done now, then says what
// to wait for before it is called again. The leads are AT_SPI_BUS_ADDRESS in the environment
// (alone when set), else the X root window's AT_SPI_BUS (which the bus launcher of an X11 session
// puts there) and, in a Wayland session (the program on XWayland, whose root the launcher leaves
// alone), the session bus, asked for org.a11y.Bus's address. NO_AT_BRIDGE set to a non-empty
// value keeps the program off the bus, as it does the desktop's other toolkits. Without a lead the
// first Step says NoBus, having read one property of the root window and nothing else. An address
// that does not answer within kAnswerSeconds is tried again later, each time after twice as long
// (up to kLongestPause); one that answers is Found. The addresses are read afresh at each try.
class AccessibilityBusSearch {
 public:
  static constexpr double kAnswerSeconds = 1.5;
  static constexpr double kFirstPause = 1.0;
  static constexpr double kLongestPause = 300.0;

  enum class Outcome {
    Waiting,  // call Step again when Fd is ready for reading (or writing) or after Seconds
    Found,    // Address answers
    NoBus,    // no accessibility bus here: nothing more to do
  };

  explicit AccessibilityBusSearch(Display* display);
  ~AccessibilityBusSearch();
  AccessibilityBusSearch(const AccessibilityBusSearch&) = delete;
  AccessibilityBusSearch& operator=(const AccessibilityBusSearch&) = delete;

  Outcome Step();
  // While Waiting: the descriptor to watch (-1: none), whether for writing, and the longest wait.
  int Fd() const;
  bool ForWriting() const;
  double Seconds() const;
  // Once Found: the accessibility bus's address, as libdbus reads it.
  const std::string& Address() const { return address_; }

 private:
  struct Lead {
    std::string address;
    bool ask;  // a session bus, asked for the accessibility bus's address
  };
  std::vector<Lead> Leads() const;
  Outcome Pause();

  Display* display_;
  std::vector<Lead> leads_;
  size_t next_ = 0;
  std::unique_ptr<BusConversation> talk_;
  bool asking_ = false;
  bool unanswered_ = false;  // a lead of this try did not answer
  bool waiting_ = false;     // one did once: the search goes on until a bus answers
  double deadline_ = 0;      // of the conversation, or of the pause, on the monotonic clock
  double pause_ = kFirstPause;
  std::string address_;
};

}  // namespace ui::linux
