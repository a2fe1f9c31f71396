// Finding the accessibility bus of this display, without starting anything and without waiting
// on a bus: every socket is non-blocking, and the caller's loop waits.
#include "ui/linux/accessibility_bus.h"

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace ui::linux {
namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The root window's AT_SPI_BUS; empty when there is none.
std::string RootAddress(Display* display) {
  if (display == nullptr) return {};
  // An atom nobody made means no launcher ever ran on this display.
  const Atom property = XInternAtom(display, "AT_SPI_BUS", True);
  if (property == 0) return {};
  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int status =
      XGetWindowProperty(display, DefaultRootWindow(display), property, 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data);
  std::string address;
  if (status == Success && data != nullptr && format == 8) {
    address.assign(reinterpret_cast<const char*>(data), count);
  }
  if (data != nullptr) XFree(data);
  return address;
}

// A session bus to ask without starting one: its address in the environment, or the user's bus
// in the runtime folder.
std::string SessionAddress() {
  std::string address = Variable("DBUS_SESSION_BUS_ADDRESS");
  if (!address.empty()) return address;
  const std::string runtime = Variable("XDG_RUNTIME_DIR");
  struct stat status {};
  if (runtime.empty() || stat((runtime + "/bus").c_str(), &status) != 0 ||
      !S_ISSOCK(status.st_mode)) {
    return {};
  }
  return "unix:path=" + runtime + "/bus";
}

// --- addresses -----------------------------------------------------------------------------------

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string Unescaped(std::string_view value) {
  std::string plain;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '%' && i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 &&
        HexDigit(value[i + 2]) >= 0) {
      plain += static_cast<char>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
      i += 2;
    } else {
      plain += value[i];
    }
  }
  return plain;
}

// The first entry of a D-Bus address that names a Unix socket (by path or in the abstract
// namespace), as a socket address; false when there is none.
bool UnixSocket(std::string_view address, sockaddr_un& socket, socklen_t& length) {
  while (!address.empty()) {
    const size_t end = address.find(';');
    std::string_view entry = address.substr(0, end);
    address = end == std::string_view::npos ? std::string_view{} : address.substr(end + 1);
    if (!entry.starts_with("unix:")) continue;
    entry.remove_prefix(5);
    while (!entry.empty()) {
      const size_t comma = entry.find(',');
      const std::string_view pair = entry.substr(0, comma);
      entry = comma == std::string_view::npos ? std::string_view{} : entry.substr(comma + 1);
      const size_t equals = pair.find('=');
      if (equals == std::string_view::npos) continue;
      const std::string_view key = pair.substr(0, equals);
      if (key != "path" && key != "abstract") continue;
      const std::string name = Unescaped(pair.substr(equals + 1));
      const bool abstract = key == "abstract";
      if (name.empty() || name.size() + (abstract ? 1 : 0) >= sizeof socket.sun_path) continue;
      socket = {};
      socket.sun_family = AF_UNIX;
      std::memcpy(socket.sun_path + (abstract ? 1 : 0), name.data(), name.size());
      // A path ends with its NUL; an abstract name is its bytes after the leading NUL.
      length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      return true;
    }
  }
  return false;
}

// --- messages ------------------------------------------------------------------------------------

constexpr std::uint32_t kHelloSerial = 1;
constexpr std::uint32_t kAddressSerial = 2;
constexpr size_t kLargestMessage = 1 << 20;

class Writer {
 public:
  void Align(size_t to) {
    while (bytes.size() % to != 0) bytes += '\0';
  }
  void Byte(int value) { bytes += static_cast<char>(value); }
  void U32(std::uint32_t value) {
    Align(4);
    for (int shift = 0; shift < 32; shift += 8) Byte(static_cast<int>((value >> shift) & 0xff));
  }
  void String(std::string_view text) {
    U32(static_cast<std::uint32_t>(text.size()));
    bytes += text;
    Byte(0);
  }
  void Field(int code, char type, std::string_view value) {
    Align(8);
    Byte(code);
    Byte(1);
    Byte(type);
    Byte(0);
    String(value);
  }
  std::string bytes;
};

