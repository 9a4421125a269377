/*
 * Checks that StringX::adaptForOverflow puts a zero-width space (U+200B) before the first
 * character, between characters and after the last, so "ab" grows from two code units to five and
 * empty text becomes a single one.
 */
#include "ext/string_x.h"
#include "support/test_main.h"

#include <QTest>

using namespace Qt::StringLiterals;

class StringXTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void adaptForOverflow_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    const QString z(QChar(0x200B));
    QTest::newRow("empty") << QString() << z;
    QTest::newRow("two letters") << u"ab"_s << z + u"a"_s + z + u"b"_s + z;
    // A character outside the BMP stays one character.
    QTest::newRow("surrogate pair") << u"a😀"_s << z + u"a"_s + z + u"😀"_s + z;
  }
  void adaptForOverflow() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(StringX::adaptForOverflow(text), expected);
  }
};

TELVANE_GUILESS_TEST_MAIN(StringXTest)
#include "string_x_test.moc"
