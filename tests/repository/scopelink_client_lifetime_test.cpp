// Destroying the file-service client while one of its operations waits for the telescope: the
// operation ends without touching the destroyed client and sends nothing more. Built with the
// address sanitizer, a use of the destroyed client shows up as a failure here.
#include "repository/scopelink_client.h"
#include "support/await_task.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"

#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using test_support::awaitTask;

namespace {

// Runs a task to its end and keeps its failure, so every operation can be awaited alike.
template <class T>
QCoro::Task<> settleScopelinkClientLifetime(QCoro::Task<T> task, std::exception_ptr* error) {
  try {
    co_await std::move(task);
  } catch (...) {
    *error = std::current_exception();
  }
}

struct Operation {
  const char* name;
  // The fault that keeps the operation waiting, and when it is waiting there.
  SimHttpFault fault;
  std::function<bool(const SimFileServer&)> waiting;
  std::function<QCoro::Task<>(ScopeLinkClient&, std::exception_ptr*)> start;
  const char* failure;  // the pending result's failure text
};

size_t requestsWith(const SimFileServer& server, const std::string& op) {
  size_t n = 0;
  for (const auto& r : server.requests())
    if (r.param("op") == op) ++n;
  return n;
}

std::vector<Operation> operations() {
  auto seen = [](std::string op) {
    return [op](const SimFileServer& s) { return requestsWith(s, op) > 0; };
  };
  return {
      {"listing",
       {.path = "/fm.cgi", .params = {{"op", "image"}, {"obj", "albums"}}, .hold = true},
       seen("image"),
       [](ScopeLinkClient& c, std::exception_ptr* e) {
         return settleScopelinkClientLifetime(c.getAllAlbums(), e);
       },
       "Operation canceled"},
      // The first of two deletes waits; the second delete and the listing must never be sent.
      {"batch delete",
       {.path = "/fm.cgi", .params = {{"op", "del"}, {"name", "IMG_0001.jpeg"}}, .hold = true},
       seen("del"),
       [](ScopeLinkClient& c, std::exception_ptr* e) {
         return settleScopelinkClientLifetime(
             c.deleteImages(AlbumItem{u"Album 1"_s}, {u"IMG_0001.jpeg"_s, u"IMG_0002.jpeg"_s}), e);
       },
       "Operation canceled"},
      {"clear all",
       {.path = "/fm.cgi", .params = {{"op", "onekey_clear"}}, .hold = true},
       seen("onekey_clear"),
       [](ScopeLinkClient& c, std::exception_ptr* e) {
         return settleScopelinkClientLifetime(c.deleteAllFiles(), e);
       },
       "Operation canceled"},
  };
}

}  // namespace

class ScopeLinkClientLifetimeTest : public QObject {
  Q_OBJECT

  std::unique_ptr<SimMedia> _media;

 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  void init() {
    _media = std::make_unique<SimMedia>();
    QVERIFY(_media->started());
  }

  void cleanup() {
    _media->server().releaseHeldReplies();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _media.reset();
  }

  void destroyedWhileWaiting_data() {
    QTest::addColumn<int>("row");
    const auto rows = operations();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i) QTest::newRow(rows[i].name) << i;
  }
  void destroyedWhileWaiting() {
    QFETCH(int, row);
    const Operation op = operations()[row];
    SimFileServer& server = _media->server();
    server.addFault(op.fault);
    std::exception_ptr error;

    auto client = std::make_unique<ScopeLinkClient>(_media->rootUrl());
    auto running = op.start(*client, &error);
    QTRY_VERIFY(op.waiting(server));
    const size_t requestsBefore = server.requests().size();
    client.reset();
    // The telescope answers after all: nothing may act on that answer for the gone client.
    server.releaseHeldReplies();
    awaitTask(std::move(running));

    QVERIFY(error);
    QCOMPARE(failureText(error), QString::fromLatin1(op.failure));
    QCOMPARE(server.requests().size(), requestsBefore);
  }
};

TELVANE_GUILESS_TEST_MAIN(ScopeLinkClientLifetimeTest)
#include "scopelink_client_lifetime_test.moc"
