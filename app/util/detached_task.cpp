/*
 * Writes the warning for an exception that ended a detached task, in the form "Class::what failed:
 * error".
 */
#include "util/detached_task.h"

namespace detached_task_detail {

// The class name comes as text because the owner may already be gone; whether it still lives is
// tested only here.
void logEscaped(const QPointer<QObject>& owner, const char* ownerClass, const char* what,
                const QString& error) {
  qCWarning(lcApp).noquote() << QString::fromLatin1(ownerClass) + QStringLiteral("::") +
                                    QString::fromLatin1(what) +
                                    (owner ? QStringLiteral(" failed: ")
                                           : QStringLiteral(" failed after its owner ended: ")) +
                                    error;
}

}  // namespace detached_task_detail
