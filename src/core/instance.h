// What tells one run of the program from another: runs in one working folder share the settings
// file, so a later start there hands over to the run that is there already.
#pragma once

#include <string>
#include <string_view>

namespace core {

// The working folder as the system names it whatever way it was reached: its full path with
// links resolved, on Windows in capitals, as the file system matches names without regard to
// case. Empty when the system cannot tell.
std::string WorkingFolderIdentity();

// The name under which a run in the folder `identity` is found: "MorvaneSticker-" and 16 hex
// digits of a hash of it. A name, never a path, fit for a named object, an X atom or a socket's
// name; the same folder gives the same name in every process.
std::string InstanceKey(std::string_view identity);

}  // namespace core
