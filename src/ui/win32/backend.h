// The Win32 backend: native windows for the model, the event loops with the key preview, modal
// runs, the message box, the system's opener, the stacking, the clock and the screen.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "ui/backend.h"
#include "ui/win32/system_headers.h"

namespace ui::win32 {

class NativeWindow;

class Backend final : public ui::Backend {
 public:
  explicit Backend(HINSTANCE instance);
  ~Backend() override;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  std::unique_ptr<ui::Peer> CreatePeer(ui::Window& window) override;
  void RunModal(ui::Window& window) override;
  Area Screen() override;
  void ShowMessage(std::string_view prompt, std::string_view title) override;
  void OpenTarget(std::string_view target) override;
  void SetStacking(ui::Window& window, Stacking stacking) override;
  [[noreturn]] void End() override;
  LocalMoment Now() override;
  bool HandOver(std::string_view key) override;
  // The system's time or time zone was changed: the next Now asks for the local time afresh.
  void TimeChanged() { offsetMinute_ = -1; }
  // The primary monitor as the windows last placed themselves on it.
  void NoteScreen();
  // When the primary monitor is not what the windows last placed themselves on, each live
  // window places itself on the new one; true then.
  bool ScreenChanged();

  // The event loop once Main has returned; runs until WM_QUIT and returns its exit code.
  int Run();

  HINSTANCE Instance() const { return instance_; }
  // A hidden window that owns the dialogs, which keeps them off the taskbar.
  HWND Owner() const { return owner_; }

  // Native windows register while they are open. A window that closes during its own modal run
  // first gives the other windows their input back, so that the system can activate one of them.
  void Add(NativeWindow* window);
  void Remove(NativeWindow* window);

 private:
  struct ModalRun {
    HWND window;
    HWND previous;               // active before the run
    std::vector<HWND> disabled;  // the windows the run took the input from
  };

  NativeWindow* Find(HWND hwnd) const;
  // One message of any loop: the key preview, the dialog keys, then the usual dispatch.
  void Process(MSG& message);
  bool Preview(MSG& message);
  static void GiveBack(ModalRun& run);

  // A later start's word to the run it hands over to, posted to the run's hand-over window; and
  // how long that start looks for the window of a run that is still starting, or waits for the
  // key of one that is ending (2 s).
  static constexpr UINT kHandOverMessage = WM_APP + 8;
  static constexpr int kHandOverAttempts = 100;
  static constexpr DWORD kHandOverWaitMs = 20;

  HINSTANCE instance_;
  HWND owner_ = nullptr;
  HANDLE claim_ = nullptr;   // the folder's mutex, held while this run lives
  HWND handOver_ = nullptr;  // the window a later start in the folder writes to
  // The local time's offset from UTC, in milliseconds, as found in the UTC minute offsetMinute_.
  std::int64_t offsetMinute_ = -1;
  std::int64_t offset_ = 0;
  std::vector<NativeWindow*> windows_;
  std::vector<ModalRun*> modal_;  // innermost last
  RECT screen_{};
};

}  // namespace ui::win32
