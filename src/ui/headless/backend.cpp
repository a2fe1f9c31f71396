// The headless backend: windows, activation, modal loops, message boxes and timers in memory, on
// a virtual clock, with the program on its own thread handing turns to the driver.
#include "ui/headless/backend.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "ui/pixels.h"

namespace ui::headless {

using std::chrono::milliseconds;

// A native window in memory. Its handle is 0x1000 plus its creation number.
class HeadlessPeer final : public Peer {
 public:
  HeadlessPeer(HeadlessBackend& backend, Window& window, std::uint64_t serial)
      : backend_(backend), window_(window), serial_(serial) {}
  // The destructor goes through Hide, so the backend forgets the peer whether it was hidden first
  // or simply destroyed.
  ~HeadlessPeer() override { Hide(); }
  HeadlessPeer(const HeadlessPeer&) = delete;
  HeadlessPeer& operator=(const HeadlessPeer&) = delete;

  // The native window stands where the program put it.
  void WindowChanged() override {
    left = window_.Left();
    top = window_.Top();
  }
  void ControlChanged(int id, Property what) override {
    if (what == Property::TimerEnabled) backend_.TimerChanged(serial_, id);
  }
  void Show() override { backend_.ShowPeer(*this); }
  void Hide() override {
    if (closed_) return;
    closed_ = true;
    shown = false;
    backend_.PeerClosed(serial_);
  }
  std::intptr_t Handle() const override { return 0x1000 + static_cast<std::intptr_t>(serial_); }
  void TakeKeyboard() override { backend_.TakeKeyboard(*this); }
  void GiveFocusBack() override { backend_.GiveFocusBack(*this); }

  // The system put the window at (x, y) by itself: a window the user may move is recorded there;
  // one the program places alone goes back to the model's place, unless the model gives up on a
  // place the system keeps refusing.
  void SystemMoved(Twips x, Twips y) {
    left = x;
    top = y;
    if (UserMayMove(window_)) {
      input::Placed(window_, x, y, window_.Width(), window_.Height());
    } else if (x == window_.Left() && y == window_.Top()) {
      MoveBackOf(window_).Arrived();
    } else if (MoveBackOf(window_).Refused(x, y)) {
      WindowChanged();
      ++movesBack;
    }
  }

  Window& TheWindow() const { return window_; }
  std::uint64_t Serial() const { return serial_; }
  bool shown = false;
  bool placed = false;       // placed by the system on its first showing
  std::uint64_t before = 0;  // the window active before TakeKeyboard; 0 another program's
  Twips left = 0, top = 0;   // where the native window stands
  int movesBack = 0;         // moves back to the model's place after the system's moves

