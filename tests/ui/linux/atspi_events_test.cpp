// Which events the accessibility bridge sends for the registrations readers made, as the
// registry tells them (D-Bus's spelling) or as readers wrote them.
#include "ui/linux/atspi_events.h"

#include <gtest/gtest.h>

namespace ui::linux::atspi {
namespace {

TEST(AtspiEvents, ARegistrationAsksForTheEventsItNamesInEitherSpelling) {
  struct Case {
    const char* wanted;
    const char* event;
    bool asks;
  };
  static constexpr Case kCases[] = {
      // As the registry tells them.
      {"Object", "object:state-changed:focused", true},
      {"Window", "window:activate", true},
      {"Window", "object:state-changed:focused", false},
      {"Object:StateChanged:", "object:state-changed:focused", true},
      {"Object:StateChanged:focused", "object:state-changed:focused", true},
      {"Object:StateChanged:focused", "object:state-changed:checked", false},
      {"Object:PropertyChange:AccessibleName", "object:property-change:accessible-name", true},
      {"Object:TextChanged", "object:text-changed:insert", true},
      {"Object:TextChanged:Insert", "object:text-changed:delete", false},
      {"Object:SelectionChanged", "object:selection-changed", true},
      {"Object:ChildrenChanged", "object:selection-changed", false},
      // As readers write them.
      {"object:state-changed", "object:state-changed:pressed", true},
      {"object:text-changed:insert:system", "object:text-changed:insert", true},
      {"window:", "window:deactivate", true},
      {"focus:", "object:state-changed:focused", false},
      // A name that only begins another is not it.
      {"Object:State", "object:state-changed:focused", false},
      {"Win", "window:create", false},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(Asks(c.wanted, c.event), c.asks) << c.wanted << " for " << c.event;
  }
}

}  // namespace
}  // namespace ui::linux::atspi