// A method call without arguments, in little-endian order.
std::string MethodCall(std::uint32_t serial, std::string_view destination, std::string_view path,
                       std::string_view interface, std::string_view member, bool noAutoStart) {
  Writer out;
  out.Byte('l');
  out.Byte(1);                      // a method call
  out.Byte(noAutoStart ? 0x2 : 0);  // not starting a service that is not running
  out.Byte(1);                      // the protocol's version
  out.U32(0);                       // no body
  out.U32(serial);
  out.U32(0);  // the header fields' length, set below
  out.Field(1, 'o', path);
  out.Field(2, 's', interface);
  out.Field(3, 's', member);
  out.Field(6, 's', destination);
  const auto fields = static_cast<std::uint32_t>(out.bytes.size() - 16);
  for (int i = 0; i < 4; ++i) out.bytes[12 + i] = static_cast<char>((fields >> (8 * i)) & 0xff);
  out.Align(8);
  return out.bytes;
}

class Reader {
 public:
  Reader(std::string_view bytes, bool little) : bytes_(bytes), little_(little) {}
  bool Align(size_t to) {
    pos_ = (pos_ + to - 1) / to * to;
    return pos_ <= bytes_.size();
  }
  bool U32(std::uint32_t& value) {
    if (!Align(4) || pos_ + 4 > bytes_.size()) return false;
    value = 0;
    for (int i = 0; i < 4; ++i) {
      const auto byte = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes_[pos_ + i]));
      value |= byte << (little_ ? 8 * i : 8 * (3 - i));
    }
    pos_ += 4;
    return true;
  }
  bool String(std::string& text) {
    std::uint32_t length = 0;
    if (!U32(length) || pos_ + length + 1 > bytes_.size()) return false;
    text.assign(bytes_.substr(pos_, length));
    pos_ += length + 1;
    return true;
  }
  bool Signature(std::string& text) {
    if (pos_ >= bytes_.size()) return false;
    const auto length = static_cast<unsigned char>(bytes_[pos_]);
    if (pos_ + 1 + length + 1 > bytes_.size()) return false;
    text.assign(bytes_.substr(pos_ + 1, length));
    pos_ += 1 + length + 1;
    return true;
  }
  bool Byte(int& value) {
    if (pos_ >= bytes_.size()) return false;
    value = static_cast<unsigned char>(bytes_[pos_++]);
    return true;
  }
  size_t Pos() const { return pos_; }
  void Seek(size_t pos) { pos_ = pos; }

 private:
  std::string_view bytes_;
  bool little_;
  size_t pos_ = 0;
};

struct Message {
  int type = 0;  // 2 a method's return, 3 an error
  std::uint32_t replyTo = 0;
  std::string signature;
  std::string firstString;  // the body's first argument when it is a string
};

// The length of the first whole message in `bytes`: 0 while it is incomplete, npos when it
// cannot be a message.
size_t MessageLength(std::string_view bytes) {
  if (bytes.size() < 16) return 0;
  if (bytes[0] != 'l' && bytes[0] != 'B') return std::string_view::npos;
  Reader in(bytes, bytes[0] == 'l');
  std::uint32_t body = 0, serial = 0, fields = 0;
  in.Seek(4);
  in.U32(body);
  in.U32(serial);
  in.U32(fields);
  const size_t header = (16 + static_cast<size_t>(fields) + 7) / 8 * 8;
  const size_t total = header + body;
  if (fields > kLargestMessage || body > kLargestMessage || total > kLargestMessage) {
    return std::string_view::npos;
  }
  return bytes.size() >= total ? total : 0;
}

