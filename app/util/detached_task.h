#pragma once

#include "util/log.h"

#include <qcoro/qcorotask.h>
#include <QObject>
#include <QPointer>
#include <QString>

#include <exception>
#include <utility>

namespace detached_task_detail {
// Writes what escaped a detached task to the log, naming the task and its owner.
void logEscaped(const QPointer<QObject>& owner, const char* ownerClass, const char* what,
                const QString& error);

template <class T>
QCoro::Task<> watch(QPointer<QObject> owner, const char* ownerClass, const char* what,
                    QCoro::Task<T> task) {
  try {
    co_await task;
  } catch (const std::exception& e) {
    logEscaped(owner, ownerClass, what, QString::fromUtf8(e.what()));
  } catch (...) {
    logEscaped(owner, ownerClass, what, QStringLiteral("an exception of unknown type"));
  }
}
}  // namespace detached_task_detail

// Lets `task` (a coroutine already running up to its first suspension) run on to its end without
// anyone awaiting it. A detached task drops whatever escapes it without a word; through here the
// error is logged (category "telvane.app") with `what` and the owner's class. `owner` is the
// object whose member the task is (or that started it); it may die before the task ends (the
// task itself must check its own guard after every suspension); the log then says so.
// Every fire-and-forget task of the application goes through this function.
template <class T>
void startDetached(QObject* owner, const char* what, QCoro::Task<T>&& task) {
  const char* ownerClass = owner ? owner->metaObject()->className() : "no owner";
  detached_task_detail::watch<T>(QPointer<QObject>(owner), ownerClass, what, std::move(task));
}
