#pragma once

#include <QLoggingCategory>

// One category per area. The lines go to stderr and the log file (util/log_file.h); passphrases
// and passwords are never logged.
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcBloc)
Q_DECLARE_LOGGING_CATEGORY(lcCmd)
Q_DECLARE_LOGGING_CATEGORY(lcHttp)
Q_DECLARE_LOGGING_CATEGORY(lcDiscover)
Q_DECLARE_LOGGING_CATEGORY(lcUpgrade)
Q_DECLARE_LOGGING_CATEGORY(lcUi)