 private:
  HeadlessBackend& backend_;
  Window& window_;
  std::uint64_t serial_;
  bool closed_ = false;
};

HeadlessBackend::HeadlessBackend(const Options& options)
    : options_(options), clock_(options.start), target_(options.start) {}

// The thread must be joined before the members go: it uses them, and destroying a joinable
// std::thread terminates the process.
HeadlessBackend::~HeadlessBackend() {
  Shutdown();
}

// --- the driver's side -----------------------------------------------------------------------

void HeadlessBackend::Start(std::function<void()> main) {
  // The lock is taken before the thread exists, so ThreadBody blocks on `mutex_` until the wait
  // below releases it. By then `programThreadId_` is set, and the thread checks can rely on it.
  std::unique_lock lock(mutex_);
  if (started_) throw std::logic_error("the headless program was started already");
  started_ = true;
  programTurn_ = true;
  thread_ = std::thread([this, main = std::move(main)] { ThreadBody(main); });
  programThreadId_ = thread_.get_id();
  // The turn comes back when `main` has returned to the top loop and gone idle, when it waits in a
  // modal loop, or when the program has finished.
  turnChanged_.wait(lock, [this] { return !programTurn_; });
  RethrowPending(lock);
}

bool HeadlessBackend::Post(const std::function<void(bool& accepted)>& task) {
  RequireDriverThread();
  std::unique_lock lock(mutex_);
  if (!Running()) return false;
  bool accepted = false;
  // HandOver can return while the task still waits in a nested loop, for example under a message
  // box it opened. Post then reports what `accepted` held at that moment.
  tasks_.emplace_back([&accepted, &task] { task(accepted); });
  HandOver(lock);
  RethrowPending(lock);
  return accepted;
}

void HeadlessBackend::Advance(std::chrono::milliseconds ms) {
  RequireDriverThread();
  std::unique_lock lock(mutex_);
  // Virtual time is advanced forwards only: zero or a negative amount does nothing, not even a
  // turn for the program.
  if (!Running() || ms.count() <= 0) return;
  target_ += ms;
  HandOver(lock);
  RethrowPending(lock);
}

// Clock, target and due times move together, so the time left on each timer stays the same: with
// the clock at 1000 and a tick due at 1300, a step of 5000 gives 6000 and 6300. The program gets
// no turn, so nothing ticks here.
void HeadlessBackend::StepClock(std::chrono::milliseconds delta) {
  RequireDriverThread();
  std::lock_guard lock(mutex_);
  clock_ += delta;
  target_ += delta;
  for (auto& [key, slot] : timers_) slot.due += delta;
}

void HeadlessBackend::ClearRecords() {
  RequireDriverThread();
  std::lock_guard lock(mutex_);
  // Swapping with an empty temporary also releases the storage, which clear() need not do.
  std::vector<StackingCall>().swap(stackingCalls_);
  std::vector<std::string>().swap(openedTargets_);
  std::vector<MessageBoxShown>().swap(messageBoxes_);
  std::vector<std::string>().swap(creationOrder_);
  std::vector<AccessibleEvent>().swap(accessibleEvents_);
}

void HeadlessBackend::Heard(const Window& window, const AccessibleChange& change) {
  if (!recordAccessible_) return;
  accessibleEvents_.push_back({std::string(window.Design().name), change});
}

void HeadlessBackend::Shutdown() {
  {
    std::unique_lock lock(mutex_);
    // Nothing needs unwinding if the program never started or has finished. Otherwise the woken
    // thread sees `stopping_` in WaitForTurn and throws. The wait is for `finished_`, since that
    // is set only at the thread's top.
    if (thread_.joinable() && !finished_) {
      stopping_ = true;
      programTurn_ = true;
      turnChanged_.notify_all();
      turnChanged_.wait(lock, [this] { return finished_; });
    }
  }
  // A program that finished by itself is still joinable, so the join stands outside the test
  // above.
  if (thread_.joinable()) thread_.join();
}

std::exception_ptr HeadlessBackend::TakePending() {
  std::lock_guard lock(mutex_);
  return std::exchange(pending_, nullptr);
}

void HeadlessBackend::HandOver(std::unique_lock<std::mutex>& lock) {
  // Both sides share one condition variable, so each waits on a predicate over `programTurn_`. The
  // wait releases `mutex_`, and that is what lets the program thread run.
  programTurn_ = true;
  turnChanged_.notify_all();
  turnChanged_.wait(lock, [this] { return !programTurn_; });
}

void HeadlessBackend::RethrowPending(std::unique_lock<std::mutex>& lock) {
  if (!pending_) return;
  // Clearing `pending_` before the throw makes each kept exception surface once.
  std::exception_ptr e = std::exchange(pending_, nullptr);
  lock.unlock();
  std::rethrow_exception(e);
}

// --- the program thread ----------------------------------------------------------------------

void HeadlessBackend::ThreadBody(const std::function<void()>& main) {
  std::unique_lock lock(mutex_);
  // WaitForTurn may run many loops deep but must wait on this very lock, so it is reached through
  // a pointer. The pointer is cleared below, before the lock goes out of scope.
  programLock_ = &lock;
  turnChanged_.wait(lock, [this] { return programTurn_; });
  try {
    if (stopping_) throw EndOfProgram{};
    main();
    RunLoop([] { return false; });  // the top loop; left only by unwinding
  } catch (const EndOfProgram&) {
    // The program ended at once, or the driver shut it down.
  } catch (...) {
    // An exception from `main` itself ends the program, as the top loop is never entered. One from
    // a later event is caught in Dispatch and the loop goes on. In both places the first
    // unreported exception is kept.
    if (!pending_) pending_ = std::current_exception();
  }
  programLock_ = nullptr;
  // Both flags change under the lock before the notify: Start and HandOver wait for the turn,
  // Shutdown waits for `finished_`.
  finished_ = true;
  programTurn_ = false;
  turnChanged_.notify_all();
}

void HeadlessBackend::RunLoop(const std::function<bool()>& done) {
  // The condition is tested again after each task or tick, so a modal loop returns as soon as its
  // window has closed and leaves further work to the loop outside it. Queued tasks go before due
  // timers.
  while (!done()) {
    if (stopping_) throw EndOfProgram{};
    if (!tasks_.empty()) {
      // The task leaves the queue before it runs, because it may enter a nested RunLoop on the
      // same queue, which would otherwise run it again.
      std::function<void()> task = std::move(tasks_.front());
      tasks_.pop_front();
      Dispatch(task);
      continue;
    }
    if (FireNextDue()) continue;
    // Nothing is due up to the target: the clock reaches it and the program is idle.
    clock_ = std::max(clock_, target_);
    WaitForTurn();
  }
}

void HeadlessBackend::WaitForTurn() {
  programTurn_ = false;
  turnChanged_.notify_all();
  turnChanged_.wait(*programLock_, [this] { return programTurn_; });
  if (stopping_) throw EndOfProgram{};
}

void HeadlessBackend::Dispatch(const std::function<void()>& event) {
  try {
    event();
  } catch (const EndOfProgram&) {
    // Ending the program must unwind every nested loop, so this one exception passes through.
    // Others stop here, and a modal loop survives a failing handler.
    throw;
  } catch (...) {
    if (!pending_) pending_ = std::current_exception();
  }
}

// The model decides whether a tick runs; a timer is not due while its own tick waits.
bool HeadlessBackend::TickRunning(const TimerSlot& slot) {
  return StateOf(*slot.window, slot.id).tickRunning;
}

bool HeadlessBackend::FireNextDue() {
  auto next = timers_.end();
  for (auto it = timers_.begin(); it != timers_.end(); ++it) {
    const TimerSlot& slot = it->second;
    // A due time equal to the target counts as due. The test for a running tick keeps a nested
    // loop from entering the same timer again.
    if (!slot.scheduled || TickRunning(slot) || slot.due > target_) continue;
    // The strict comparison leaves ties to the slot met first, the one created earlier.
    if (next == timers_.end() || slot.due < next->second.due) next = it;
  }
  if (next == timers_.end()) return false;

  // The key is kept because the slot may be erased during the tick; it is looked up again
  // afterwards.
  const std::uint64_t key = next->first;
  TimerSlot& slot = next->second;
  const LocalMoment due = slot.due;
  // The clock jumps to the due time but never back. With an interval of 100, Advance(250) from 0
  // ticks at 100 and 200 and then idles at 250.
  clock_ = std::max(clock_, due);
  // Cleared before the tick, so that afterwards it tells only of a restart made during this tick.
  slot.restarted = false;
  Window* window = slot.window;
  const int id = slot.id;
  // The tick may wait in a nested loop, and may close (and so release) its window: nothing of
  // the window is touched afterwards, only the slot, which is gone if the window closed.
  Dispatch([window, id] { ui::input::TimerTick(*window, id); });

  auto again = timers_.find(key);
  if (again != timers_.end()) {
    TimerSlot& after = again->second;
    // The next tick counts from the due time, so the rhythm does not drift: due at 1100 with
    // interval 100 gives 1200. If the tick waited in a message box until 1450, the next is due at
    // 1450, one tick in place of those missed.
    if (after.scheduled && !after.restarted)
      after.due = std::max(due + milliseconds(after.interval), clock_);
  }
  return true;
}

void HeadlessBackend::RequireProgramThread(const char* what) const {
  if (std::this_thread::get_id() != programThreadId_ || programLock_ == nullptr) {
    throw std::logic_error(std::string(what) + " outside the headless program's thread");
  }
}

void HeadlessBackend::RequireDriverThread() const {
  // The program thread holds the lock while it runs: the driver used from there would deadlock.
  if (std::this_thread::get_id() == programThreadId_) {
    throw std::logic_error("the headless driver was used from the program's own thread");
  }
}

// --- Backend -----------------------------------------------------------------------------------

std::unique_ptr<Peer> HeadlessBackend::CreatePeer(Window& window) {
  const std::uint64_t serial = nextSerial_++;
  auto peer = std::make_unique<HeadlessPeer>(*this, window, serial);
  // The map only borrows the peer; the caller owns it, and PeerClosed removes the entry before the
  // peer is gone.
  peers_[serial] = peer.get();
  creationOrder_.emplace_back(window.Design().name);
  for (int id = 0; id < ControlCount(window); ++id) {
    const ControlState& c = StateOf(window, id);
    // Every timer gets a slot, even a disabled one, because TimerChanged only looks slots up and
    // never adds them.
    if (c.design->kind != Kind::Timer) continue;
    TimerSlot slot{serial, &window, id, c.design->interval};
    // An interval of 0 must never be scheduled: its next due time would not move on, and RunLoop
    // would fire it without end.
    slot.scheduled = c.timerEnabled && slot.interval > 0;
    slot.due = clock_ + milliseconds(slot.interval);
    timers_[nextTimer_++] = slot;
  }
  return peer;
}

void HeadlessBackend::RunModal(Window& window) {
  RequireProgramThread("RunModal");
  HeadlessPeer* peer = PeerOf(window);
  if (peer == nullptr) return;  // closed already
  // The serial goes on the stack before ShowPeer, since TakesInput must find this window on top
  // for it to be activated. The guard pops it even when an exception unwinds the loop.
  modal_.push_back(peer->Serial());
  struct Pop {
    std::vector<std::uint64_t>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{modal_};
  ShowPeer(*peer);
  // `window` outlives this loop: ShowModal holds its events until the modal run returns.
  RunLoop([&window] { return window.Closed(); });
}

void HeadlessBackend::ShowMessage(std::string_view prompt, std::string_view title) {
  RequireProgramThread("MessageBox");
  // Recorded before the wait, so the driver can read the text while the box is still open.
  messageBoxes_.push_back({std::string(prompt), std::string(title)});
  // No peer has serial 0, so while this entry is on top TakesInput refuses every window.
  modal_.push_back(0);
  boxes_.push_back(0);
  struct Pop {
    HeadlessBackend& backend;
    ~Pop() {
      backend.boxes_.pop_back();
      backend.modal_.pop_back();
    }
  } pop{*this};
  // A tick may open a second box while this one waits. Each loop therefore watches its own entry,
  // not the last one.
  const std::size_t index = boxes_.size() - 1;
  RunLoop([this, index] { return boxes_[index] != 0; });
}

void HeadlessBackend::OpenTarget(std::string_view target) {
  openedTargets_.emplace_back(target);
}

void HeadlessBackend::SetStacking(Window& window, Stacking stacking) {
  stackingCalls_.push_back({HandleOf(window), stacking});
}

void HeadlessBackend::End() {
  RequireProgramThread("End");
  // Set only here, so Ended() tells a program that ended itself from one that Shutdown unwound.
  ended_ = true;
  throw EndOfProgram{};
}

// --- windows, activation, input --------------------------------------------------------------

HeadlessPeer* HeadlessBackend::PeerOf(const Window& window) const {
  for (const auto& [serial, peer] : peers_) {
    if (&peer->TheWindow() == &window) return peer;
  }
  return nullptr;
}

HeadlessPeer* HeadlessBackend::PeerBySerial(std::uint64_t serial) const {
  auto it = peers_.find(serial);
  return it == peers_.end() ? nullptr : it->second;
}

bool HeadlessBackend::TakesInput(const Window& window) const {
  const HeadlessPeer* peer = PeerOf(window);
  if (peer == nullptr) return false;
  // With `modal_` holding 3 and then 0, no window takes input; once the box is popped, only the
  // window with serial 3 does.
  return modal_.empty() || modal_.back() == peer->Serial();
}

Window* HeadlessBackend::Active() const {
  HeadlessPeer* peer = PeerBySerial(active_);
  return peer == nullptr ? nullptr : &peer->TheWindow();
}

void HeadlessBackend::Activate(Window* window) {
  HeadlessPeer* peer = window == nullptr ? nullptr : PeerOf(*window);
  const std::uint64_t serial = peer == nullptr ? 0 : peer->Serial();
  if (serial == active_) return;
  const std::uint64_t previous = active_;
  active_ = serial;
  if (serial != 0) {
    recent_.erase(std::remove(recent_.begin(), recent_.end(), serial), recent_.end());
    recent_.push_back(serial);
  }
  if (HeadlessPeer* lost = PeerBySerial(previous)) {
    accessible::Active(lost->TheWindow(), false);
    input::LostFocus(lost->TheWindow());
  }
  if (peer != nullptr) accessible::Active(peer->TheWindow(), true);
}

void HeadlessBackend::ShowPeer(HeadlessPeer& peer) {
  Window& window = peer.TheWindow();
  peer.shown = true;
  if (!peer.placed) {
    peer.placed = true;
    if (window.Design().startPosition == StartPosition::CenterScreen) {
      // In twips, one twip a pixel: the model's rule for a centred window.
      const Area screen = Screen();
      const Box centred = CentredIn(Box{screen.left, screen.top, screen.width, screen.height},
                                    window.Width(), window.Height());
      input::Placed(window, centred.x, centred.y, window.Width(), window.Height());
    }
    peer.WindowChanged();
  }
  // A window shown while another stands modal appears without taking the activation.
  if (TakesInput(window)) Activate(&window);
}

void HeadlessBackend::TakeKeyboard(HeadlessPeer& peer) {
  Window& window = peer.TheWindow();
  if (!peer.shown || !TakesInput(window)) return;
  if (active_ != peer.Serial()) peer.before = active_;
  Activate(&window);
}

void HeadlessBackend::GiveFocusBack(HeadlessPeer& peer) {
  if (active_ != peer.Serial()) return;
  HeadlessPeer* before = PeerBySerial(peer.before);
  Activate(before != nullptr && before->shown ? &before->TheWindow() : nullptr);
}

bool HeadlessBackend::HandOver(std::string_view key) {
  const std::string name(key);
  if (std::find(options_.runningKeys.begin(), options_.runningKeys.end(), name) !=
      options_.runningKeys.end()) {
    handedOverTo_.push_back(name);
    return true;
  }
  heldKeys_.push_back(name);
  return false;
}

void HeadlessBackend::SystemMove(Window& window, Twips left, Twips top) {
  if (HeadlessPeer* peer = PeerOf(window)) peer->SystemMoved(left, top);
}

HeadlessBackend::NativePlace HeadlessBackend::NativePlaceOf(const Window& window) const {
  const HeadlessPeer* peer = PeerOf(window);
  if (peer == nullptr) return {};
  return {peer->left, peer->top, peer->movesBack};
}

void HeadlessBackend::TimerChanged(std::uint64_t peer, int id) {
  for (auto& [key, slot] : timers_) {
    // Control ids repeat from window to window, so the peer's serial is needed as well.
    if (slot.peer != peer || slot.id != id) continue;
    if (StateOf(*slot.window, id).timerEnabled) {
      // Enabling a stopped timer starts a new interval from now.
      slot.scheduled = slot.interval > 0;
      slot.due = clock_ + milliseconds(slot.interval);
      slot.restarted = true;
    } else {
      slot.scheduled = false;
    }
    return;
  }
}

void HeadlessBackend::PeerClosed(std::uint64_t serial) {
  peers_.erase(serial);
  std::erase_if(timers_, [serial](const auto& entry) { return entry.second.peer == serial; });
  recent_.erase(std::remove(recent_.begin(), recent_.end(), serial), recent_.end());
  if (active_ != serial) return;
  // Closing the active window hands the activation back to the window that had it before (the
  // owner of a modal dialog, say), without events; none when no shown window is left.
  active_ = 0;
  for (auto it = recent_.rbegin(); it != recent_.rend(); ++it) {
    HeadlessPeer* peer = PeerBySerial(*it);
    if (peer != nullptr && peer->shown) {
      active_ = *it;
      accessible::Active(peer->TheWindow(), true);
      break;
    }
  }
}

bool HeadlessBackend::DismissMessageBox() {
  if (boxes_.empty()) return false;
  // Only a mark: the box closes when its own loop next tests its entry, after the current task has
  // returned.
  boxes_.back() = 1;
  return true;
}

}  // namespace ui::headless
