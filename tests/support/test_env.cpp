#include "support/test_env.h"

#include "network/endpoints.h"
#include "util/preferences.h"
#include "util/timings.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

void useTestEnvironment() {
  QStandardPaths::setTestModeEnabled(true);
  // The desktop's thumbnail cache follows XDG_CACHE_HOME: a test never writes the user's.
  static QTemporaryDir cacheHome;
  qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome.path()));
  Preferences::resetInstance();
  QFile::remove(Preferences::defaultFilePath());
  Timings::reset();
}
