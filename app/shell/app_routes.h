#pragma once

#include <QString>

// Names of the navigator's routes.
namespace routes {
inline const QString enter = QStringLiteral("/");
inline const QString enterLoading = QStringLiteral("/enter/loading");
inline const QString home = QStringLiteral("/home");
inline const QString upgrade = QStringLiteral("/upgrade");
}  // namespace routes
