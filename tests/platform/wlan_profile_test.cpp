/*
 * Checks the WLAN profile by round trip: each SSID and passphrase goes into a document, which Qt's
 * XML reader parses back and which must yield the original strings. leaves() flattens the document
 * into a map from path to text, and profileDocument() compares that map for every data row.
 * Element order is then checked on the raw text, because a QMap sorts by key and loses it.
 * Malformed UTF-8 is tested directly on xmlEscapeAscii().
 */
#include "platform/wlan_profile.h"
#include "support/test_main.h"

#include <QMap>
#include <QTest>
#include <QXmlStreamReader>

namespace {
// Element path ("WLANProfile/name") -> text, for every leaf of the document. Fails on a
// document that is not well-formed.
QMap<QString, QString> leaves(const std::string& xml, QString* error, QString* rootNamespace,
                              QString* encoding) {
  QMap<QString, QString> out;
  QXmlStreamReader r(QByteArray::fromStdString(xml));
  QStringList path;
  // Runs parallel to path: both are pushed at a start tag and popped at an end tag, so last()
  // describes the open element.
  QList<bool> hasChild;
  QString text;
  while (!r.atEnd()) {
    r.readNext();
    if (r.isStartDocument()) *encoding = r.documentEncoding().toString();
    if (r.isStartElement()) {
      if (path.isEmpty()) *rootNamespace = r.namespaceUri().toString();
      if (!hasChild.isEmpty()) hasChild.last() = true;
      path << r.name().toString();
      hasChild << false;
      // Drops whitespace between a parent's tag and its first child, so it cannot leak into the
      // child's text.
      text.clear();
    } else if (r.isCharacters()) {
      // Appends because the reader may report one element's text in several pieces.
      text += r.text();
    } else if (r.isEndElement()) {
      // In <SSID><name>x</name></SSID>, only "SSID/name" is stored, since SSID was marked as
      // having a child.
      if (!hasChild.last()) out[path.join(QLatin1Char('/'))] = text;
      text.clear();
      path.removeLast();
      hasChild.removeLast();
    }
  }
  // atEnd() is also true after a parse error, so the loop stops there and the error is picked up
  // here.
  if (r.hasError()) *error = r.errorString();
  return out;
}
}  // namespace

class WlanProfileTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void profileDocument_data() {
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("passphrase");
    QTest::newRow("plain") << QStringLiteral("STL_1234") << QStringLiteral("12345678");
    QTest::newRow("ampersand and less-than")
        << QStringLiteral("STL_a&b<c") << QStringLiteral("p&ss<w>rd");
    QTest::newRow("quotes") << QStringLiteral("vela \"x\" 'y'") << QStringLiteral("\"'\"'1234");
    // These strings must come back literally: "&amp;" stays five characters and does not turn into
    // "&".
    QTest::newRow("entity lookalike")
        << QStringLiteral("STL_&amp;") << QStringLiteral("&#x41;&lt;");
    // Covers UTF-8 sequences of two, three and four bytes.
    QTest::newRow("non-ASCII") << QStringLiteral("vela\u00e9\u661f")
                               << QStringLiteral("p\u00e4ss\U0001F52D!");
    QTest::newRow("blanks kept") << QStringLiteral("STL_ x ") << QStringLiteral("  pass  ");
  }
  void profileDocument() {
    QFETCH(QString, ssid);
    QFETCH(QString, passphrase);
    const std::string xml = buildWlanProfileXml(ssid.toStdString(), passphrase.toStdString());
    // Plain char may be signed, so without the cast a byte such as 0xC3 could be negative and
    // pass.
    for (char c : xml) QVERIFY2(static_cast<unsigned char>(c) < 0x80, "the document is US-ASCII");

    QString error, ns, encoding;
    const QMap<QString, QString> v = leaves(xml, &error, &ns, &encoding);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(encoding, QStringLiteral("US-ASCII"));
    QCOMPARE(ns, QStringLiteral("http://www.microsoft.com/networking/WLAN/profile/v1"));
    const QMap<QString, QString> expected{
        {QStringLiteral("WLANProfile/name"), ssid},
        {QStringLiteral("WLANProfile/SSIDConfig/SSID/name"), ssid},
        {QStringLiteral("WLANProfile/connectionType"), QStringLiteral("ESS")},
        {QStringLiteral("WLANProfile/connectionMode"), QStringLiteral("auto")},
        {QStringLiteral("WLANProfile/autoSwitch"), QStringLiteral("false")},
        {QStringLiteral("WLANProfile/MSM/security/authEncryption/authentication"),
         QStringLiteral("WPA2PSK")},
        {QStringLiteral("WLANProfile/MSM/security/authEncryption/encryption"),
         QStringLiteral("AES")},
        {QStringLiteral("WLANProfile/MSM/security/authEncryption/useOneX"),
         QStringLiteral("false")},
        {QStringLiteral("WLANProfile/MSM/security/sharedKey/keyType"),
         QStringLiteral("passPhrase")},
        {QStringLiteral("WLANProfile/MSM/security/sharedKey/protected"), QStringLiteral("false")},
        {QStringLiteral("WLANProfile/MSM/security/sharedKey/keyMaterial"), passphrase},
    };
    for (auto it = expected.begin(); it != expected.end(); ++it)
      QCOMPARE(v.value(it.key()), it.value());
    // The loop above catches missing or wrong leaves; the size catches unexpected extra ones.
    QCOMPARE(v.size(), expected.size());
    // Elements in the documented order.
    QVERIFY(xml.find("<name>") < xml.find("<SSIDConfig>"));
    QVERIFY(xml.find("<SSIDConfig>") < xml.find("<connectionType>"));
    QVERIFY(xml.find("<connectionType>") < xml.find("<connectionMode>"));
    QVERIFY(xml.find("<connectionMode>") < xml.find("<autoSwitch>"));
    QVERIFY(xml.find("<autoSwitch>") < xml.find("<MSM>"));
    QVERIFY(xml.find("<authEncryption>") < xml.find("<sharedKey>"));
    QVERIFY(xml.find("<keyType>") < xml.find("<protected>"));
    QVERIFY(xml.find("<protected>") < xml.find("<keyMaterial>"));
  }

  void invalidUtf8BecomesReplacement() {
    // The literal is split because "\xffb" would read b as another hex digit.
    QCOMPARE(xmlEscapeAscii("a\xff"
                            "b"),
             std::string("a&#xFFFD;b"));
    // A three-byte sequence cut after two bytes gives one replacement per byte, not one for the
    // whole.
    QCOMPARE(xmlEscapeAscii("\xe2\x82"), std::string("&#xFFFD;&#xFFFD;"));
    QCOMPARE(xmlEscapeAscii("\xc0\x80"), std::string("&#xFFFD;&#xFFFD;"));  // overlong
  }
};

TELVANE_GUILESS_TEST_MAIN(WlanProfileTest)
#include "wlan_profile_test.moc"
