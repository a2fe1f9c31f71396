// The headless backend: an in-memory implementation of the window services with a virtual clock.
// Windows exist, are shown, one is active, modal windows and message boxes block the others,
// timers tick in virtual time. The program runs on its own thread; the driver's thread hands it
// work and waits until it is idle, so only one of the two runs at any moment.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/accessible_tree.h"
#include "ui/backend.h"
#include "ui/headless/driver.h"

namespace ui::headless {

// The headless way of ending the program at once: End throws it, and so does the driver when it
// shuts a program down that still waits in some loop. It unwinds the program thread through every
// nested loop and handler to the thread's top, the only place that catches it; window code never
// catches it.
struct EndOfProgram {};

class HeadlessPeer;

class HeadlessBackend final : public Backend, public AccessibleListener {
 public:
  explicit HeadlessBackend(const Options& options);
  ~HeadlessBackend() override;
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  // --- Backend. RunModal, MessageBox and End belong to the program thread.
  std::unique_ptr<Peer> CreatePeer(Window& window) override;
  void RunModal(Window& window) override;
  Area Screen() override {
    return {options_.screenLeft, options_.screenTop, options_.screenWidth, options_.screenHeight};
  }
  // The display's new primary monitor, for the program thread's task that announces it.
  void SetScreen(const Area& screen) {
    options_.screenLeft = screen.left;
    options_.screenTop = screen.top;
    options_.screenWidth = screen.width;
    options_.screenHeight = screen.height;
  }
  double CharacterWidth() const { return options_.characterWidth; }
  void ShowMessage(std::string_view prompt, std::string_view title) override;
  void OpenTarget(std::string_view target) override;
  void SetStacking(Window& window, Stacking stacking) override;
  [[noreturn]] void End() override;
  LocalMoment Now() override { return clock_; }
  bool HandOver(std::string_view key) override;

  // --- The driver's side (the test thread). Each call returns once the program is idle again,
  // and rethrows an exception that escaped the program meanwhile.

  // Starts the program thread running `main`, then its top loop.
  void Start(std::function<void()> main);
  // Runs `task` on the program thread, in whatever loop it waits. The task sets `accepted` once
  // it takes the input (before raising events, which may end the program); Post returns that, or
  // false when the program no longer runs.
  bool Post(const std::function<void(bool& accepted)>& task);
  // Raises the virtual clock's target by `ms` and lets the program fire what is due up to it.
  void Advance(std::chrono::milliseconds ms);
  // Moves the clock, its target and every timer's due time by `delta`, with the program idle.
  void StepClock(std::chrono::milliseconds delta);
  // Empties the records of stacking calls, opened targets, message boxes and creations.
  void ClearRecords();
  // Unwinds the program thread if it still waits in a loop, and joins it.
  void Shutdown();
  // Runs `read` on the driver's thread while the program thread is idle.
  template <class F>
  auto Read(F read) const {
    RequireDriverThread();
    std::lock_guard lock(mutex_);
    return read();
  }
  // An exception that escaped and was not yet rethrown; taken by the caller.
  std::exception_ptr TakePending();

  // --- State, for the program thread's tasks and for reads while idle.
  bool Running() const { return started_ && !finished_; }
  bool Ended() const { return ended_; }
  // The window takes mouse and keyboard input: no modal window or message box stands above it.
  bool TakesInput(const Window& window) const;
  // The active window; nullptr for none (another program's window, or none at all).
  Window* Active() const;
  // Makes `window` the active one (nullptr: another program's window). The previously active
  // window, if any and different, gets its lost-focus event once.
  void Activate(Window* window);
  // The system (a window manager) put `window` at (left, top) by itself.
  void SystemMove(Window& window, Twips left, Twips top);
  // Where the native window of `window` stands, and how often it was moved back to the model's
  // place after a system's move.
  struct NativePlace {
    Twips left = 0, top = 0;
    int movesBack = 0;
  };
  NativePlace NativePlaceOf(const Window& window) const;
  bool MessageBoxOpen() const { return !boxes_.empty(); }
  // Dismisses the topmost message box; false when none is open.
  bool DismissMessageBox();

