#pragma once

#include <qcoro/qcorotask.h>
#include <QEventLoop>

#include <exception>
#include <optional>

// Runs `task` to its end in a nested event loop and returns its value, or rethrows what it
// threw. (QCoro::waitFor never returns when the task throws.)
namespace run_task_detail {
template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::optional<T>& value, std::exception_ptr& error,
                    bool& done, QEventLoop& loop) {
  try {
    value.emplace(co_await task);
  } catch (...) {
    error = std::current_exception();
  }
  done = true;
  loop.quit();
}
}  // namespace run_task_detail

template <class T>
T runTask(QCoro::Task<T> task) {
  QEventLoop loop;
  std::optional<T> value;
  std::exception_ptr error;
  bool done = false;
  run_task_detail::drive(std::move(task), value, error, done, loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}