bool Parse(std::string_view bytes, Message& message) {
  Reader in(bytes, bytes[0] == 'l');
  int type = 0;
  std::uint32_t body = 0, serial = 0, fields = 0;
  in.Seek(1);
  in.Byte(type);
  in.Seek(4);
  if (!in.U32(body) || !in.U32(serial) || !in.U32(fields)) return false;
  message.type = type;
  const size_t end = 16 + static_cast<size_t>(fields);
  while (in.Pos() < end) {
    int code = 0;
    std::string signature, text;
    std::uint32_t number = 0;
    if (!in.Align(8) || in.Pos() >= end) break;
    if (!in.Byte(code) || !in.Signature(signature) || signature.size() != 1) return false;
    switch (signature[0]) {
      case 'u':
        if (!in.U32(number)) return false;
        if (code == 5) message.replyTo = number;
        break;
      case 's':
      case 'o':
        if (!in.String(text)) return false;
        break;
      case 'g':
        if (!in.Signature(text)) return false;
        if (code == 8) message.signature = text;
        break;
      default:
        return false;
    }
  }
  in.Seek((end + 7) / 8 * 8);
  if (message.signature.starts_with("s")) return in.String(message.firstString);
  return true;
}

}  // namespace

// --- the conversation ----------------------------------------------------------------------------

class BusConversation {
 public:
  enum class State { Busy, Done, Failed };

  BusConversation(const std::string& address, bool ask) : ask_(ask) {
    sockaddr_un place{};
    socklen_t length = 0;
    if (!UnixSocket(address, place, length)) return;
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    // A Unix socket connects at once or not at all (a full backlog is tried again later).
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&place), length) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    std::string uid = std::to_string(getuid());
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const char c : uid) {
      hex += kHex[(static_cast<unsigned char>(c) >> 4) & 0xf];
      hex += kHex[static_cast<unsigned char>(c) & 0xf];
    }
    out_.assign(1, '\0');
    out_ += "AUTH EXTERNAL " + hex + "\r\n";
  }
  ~BusConversation() {
    if (fd_ >= 0) close(fd_);
  }
  BusConversation(const BusConversation&) = delete;
  BusConversation& operator=(const BusConversation&) = delete;

  int Fd() const { return fd_; }
  bool ForWriting() const { return !out_.empty(); }
  // The accessibility bus's address, when one was asked for and the session bus told it.
  const std::string& Answer() const { return answer_; }

  // Does what can be done without waiting.
  State Advance() {
    if (fd_ < 0) return State::Failed;
    while (!out_.empty()) {
      const ssize_t sent = send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (sent <= 0) return State::Failed;
      out_.erase(0, static_cast<size_t>(sent));
    }
    for (;;) {
      char buffer[4096];
      const ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (got <= 0) return State::Failed;  // the bus hung up
      in_.append(buffer, static_cast<size_t>(got));
      if (in_.size() > kLargestMessage) return State::Failed;
    }
    const State state = Read();
    // What the answer asked to send goes out at once.
    if (state == State::Busy && !out_.empty()) return Advance();
    return state;
  }

 private:
  State Read() {
    if (!authenticated_) {
      const size_t end = in_.find("\r\n");
      if (end == std::string::npos) return State::Busy;
      if (!in_.starts_with("OK ")) return State::Failed;
      in_.erase(0, end + 2);
      authenticated_ = true;
      out_ += "BEGIN\r\n";
      out_ += MethodCall(kHelloSerial, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                         "org.freedesktop.DBus", "Hello", false);
      if (ask_) {
        out_ += MethodCall(kAddressSerial, "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus",
                           "GetAddress", true);
      }
    }
    for (;;) {
      const size_t length = MessageLength(in_);
      if (length == std::string_view::npos) return State::Failed;
      if (length == 0) return State::Busy;
      Message message;
      if (!Parse(std::string_view(in_).substr(0, length), message)) return State::Failed;
      in_.erase(0, length);
      if (message.replyTo == kHelloSerial) {
        if (message.type != 2) return State::Failed;
        if (!ask_) return State::Done;
        greeted_ = true;
      } else if (message.replyTo == kAddressSerial) {
        // An error: no accessibility bus on this session bus, a definite answer.
        if (message.type == 2) answer_ = message.firstString;
        return greeted_ ? State::Done : State::Failed;
      }
    }
  }

  const bool ask_;
  int fd_ = -1;
  std::string out_, in_, answer_;
  bool authenticated_ = false;
  bool greeted_ = false;
};

