#include "platform/version.h"

// Written at build time into the build tree; it changes with every commit.
#include "version_info.h"

namespace zd::platform {

std::string_view ProgramVersion() { return ZDVOJKY_VERSION; }

std::string_view SourceCommit() { return ZDVOJKY_COMMIT; }

std::string VersionText() {
  std::string text(ProgramVersion());
  if (!SourceCommit().empty()) text += " (commit " + std::string(SourceCommit()) + ")";
  return text;
}

}  // namespace zd::platform
