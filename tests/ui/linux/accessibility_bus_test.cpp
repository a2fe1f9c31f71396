// The accessibility bus's search against a bus of the test's own on a Unix socket: what it is
// told, in either byte order and in pieces, decides whether the bus is joined, waited for or
// given up.
#include "ui/linux/accessibility_bus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ui::linux {
namespace {

// How a bus of the test's answers.
struct Behaviour {
  // Sets the order of the bus's replies only; what the search sends is read as little-endian
  // whatever this says.
  bool bigEndian = false;
  bool rejects = false;          // refuses the authentication
  bool bytewise = false;         // sends one byte at a time
  bool greetsWithSignal = true;  // a NameAcquired signal before Hello's return
  std::string address;           // GetAddress's answer; empty: an error (no such name)
};

// Builds D-Bus wire data in `bytes`. Padding is counted from the start of this buffer, so a buffer
// joined to another message part must begin there on a multiple of 8, or its alignment would no
// longer hold.
class Writer {
 public:
  explicit Writer(bool big) : big_(big) {}
  void Align(size_t to) {
    while (bytes.size() % to != 0) bytes += '\0';
  }
  void U32(std::uint32_t v) {
    Align(4);
    // The shift picks the byte that comes next: for v = 5, big-endian gives 0 0 0 5 and
    // little-endian 5 0 0 0.
    for (int i = 0; i < 4; ++i) {
      bytes += static_cast<char>((v >> (big_ ? 8 * (3 - i) : 8 * i)) & 0xff);
    }
  }
  // The length leaves out the closing zero byte: ":1.7" takes 4 + 4 + 1 = 9 bytes.
  void String(const std::string& s) {
    U32(static_cast<std::uint32_t>(s.size()));
    bytes += s;
    bytes += '\0';
  }
  // Unlike a string's, the length is a single byte, so no alignment comes before it.
  void Signature(const std::string& s) {
    bytes += static_cast<char>(s.size());
    bytes += s;
    bytes += '\0';
  }
  std::string bytes;