// --- the search ----------------------------------------------------------------------------------

AccessibilityBusSearch::AccessibilityBusSearch(Display* display) : display_(display) {}

AccessibilityBusSearch::~AccessibilityBusSearch() = default;

std::vector<AccessibilityBusSearch::Lead> AccessibilityBusSearch::Leads() const {
  if (!Variable("NO_AT_BRIDGE").empty()) return {};
  const std::string given = Variable("AT_SPI_BUS_ADDRESS");
  if (!given.empty()) return {{given, false}};
  std::vector<Lead> leads;
  std::string root = RootAddress(display_);
  if (!root.empty()) leads.push_back({root, false});
  if (!Variable("WAYLAND_DISPLAY").empty()) {
    std::string session = SessionAddress();
    if (!session.empty()) leads.push_back({session, true});
  }
  return leads;
}

int AccessibilityBusSearch::Fd() const {
  return talk_ ? talk_->Fd() : -1;
}

bool AccessibilityBusSearch::ForWriting() const {
  return talk_ && talk_->ForWriting();
}

double AccessibilityBusSearch::Seconds() const {
  const double left = deadline_ - Now();
  return left > 0 ? left : 0;
}

AccessibilityBusSearch::Outcome AccessibilityBusSearch::Pause() {
  talk_.reset();
  leads_.clear();
  next_ = 0;
  deadline_ = Now() + pause_;
  pause_ = pause_ * 2 < kLongestPause ? pause_ * 2 : kLongestPause;
  return Outcome::Waiting;
}

AccessibilityBusSearch::Outcome AccessibilityBusSearch::Step() {
  for (;;) {
    if (talk_) {
      const BusConversation::State state = talk_->Advance();
      if (state == BusConversation::State::Busy) {
        if (Now() < deadline_) return Outcome::Waiting;
        unanswered_ = true;  // accepted, and not answered in time
      } else if (state == BusConversation::State::Failed) {
        unanswered_ = true;
      } else if (asking_) {
        // The session bus told the accessibility bus's address, or that it has none.
        const std::string answer = talk_->Answer();
        talk_.reset();
        if (!answer.empty()) {
          asking_ = false;
          leads_.insert(leads_.begin() + static_cast<std::ptrdiff_t>(next_), {answer, false});
          continue;
        }
      } else {
        address_ = leads_[next_ - 1].address;
        talk_.reset();
        return Outcome::Found;
      }
      talk_.reset();
      continue;
    }
    if (next_ == 0 && leads_.empty()) {
      if (deadline_ != 0 && Now() < deadline_) return Outcome::Waiting;  // pausing
      leads_ = Leads();
      unanswered_ = false;
      if (leads_.empty()) return waiting_ ? Pause() : Outcome::NoBus;
    }
    if (next_ >= leads_.size()) {
      // Every lead answered at once that it has no accessibility bus: there is none to wait for.
      // Once one did not answer, a bus coming up there may not have its name yet: it is waited
      // for.
      if (unanswered_) waiting_ = true;
      if (!waiting_) return Outcome::NoBus;
      return Pause();
    }
    const Lead& lead = leads_[next_++];
    asking_ = lead.ask;
    talk_ = std::make_unique<BusConversation>(lead.address, lead.ask);
    deadline_ = Now() + kAnswerSeconds;
  }
}

}  // namespace ui::linux
