// Window names from the model's accessible tree, which knows a window's value and its texts.
#include "ui/linux/listed_name.h"

#include "core/language.h"
#include "ui/accessible_tree.h"

namespace ui::linux {

std::string ListedName(const ui::Window& model) {
  if (!model.Caption().empty()) return model.Caption();
  const ui::AccessibleTree tree = ui::BuildAccessibleTree(model);
  if (tree.front().value.empty()) {
    for (const ui::AccessibleNode& node : tree) {
      if (node.role == ui::AccessibleRole::Text && !node.name.empty()) return node.name;
    }
  }
  return std::string(core::kProgramName);
}

}  // namespace ui::linux
