// The text shown for a failed request.
#include "repository/business_error.h"
#include "support/test_main.h"

#include <QTest>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

// Checks that convertHttpError yields an exception's own message, whether it gets the exception
// itself or an exception_ptr; for a JSON parse failure it looks just for "parse error" within the
// text.
class BusinessErrorTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void convertHttpErrorText() {
    QCOMPARE(convertHttpError(BusinessError(u"Not Found"_s)), u"Not Found"_s);
    QCOMPARE(convertHttpError(HttpTransportError(u"Connection refused"_s)),
             u"Connection refused"_s);
    QCOMPARE(convertHttpError(std::runtime_error("disk full")), u"disk full"_s);
    QCOMPARE(convertHttpError(std::make_exception_ptr(BusinessError(u"ä"_s))), u"ä"_s);
    // Without this flag the test would also pass if parse accepted the text and the catch block
    // never ran.
    bool thrown = false;
    try {
      const auto json = nlohmann::json::parse("<html>");
    } catch (const std::exception& e) {
      thrown = true;
      QVERIFY(convertHttpError(e).contains(u"parse error"_s));
    }
    QVERIFY(thrown);
  }
};

TELVANE_GUILESS_TEST_MAIN(BusinessErrorTest)
#include "business_error_test.moc"
