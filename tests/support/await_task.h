#pragma once

#include <qcoro/qcorotask.h>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

// Runs the event loop until `task` completes and returns its result or rethrows its failure
// (QCoro::waitFor would wait forever for a task that throws). A task still running after
// `limit` is a test failure, reported as std::runtime_error.
namespace test_support {

namespace detail {
template <class T>
QCoro::Task<> runInto(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error,
                      bool* done, QEventLoop* loop) {
  try {
    result->emplace(co_await std::move(task));
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}

inline QCoro::Task<> runVoid(QCoro::Task<> task, std::exception_ptr* error, bool* done,
                             QEventLoop* loop) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
  *done = true;
  loop->quit();
}
}  // namespace detail

template <class T>
T awaitTask(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(120)) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  std::optional<T> result;
  [[maybe_unused]] auto runner = detail::runInto(std::move(task), &result, &error, &done, &loop);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  if (!done) loop.exec();
  if (!done) throw std::runtime_error("the task did not complete in time");
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void awaitTask(QCoro::Task<> task,
                      std::chrono::milliseconds limit = std::chrono::seconds(120)) {
  QEventLoop loop;
  std::exception_ptr error;
  bool done = false;
  [[maybe_unused]] auto runner = detail::runVoid(std::move(task), &error, &done, &loop);
  QTimer::singleShot(limit, &loop, &QEventLoop::quit);
  if (!done) loop.exec();
  if (!done) throw std::runtime_error("the task did not complete in time");
  if (error) std::rethrow_exception(error);
}

// The failure of `task`, or null when it succeeds.
template <class T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
  try {
    awaitTask(std::move(task));
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

}  // namespace test_support
