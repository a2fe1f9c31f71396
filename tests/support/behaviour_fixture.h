// The behaviour tests' fixture: each test runs the whole program on the headless backend in a
// fresh temporary working directory, with a chosen start moment and screen, and drives it as a
// person would. Shared by the sticker, options, about and start-up tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"
#include "program/state.h"
#include "ui/headless/driver.h"

namespace behaviour_test {

using namespace std::chrono_literals;

// A local moment from a date and a time of day.
ui::LocalMoment At(std::chrono::year_month_day date, std::chrono::hours h = 0h,
                   std::chrono::minutes m = 0min, std::chrono::seconds s = 0s);

// The settings record of a target date at 00:00, a stacking value and a language.
// The stacking a stored value asks for: -1 topmost, -2 not topmost, any other number none.
inline std::optional<ui::Stacking> StackingOf(std::int32_t insertAfter) {
  if (insertAfter == -1) return ui::Stacking::Topmost;
  if (insertAfter == -2) return ui::Stacking::NotTopmost;
  return std::nullopt;
}

core::SettingsRecord Record(std::chrono::year_month_day target, std::int32_t insertAfter,
                            std::uint8_t language);

class ProgramTest : public ::testing::Test {
 protected:
  ProgramTest();
  ~ProgramTest() override;

  // The settings file as the program would have written it, or any bytes.
  void WriteSettings(const core::SettingsRecord& record) const;
  void WriteBytes(const std::vector<std::uint8_t>& bytes) const;
  bool SettingsFileExists() const;
  std::vector<std::uint8_t> SettingsFileBytes() const;
  const std::filesystem::path& Dir() const { return dir_; }

  // Starts program::Main on a fresh program (ending one that runs); returns when it is idle.
  ui::headless::Program& Start(ui::headless::Options options = {});
  ui::headless::Program& Start(ui::LocalMoment start);
  // Ends the program and clears the program-wide state, as a new process would begin.
  void Stop();
  ui::headless::Program& P() { return *program_; }

  // Reads, failing the test when the window or control does not exist.
  ui::headless::WindowView Win(std::string_view window) const;
  ui::headless::ControlView Ctl(std::string_view window, std::string_view control,
                                int index = -1) const;
  std::string Caption(std::string_view window, std::string_view control, int index = -1) const {
    return Ctl(window, control, index).caption;
  }
  std::string Tooltip(std::string_view window, std::string_view control, int index = -1) const {
    return Ctl(window, control, index).tooltip;
  }
  // The selected item's text of a drop-down list; empty for none.
  std::string Selected(std::string_view window, std::string_view control) const;
  std::string StickerText() const { return Caption("ClockFrm", "MorvaneTxt"); }
  std::vector<ui::headless::StackingCall> StackingCalls() const {
    return program_->StackingCalls();
  }
  bool Modal(std::string_view window) const;

  // Clicks a sticker button and lets Action carry it out.
  void PressStickerButton(int index);
  // Chooses day, month (1-12) and year in the open options dialog.
  void ChooseDate(int day, int month, int year);

 private:
  std::filesystem::path oldCwd_;
  std::filesystem::path dir_;
  std::unique_ptr<ui::headless::Program> program_;
};

}  // namespace behaviour_test
