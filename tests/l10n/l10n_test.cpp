/*
 * Pins down how a locale name picks a catalogue of texts and how values are put into a text's %s
 * and %d placeholders. The single-value fill and the in-order fillAll are tried on literal strings
 * first. The last test then walks the stacking templates through member pointers and compares the
 * two languages' placeholder sequences. The English side comes from the active catalogue, the
 * Chinese side from a lookup by locale.
 */
#include "l10n/l10n.h"
#include "support/test_main.h"

#include <QRegularExpression>
#include <QTest>

namespace {
// The placeholders of a text in order ("%s%d%d").
QString placeholdersOf(const QString& text) {
  // A percent sign followed by anything but s or d is passed over, so "%d % (%s)" yields "%d%s"; a
  // text with no placeholder yields an empty string.
  QString out;
  for (const QRegularExpressionMatch& m :
       QRegularExpression(QStringLiteral("%[sd]")).globalMatch(text))
    out += m.captured();
  return out;
}
}  // namespace

class L10nTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void localeChoosesCatalogue_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("pictures");
    QTest::newRow("en_US") << QStringLiteral("en_US") << QStringLiteral("Pictures");
    QTest::newRow("en") << QStringLiteral("en") << QStringLiteral("Pictures");
    // Region and script make no difference after zh: each of these four rows expects the same
    // Chinese text.
    QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << QStringLiteral("图片");
    QTest::newRow("zh_TW") << QStringLiteral("zh_TW") << QStringLiteral("图片");
    QTest::newRow("zh_CH") << QStringLiteral("zh_CH") << QStringLiteral("图片");
    QTest::newRow("zh-Hant-TW") << QStringLiteral("zh-Hant-TW") << QStringLiteral("图片");
    QTest::newRow("unsupported") << QStringLiteral("de_DE") << QString();
  }
  void localeChoosesCatalogue() {
    QFETCH(QString, locale);
    QFETCH(QString, pictures);
    const AppLocalizations* l = AppLocalizations::forLocale(locale);
    // An unsupported locale gives a null pointer, which becomes an empty string here so that the
    // de_DE row compares instead of dereferencing null.
    QCOMPARE(l ? l->pictures() : QString(), pictures);
  }

  void loaderSupportsEnglishAndChineseOnly() {
    QVERIFY(AppLocalizations::isSupported(QStringLiteral("en")));
    // Upper case shows that the language code is matched without regard to case.
    QVERIFY(AppLocalizations::isSupported(QStringLiteral("ZH")));
    QVERIFY(!AppLocalizations::isSupported(QStringLiteral("fr")));
    QCOMPARE(AppLocalizations::canonicalLanguageCode(QStringLiteral("iw")), QStringLiteral("he"));
  }

  void activeCatalogueIsEnglish() {
    QCOMPARE(AppLocalizations::of().telescope(), QStringLiteral("Telescope"));
    QCOMPARE(AppLocalizations::of().localeName(), QStringLiteral("en"));
  }

  void placeholdersReplaceFirstOccurrenceOnly() {
    const auto& en = AppLocalizations::of();
    // The file name carries a %s of its own, which must survive as plain text once it is inserted.
    QCOMPARE(en.copyToComputer(QStringLiteral("M42 %s.jpg")),
             QStringLiteral("Copy M42 %s.jpg to computer"));
    QCOMPARE(AppLocalizations::fill(QStringLiteral("%s and %s"), QStringLiteral("x")),
             QStringLiteral("x and %s"));
    QCOMPARE(en.items(3), QStringLiteral("3 items"));
    QCOMPARE(AppLocalizations::forLocale(QStringLiteral("zh_CN"))->deleteItems(QStringLiteral("2")),
             QStringLiteral("确定删除选中 2 项吗？"));
  }

  // Filled in order, a value never filled again; the Chinese templates of the stacking tool take
  // the same values in the same order as the English ones.
  void fillAllInOrder() {
    // The search has to go on after the inserted value. Starting over from the front would put "1"
    // into "a %d" and end as "a 1: frame 8 of %d".
    QCOMPARE(AppLocalizations::fillAll(
                 QStringLiteral("%s: frame %d of %d"),
                 {QStringLiteral("a %d"), QStringLiteral("1"), QStringLiteral("8")}),
             QStringLiteral("a %d: frame 1 of 8"));
    // With fewer values than placeholders the rest stay as they are, and the lone % uses up no
    // value.
    QCOMPARE(AppLocalizations::fillAll(QStringLiteral("%d % (%s)"), {QStringLiteral("40")}),
             QStringLiteral("40 % (%s)"));
    const AppLocalizations& en = AppLocalizations::of();
    const AppLocalizations& zh = *AppLocalizations::forLocale(QStringLiteral("zh_CN"));
    using Text = QString (AppLocalizations::*)() const;
    // The list is kept by hand, so a new template is checked only once it is added here.
    for (Text t : {&AppLocalizations::stackAlbumsFailedTemplate,
                   &AppLocalizations::stackListingAlbumTemplate,
                   &AppLocalizations::stackCopyingTemplate,
                   &AppLocalizations::stackFrameOfTemplate,
                   &AppLocalizations::stackPercentTemplate,
                   &AppLocalizations::stackReferenceTemplate,
                   &AppLocalizations::stackFramesUsedTemplate,
                   &AppLocalizations::stackReferenceStarsTemplate,
                   &AppLocalizations::stackMedianFwhmTemplate,
                   &AppLocalizations::stackExposureTemplate,
                   &AppLocalizations::stackTimeTemplate,
                   &AppLocalizations::stackRejectedTemplate,
                   &AppLocalizations::stackLeftOutTemplate,
                   &AppLocalizations::stackWeightedDownTemplate,
                   &AppLocalizations::stackCopyFailedTemplate,
                   &AppLocalizations::stackSavedTemplate,
                   &AppLocalizations::stackSaveFailedTemplate,
                   &AppLocalizations::stackFailedTemplate,
                   &AppLocalizations::stackNoRawTemplate,
                   &AppLocalizations::stackCopyStoppedTemplate,
                   &AppLocalizations::stackCopyFilesFailedTemplate,
                   &AppLocalizations::stackInputsTemplate}) {
      // Two texts without placeholders would compare equal below, so the English one must have
      // some.
      QVERIFY2(!placeholdersOf((en.*t)()).isEmpty(), qPrintable((en.*t)()));
      // Values go in by position: a translation with "%d%s" for "%s%d" would show them swapped.
      QCOMPARE(placeholdersOf((zh.*t)()), placeholdersOf((en.*t)()));
    }
  }
};

TELVANE_GUILESS_TEST_MAIN(L10nTest)
#include "l10n_test.moc"