 private:
  bool big_;
};

// A message of type `type` (2 return, 3 error, 4 signal) answering `serial`, with one string.
std::string Message(bool big, int type, std::uint32_t serial, std::uint32_t replyTo,
                    const std::string& argument) {
  Writer out(big);
  // The fixed start of a D-Bus header: byte order mark, message type, no flags, protocol version
  // 1.
  out.bytes = {big ? 'B' : 'l', static_cast<char>(type), 0, 1};
  // The body has a writer of its own because its length goes into the header before it; it is
  // joined on a multiple of 8, so its own alignment stays right.
  Writer body(big);
  body.String(argument);
  out.U32(static_cast<std::uint32_t>(body.bytes.size()));
  out.U32(serial);
  // Holds the place of the header fields' length, at offset 12, until the fields are written and
  // it can be counted.
  out.U32(0);
  const size_t start = out.bytes.size();
  if (replyTo != 0) {
    // Each header field is a structure and so starts on a multiple of 8. This one carries the
    // serial of the call being answered, by which a caller matches the reply.
    out.Align(8);
    out.bytes += '\5';
    out.Signature("u");
    out.U32(replyTo);
  }
  if (type == 3) {
    out.Align(8);
    out.bytes += '\4';
    out.Signature("s");
    out.String("org.freedesktop.DBus.Error.ServiceUnknown");
  }
  out.Align(8);
  // An octal escape, so the byte is 8: the field that gives the body's signature, here one string.
  out.bytes += '\10';
  out.Signature("g");
  out.Signature("s");
  Writer length(big);
  // Taken before the last padding, which the length must not count. For a signal the only field
  // takes 7 bytes, so 7 is stored, and the header of 23 bytes is padded to 24.
  length.U32(static_cast<std::uint32_t>(out.bytes.size() - start));
  out.bytes.replace(12, 4, length.bytes);
  out.Align(8);
  return out.bytes + body.bytes;
}

// Reads the serial at bytes 8 to 11 as little-endian; Answer passes only calls of at least 16
// bytes that begin with 'l'. Without the cast to unsigned char, a byte above 127 would spread its
// sign over the higher bits.
std::uint32_t SerialOf(const std::string& call) {
  std::uint32_t serial = 0;
  for (int i = 0; i < 4; ++i) {
    serial |= static_cast<std::uint32_t>(static_cast<unsigned char>(call[8 + i])) << (8 * i);
  }
  return serial;
}

// Has no thread: it moves on only when Serve is called, in turn with the search's steps. Its
// sockets never block, as a wait here would stop the search too.
class FakeBus {
 public:
  FakeBus(const std::filesystem::path& path, Behaviour behaviour) : behaviour_(behaviour) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un place{};
    place.sun_family = AF_UNIX;
    // copy adds no terminator; the zeroed structure and the byte held back supply it.
    path.string().copy(place.sun_path, sizeof place.sun_path - 1);
    EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&place), sizeof place), 0);
    // From here on a connection can be made before Serve first runs; it waits in the queue until
    // accepted.
    EXPECT_EQ(listen(listener_, 8), 0);
  }
  ~FakeBus() {
    for (const int fd : clients_) close(fd);
    close(listener_);
  }
  FakeBus(const FakeBus&) = delete;
  FakeBus& operator=(const FakeBus&) = delete;

  // Takes what came in and answers it, without waiting.
  void Serve() {
    // Accepts until none is waiting. The buffers grow with clients_, since one index serves all
    // three.
    for (int fd; (fd = accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;) {
      clients_.push_back(fd);
      in_.emplace_back();
      out_.emplace_back();
    }
    for (size_t c = 0; c < clients_.size(); ++c) {
      char buffer[4096];
      ssize_t got;
      while ((got = recv(clients_[c], buffer, sizeof buffer, 0)) > 0) {
        in_[c].append(buffer, static_cast<size_t>(got));
      }
      Answer(in_[c], out_[c]);
      if (!out_[c].empty()) {
        // One byte a round for each client when bytewise; what is not sent stays queued for the
        // next Serve. MSG_NOSIGNAL keeps a client that has hung up from ending the test with
        // SIGPIPE.
        const size_t n = behaviour_.bytewise ? 1 : out_[c].size();
        const ssize_t sent = send(clients_[c], out_[c].data(), n, MSG_NOSIGNAL);
        if (sent > 0) out_[c].erase(0, static_cast<size_t>(sent));
      }
    }
  }
  std::vector<std::string> members;  // the methods called, in order

 private:
  void Answer(std::string& in, std::string& out) {
    const bool big = behaviour_.bigEndian;
    // The zero byte that opens the connection is built apart, because a literal beginning with it
    // would convert to an empty string. Nothing is consumed until the whole line has arrived.
    if (in.starts_with(std::string(1, '\0') + "AUTH EXTERNAL ")) {
      const size_t end = in.find("\r\n");
      if (end == std::string::npos) return;
      in.erase(0, end + 2);
      out +=
          behaviour_.rejects ? "REJECTED EXTERNAL\r\n" : "OK 0123456789abcdef0123456789abcdef\r\n";
    }
    if (in.starts_with("BEGIN\r\n")) in.erase(0, 7);
    // A method call: its header's length, then as many bytes as the call says.
    while (in.size() >= 16 && in[0] == 'l') {
      std::uint32_t fields = 0;
      for (int i = 0; i < 4; ++i) {
        fields |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[12 + i])) << (8 * i);
      }
      // The header is padded to a multiple of 8: with 109 bytes of fields, 125 becomes 128. No
      // body is counted, so this works for calls without arguments, such as the two answered
      // below.
      const size_t length = (16 + fields + 7) / 8 * 8;
      if (in.size() < length) return;
      const std::string call = in.substr(0, length);
      in.erase(0, length);
      const std::uint32_t serial = SerialOf(call);
      if (call.find("Hello") != std::string::npos) {
        members.push_back("Hello");
        // The signal answers no call, so its replyTo of 0 leaves the reply field out; the search
        // has to pass over it to reach Hello's return.
        if (behaviour_.greetsWithSignal) out += Message(big, 4, 1, 0, ":1.7");
        out += Message(big, 2, 2, serial, ":1.7");
      } else if (call.find("GetAddress") != std::string::npos) {
        // Byte 2 holds the call's flags; the value 2 asks the bus not to start the service that
        // owns the name.
        members.push_back(call[2] == 2 ? "GetAddress (not starting it)" : "GetAddress");
        out += behaviour_.address.empty() ? Message(big, 3, 3, serial, "no such name")
                                          : Message(big, 2, 3, serial, behaviour_.address);
      }
    }
  }

  Behaviour behaviour_;
  int listener_ = -1;
  std::vector<int> clients_;
  std::vector<std::string> in_, out_;
};

class AccessibilityBusSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at once out of each other's sockets; a folder
    // left by an earlier process of the same id is cleared first.
    folder_ =
        std::filesystem::temp_directory_path() / ("morvane-bus-test." + std::to_string(getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    // Whatever the desktop running the tests has set would otherwise steer the search; each test
    // sets only what it needs.
    for (const char* name : {"AT_SPI_BUS_ADDRESS", "NO_AT_BRIDGE", "WAYLAND_DISPLAY",
                             "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"}) {
      unsetenv(name);
    }
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string Address(const char* name) const { return "unix:path=" + (folder_ / name).string(); }

  // Steps the search, the buses answering between the steps, until it is found, given up or
  // waits without a socket (a pause before the next try).
  static AccessibilityBusSearch::Outcome Run(AccessibilityBusSearch& search,
                                             std::vector<FakeBus*> buses) {
    // The bound turns a hang into a failure. It leaves room for bytewise replies: the greeting,
    // the signal and Hello's return come to 37 + 33 + 41 = 111 bytes, one a round.
    for (int round = 0; round < 2000; ++round) {
      const AccessibilityBusSearch::Outcome outcome = search.Step();
      if (outcome != AccessibilityBusSearch::Outcome::Waiting || search.Fd() < 0) return outcome;
      for (FakeBus* bus : buses) bus->Serve();
    }
    ADD_FAILURE() << "the search neither ended nor paused";
    return AccessibilityBusSearch::Outcome::Waiting;
  }

  std::filesystem::path folder_;
};

using Outcome = AccessibilityBusSearch::Outcome;

TEST_F(AccessibilityBusSearchTest, AnAddressInTheEnvironmentIsJoinedOnceItAnswersHello) {
  struct Case {
    const char* name;
    Behaviour behaviour;
  };
  Behaviour big, bytewise, both;
  big.bigEndian = true;
  bytewise.bytewise = true;
  both.bigEndian = both.bytewise = true;
  // Without the signal, Hello's return is the first message, so the search may not count on a
  // signal coming before it.
  both.greetsWithSignal = false;
  const Case cases[] = {{"little-endian", {}},
                        {"big-endian", big},
                        {"one byte at a time", bytewise},
                        {"big-endian, one byte at a time, no signal", both}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The guid is no part of the socket's path, yet the address found must still carry it.
    const std::string address = Address("a11y") + ",guid=0123456789abcdef0123456789abcdef";
    FakeBus bus(folder_ / "a11y", c.behaviour);
    setenv("AT_SPI_BUS_ADDRESS", address.c_str(), 1);
    AccessibilityBusSearch search(nullptr);
    EXPECT_EQ(Run(search, {&bus}), Outcome::Found);
    EXPECT_EQ(search.Address(), address);
    EXPECT_EQ(bus.members, std::vector<std::string>{"Hello"});
    // Closing a Unix socket leaves its file behind, and the next case's bind to the same path
    // would fail.
    std::filesystem::remove(folder_ / "a11y");
  }
}

TEST_F(AccessibilityBusSearchTest, UnderWaylandTheSessionBusIsAskedWithoutStartingTheService) {
  FakeBus a11y(folder_ / "a11y", {});
  Behaviour asked;
  // Here the address itself comes in a big-endian reply, while the bus it names answers in
  // little-endian.
  asked.bigEndian = true;
  asked.address = Address("a11y");
  FakeBus session(folder_ / "session", asked);
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  setenv("DBUS_SESSION_BUS_ADDRESS", Address("session").c_str(), 1);
  AccessibilityBusSearch search(nullptr);
  EXPECT_EQ(Run(search, {&session, &a11y}), Outcome::Found);
  EXPECT_EQ(search.Address(), Address("a11y"));
  EXPECT_EQ(session.members, (std::vector<std::string>{"Hello", "GetAddress (not starting it)"}));
  EXPECT_EQ(a11y.members, std::vector<std::string>{"Hello"});
}

TEST_F(AccessibilityBusSearchTest, NoBusAnywhereIsGivenUpAtOnce) {
  // Nothing named; outside Wayland the session bus is not asked; NO_AT_BRIDGE; a session bus
  // that has no accessibility bus.
  {
    AccessibilityBusSearch search(nullptr);
    EXPECT_EQ(Run(search, {}), Outcome::NoBus);
  }
  // With no address set, this bus answers GetAddress with an error.
  FakeBus session(folder_ / "session", {});
  setenv("DBUS_SESSION_BUS_ADDRESS", Address("session").c_str(), 1);
  {
    AccessibilityBusSearch search(nullptr);
    EXPECT_EQ(Run(search, {&session}), Outcome::NoBus);
    EXPECT_TRUE(session.members.empty());
  }
  setenv("WAYLAND_DISPLAY", "wayland-0", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  {
    AccessibilityBusSearch search(nullptr);
    EXPECT_EQ(Run(search, {&session}), Outcome::NoBus);
  }
  unsetenv("NO_AT_BRIDGE");
  AccessibilityBusSearch search(nullptr);
  EXPECT_EQ(Run(search, {&session}), Outcome::NoBus);
  // The same bus served the two searches before, so exactly these two calls also show that
  // NO_AT_BRIDGE kept the search from asking.
  EXPECT_EQ(session.members, (std::vector<std::string>{"Hello", "GetAddress (not starting it)"}));
}

TEST_F(AccessibilityBusSearchTest, ABusThatRefusesOrIsNotThereIsTriedAgainAfterAPause) {
  Behaviour rejecting;
  rejecting.rejects = true;
  FakeBus refusing(folder_ / "refusing", rejecting);
  // "refusing" takes the connection but rejects the authentication; "absent" has no socket file at
  // all.
  for (const char* name : {"refusing", "absent"}) {
    SCOPED_TRACE(name);
    setenv("AT_SPI_BUS_ADDRESS", Address(name).c_str(), 1);
    AccessibilityBusSearch search(nullptr);
    EXPECT_EQ(Run(search, {&refusing}), Outcome::Waiting);
    EXPECT_EQ(search.Fd(), -1);
    // Seconds() counts down as time passes, so half a second is allowed between the failure and
    // this check.
    EXPECT_GT(search.Seconds(), AccessibilityBusSearch::kFirstPause - 0.5);
    EXPECT_LE(search.Seconds(), AccessibilityBusSearch::kFirstPause);
    // The refusal comes before any method call, so not even Hello may have been sent.
    EXPECT_TRUE(refusing.members.empty());
  }
}

}  // namespace
}  // namespace ui::linux
