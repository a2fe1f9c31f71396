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

// What the registry tells as readers come and go: a reader's deregistration takes one of its
// registrations, and a reader that left the bus (an empty event) takes all of its own alone.
TEST(AtspiEvents, ListenersFollowTheRegistrysReports) {
  Listeners listeners;
  listeners.Replace({{":1.4", "Object:StateChanged:"}, {":1.4", "Window"}});
  listeners.Registered(":1.7", "Object:TextChanged");
  listeners.Registered(":1.7", "Object:TextChanged");
  EXPECT_TRUE(listeners.Want("window:activate"));
  EXPECT_FALSE(listeners.Want("object:selection-changed"));

  listeners.Deregistered(":1.7", "Object:TextChanged");
  EXPECT_TRUE(listeners.Want("object:text-changed:insert")) << "the other registration stays";
  listeners.Deregistered(":1.7", "");
  EXPECT_FALSE(listeners.Want("object:text-changed:insert"));
  EXPECT_TRUE(listeners.Want("object:state-changed:focused")) << "another reader's stay";

  listeners.Deregistered(":1.4", "Window");
  EXPECT_FALSE(listeners.Want("window:activate"));
  listeners.Deregistered(":1.4", "");
  EXPECT_FALSE(listeners.Any());
}

}  // namespace
}  // namespace ui::linux::atspi
