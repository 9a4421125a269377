#include "support/test_env.h"

#include "network/endpoints.h"
#include "util/preferences.h"
#include "util/timings.h"

#include <QFile>
#include <QStandardPaths>

void useTestEnvironment() {
  QStandardPaths::setTestModeEnabled(true);
  Preferences::resetInstance();
  QFile::remove(Preferences::defaultFilePath());
  Timings::reset();
}
