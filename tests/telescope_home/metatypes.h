#pragma once

// Types that more than one of the telescope tab's tests put in Qt Test data tables, declared once:
// the folder's tests are compiled together (tests/CMakeLists.txt).

#include "telescope_home/bloc/telescope_home_state.h"

#include <QMetaType>
#include <QString>

#include <optional>

Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(UpgradeStatus)
