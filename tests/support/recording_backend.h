// A backend for the model's own tests: its services do nothing, and its peers write down every
// report the model makes to them and count the times they take the keyboard. A modal run does
// what the test gives it to do, and returns.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "ui/backend.h"
#include "ui/window.h"

namespace test {

using Report = std::pair<int, ui::Property>;

// A backend whose peers write down every report.
class RecordingBackend final : public ui::Backend {
 public:
  std::vector<Report> reports;
  int keyboardTaken = 0;
  std::function<void(ui::Window&)> duringModal;

  std::unique_ptr<ui::Peer> CreatePeer(ui::Window&) override {
    return std::make_unique<Peer>(reports, keyboardTaken);
  }
  void RunModal(ui::Window& window) override {
    if (duringModal) duringModal(window);
  }
  ui::Area Screen() override { return {0, 0, 15360, 11520}; }
  void ShowMessage(std::string_view, std::string_view) override {}
  void OpenTarget(std::string_view) override {}
  void SetStacking(ui::Window&, ui::Stacking) override {}
  [[noreturn]] void End() override { std::abort(); }
  ui::LocalMoment Now() override { return {}; }
  bool HandOver(std::string_view) override { return false; }

 private:
  class Peer final : public ui::Peer {
   public:
    Peer(std::vector<Report>& reports, int& keyboardTaken)
        : reports_(reports), keyboardTaken_(keyboardTaken) {}
    void WindowChanged() override {}
    void ControlChanged(int id, ui::Property what) override { reports_.emplace_back(id, what); }
    void Show() override {}
    void Hide() override {}
    std::intptr_t Handle() const override { return 1; }
    void TakeKeyboard() override { ++keyboardTaken_; }
    void GiveFocusBack() override {}

   private:
    std::vector<Report>& reports_;
    int& keyboardTaken_;
  };
};

}  // namespace test
