#pragma once
// What this build of the program is: the project's version and, when it was built from a
// git checkout, the commit. Both programs show the same text.

#include <string>
#include <string_view>

namespace zd::platform {

// The project's version number, "0.1.0".
std::string_view ProgramVersion();

// The abbreviated commit the program was built from; empty when it was built from
// sources outside a git checkout.
std::string_view SourceCommit();

// "0.1.0 (commit 5a90ad0c1f)", or only the number without a commit.
std::string VersionText();

}  // namespace zd::platform
