#pragma once
// Program-wide set-up shared by the executable and the window tests.

#include "core/AppTitle.h"

class QApplication;
class QString;

namespace zd {

// Names the application, gives it its icon and makes Qt's own texts (dialog and message
// box buttons) Czech like the rest of the window.
void setUpApplication(QApplication& app);

}  // namespace zd
