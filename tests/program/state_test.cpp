// The state the whole program shares, back to how the process starts.
#include "program/state.h"

#include <gtest/gtest.h>

#include <optional>

#include "core/settings.h"

namespace {

TEST(ProgramState, ResetRestoresTheStartState) {
  // Each value set here differs from its start value, so a field that the reset misses fails its
  // own check below.
  program::Settings = core::SettingsRecord{45650.0, -2, 1};
  program::DayUnit = "Tage";
  program::HourUnit = "Std";
  program::MinuteUnit = "Min";
  program::SecondUnit = "Sek";
  program::LanguageInForce = 1;

  program::ResetProgramState();

  EXPECT_EQ(program::Settings.TargetDate, 0.0);
  // Neither -1 nor -2, the two values that change the stacking.
  EXPECT_EQ(program::Settings.InsertAfter, 0);
  EXPECT_EQ(program::Settings.Language, 0);
  EXPECT_EQ(program::DayUnit, "");
  EXPECT_EQ(program::HourUnit, "");
  EXPECT_EQ(program::MinuteUnit, "");
  EXPECT_EQ(program::SecondUnit, "");
  // Empty rather than 0, since 0 is the code for English.
  EXPECT_EQ(program::LanguageInForce, std::nullopt);
}

}  // namespace