  const std::vector<StackingCall>& StackingCalls() const { return stackingCalls_; }
  const std::vector<std::string>& OpenedTargets() const { return openedTargets_; }
  const std::vector<MessageBoxShown>& MessageBoxes() const { return messageBoxes_; }
  const std::vector<std::string>& CreationOrder() const { return creationOrder_; }
  const std::vector<std::string>& HeldKeys() const { return heldKeys_; }
  const std::vector<std::string>& HandedOverTo() const { return handedOverTo_; }
  void RecordAccessibleEvents() { recordAccessible_ = true; }
  const std::vector<AccessibleEvent>& AccessibleEvents() const { return accessibleEvents_; }

 private:
  friend class HeadlessPeer;

  struct TimerSlot {
    std::uint64_t peer;  // serial of the peer that owns it; the slot dies with the peer
    Window* window;
    int id;
    int interval;
    LocalMoment due{};
    bool scheduled = false;  // enabled and waiting for its due time
    bool restarted = false;  // enabled anew while its tick ran: keeps the new schedule
  };

  HeadlessPeer* PeerOf(const Window& window) const;
  HeadlessPeer* PeerBySerial(std::uint64_t serial) const;
  void ShowPeer(HeadlessPeer& peer);
  void TakeKeyboard(HeadlessPeer& peer);
  void GiveFocusBack(HeadlessPeer& peer);
  void TimerChanged(std::uint64_t peer, int id);
  // Records what a screen reader is told, from the model's stream, once asked to.
  bool Listening() const override { return recordAccessible_; }
  void Heard(const Window& window, const AccessibleChange& change) override;
  void PeerClosed(std::uint64_t serial);

  // The program thread's loops. RunLoop returns when `done` holds; it runs queued tasks, fires due
  // timers, and otherwise hands the turn to the driver and waits.
  void ThreadBody(const std::function<void()>& main);
  void RunLoop(const std::function<bool()>& done);
  bool FireNextDue();
  static bool TickRunning(const TimerSlot& slot);
  void WaitForTurn();
  // Runs an event on the program thread; an exception escaping it is kept for the driver.
  void Dispatch(const std::function<void()>& event);
  void RequireProgramThread(const char* what) const;
  void RequireDriverThread() const;
  // Driver side, lock held: hands the turn to the program and waits until it is idle.
  void HandOver(std::unique_lock<std::mutex>& lock);
  void RethrowPending(std::unique_lock<std::mutex>& lock);

  Options options_;

  // The handoff. The program thread holds `mutex_` whenever it runs and releases it only while it
  // waits for its turn; the driver holds it while it reads or hands work over.
  mutable std::mutex mutex_;
  std::condition_variable turnChanged_;
  std::unique_lock<std::mutex>* programLock_ = nullptr;
  std::thread thread_;
  std::thread::id programThreadId_;
  bool programTurn_ = false;
  bool started_ = false;
  bool finished_ = false;
  bool stopping_ = false;
  bool ended_ = false;
  std::deque<std::function<void()>> tasks_;
  std::exception_ptr pending_;

  // Virtual time: the clock, and how far the driver lets it run.
  LocalMoment clock_;
  LocalMoment target_;

  std::uint64_t nextSerial_ = 1;
  std::uint64_t nextTimer_ = 1;
  std::map<std::uint64_t, HeadlessPeer*> peers_;  // by serial, which is creation order
  std::map<std::uint64_t, TimerSlot> timers_;     // by creation order: ties fire in that order
  // What stands modal, innermost last: a peer's serial, or 0 for a message box.
  std::vector<std::uint64_t> modal_;
  std::vector<char> boxes_;  // open message boxes, innermost last: dismissed yet
  std::uint64_t active_ = 0;
  std::vector<std::uint64_t> recent_;  // peers in order of activation, the latest last

  std::vector<StackingCall> stackingCalls_;
  std::vector<std::string> openedTargets_;
  std::vector<MessageBoxShown> messageBoxes_;
  std::vector<std::string> creationOrder_;
  std::vector<std::string> heldKeys_;      // the keys this run took (HandOver)
  std::vector<std::string> handedOverTo_;  // the keys of other runs it handed over to
  bool recordAccessible_ = false;
  std::vector<AccessibleEvent> accessibleEvents_;
};

}  // namespace ui::headless
