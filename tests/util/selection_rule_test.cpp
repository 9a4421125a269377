// The gallery selection rule (click, Ctrl-click, Shift range) for both of its variants, and the
// column texts and zoom steps of the picture and video browsers.
#include "util/selection_rule.h"
#include "media/model/gallery_rules.h"
#include "media/model/zoom_grid.h"
#include "support/test_main.h"
#include "util/media_texts.h"

#include <QTest>
#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace {
// Items are letters of "ABCDE"; a selection is written as the letters in selection order.
QList<AlbumItem> albums(const QString& letters) {
  QList<AlbumItem> out;
  for (QChar c : letters) out.append(AlbumItem{QString(c)});
  return out;
}
QList<ImageItem> images(const QString& letters) {
  QList<ImageItem> out;
  for (QChar c : letters) out.append(ImageItem{.url = QString(c) + u".jpeg"_s, .size = 10});
  return out;
}
QString lettersOf(const QList<AlbumItem>& l) {
  QString s;
  for (const auto& a : l) s += a.name;
  return s;
}
QString lettersOf(const QList<ImageItem>& l) {
  QString s;
  for (const auto& i : l) s += i.url.left(1);
  return s;
}
}  // namespace

// Lets the enum be stored in a test data column and fetched again. The macro specializes a global
// template, so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(SelectionKey)

class SelectionRuleTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // One table for both galleries: `album` is the result where a plain click on a selected item
  // keeps the selection (albums, folders, videos), `picture` where it keeps only the clicked one.
  void rule_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<SelectionKey>("key");
    QTest::addColumn<QString>("album");
    QTest::addColumn<QString>("picture");
    const auto none = SelectionKey::none;
    const auto ctrl = SelectionKey::ctrlDown;
    const auto shift = SelectionKey::shiftDown;
    QTest::newRow("plain on unselected replaces") << u"BD"_s << u"C"_s << none << u"C"_s << u"C"_s;
    QTest::newRow("plain on unselected, none selected")
        << u""_s << u"A"_s << none << u"A"_s << u"A"_s;
    // The row where the two galleries part: the album result keeps the three, the picture result
    // is B alone.
    QTest::newRow("plain on selected of three") << u"ABC"_s << u"B"_s << none << u"ABC"_s << u"B"_s;
    QTest::newRow("ctrl on selected removes") << u"ABC"_s << u"B"_s << ctrl << u"AC"_s << u"AC"_s;
    // D, B, A and not A, B, D: ctrl keeps the order of selecting, while the ranges of the shift
    // rows are in list order.
    QTest::newRow("ctrl on unselected appends at end")
        << u"DB"_s << u"A"_s << ctrl << u"DBA"_s << u"DBA"_s;
    QTest::newRow("shift, nothing selected") << u""_s << u"C"_s << shift << u"C"_s << u"C"_s;
    QTest::newRow("shift on selected removes") << u"BD"_s << u"D"_s << shift << u"B"_s << u"B"_s;
    QTest::newRow("shift B then D") << u"B"_s << u"D"_s << shift << u"BCD"_s << u"BCD"_s;
    QTest::newRow("shift one selected, backwards")
        << u"D"_s << u"B"_s << shift << u"BCD"_s << u"BCD"_s;
    QTest::newRow("shift BCD then A") << u"BCD"_s << u"A"_s << shift << u"ABCD"_s << u"ABCD"_s;
    QTest::newRow("shift ABCD then E") << u"ABCD"_s << u"E"_s << shift << u"ABCDE"_s << u"ABCDE"_s;
    // Traced by list position: the click at 2 lies before the last selected item at 3, so the
    // range runs from the click to D and B drops out. A click behind the selection, as D after B
    // above, ranges from the first selected item instead.
    QTest::newRow("shift inside B..D") << u"BD"_s << u"C"_s << shift << u"CD"_s << u"CD"_s;
    // By position B (1) comes before D (3) although D was selected first, so the range to E starts
    // at B.
    QTest::newRow("shift range ignores selection order")
        << u"DB"_s << u"E"_s << shift << u"BCDE"_s << u"BCDE"_s;
    QTest::newRow("shift drops outside the range")
        << u"AE"_s << u"C"_s << shift << u"CDE"_s << u"CDE"_s;
  }
  void rule() {
    QFETCH(QString, selected);
    QFETCH(QString, clicked);
    QFETCH(SelectionKey, key);
    QFETCH(QString, album);
    QFETCH(QString, picture);
    const QString all = u"ABCDE"_s;

    const QList<AlbumItem> sa = albums(selected);
    // Gallery, selection and clicked item are built separately, so items can only be matched by
    // equality. Taking first() needs a non-empty clicked text, which each row gives.
    const QList<AlbumItem> ra = nextSelection(albums(all), sa, albums(clicked).first(), key,
                                              PlainClickOnSelected::keepSelection);
    QCOMPARE(lettersOf(ra), album);
    QCOMPARE(lettersOf(sa), selected);  // the given selection is never changed in place

    const QList<ImageItem> ri =
        nextSelection(images(all), images(selected), images(clicked).first(), key,
                      PlainClickOnSelected::keepOnlyClicked);
    QCOMPARE(lettersOf(ri), picture);
  }

  // Selected items that are no longer listed are skipped when the range is found.
  void rangeSkipsUnlistedItems() {
    const QList<AlbumItem> all = albums(u"ABCDE"_s);
    // X has no place in the list and must not count as a position; the range then starts at B (1)
    // and ends at the clicked E (4), and X is dropped from the result.
    const QList<AlbumItem> selected = albums(u"XBD"_s);
    QCOMPARE(lettersOf(nextSelection(all, selected, AlbumItem{u"E"_s}, SelectionKey::shiftDown,
                                     PlainClickOnSelected::keepSelection)),
             u"BCDE"_s);
  }

  // Pictures with the same name but another size are different items.
  void pictureEqualityIncludesSizeAndTime() {
    const ImageItem a{.url = u"a.jpeg"_s, .size = 1, .mtime = u"t"_s};
    const ImageItem a2{.url = u"a.jpeg"_s, .size = 2, .mtime = u"t"_s};
    // The name and time are equal, so the size alone makes a2 unselected and ctrl adds it. If
    // equality ignored the size, ctrl would find a2 selected and remove it, leaving no items.
    const auto r = nextSelection(QList<ImageItem>{a, a2}, QList<ImageItem>{a}, a2,
                                 SelectionKey::ctrlDown, PlainClickOnSelected::keepOnlyClicked);
    QCOMPARE(r.size(), 2);
  }

  // The drawn flags of a selection: runs in order, any order, unlisted items, the whole list.
  void flags_data() {
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("flags");
    QTest::newRow("none") << u""_s << u"....."_s;
    QTest::newRow("run") << u"BCD"_s << u".xxx."_s;
    QTest::newRow("gaps in order") << u"ACE"_s << u"x.x.x"_s;
    QTest::newRow("out of order") << u"DB"_s << u".x.x."_s;
    // The selection order C, D, A jumps back to the front of the list, so a search that only goes
    // forward from the last match would miss A.
    QTest::newRow("ctrl added before") << u"CDA"_s << u"x.xx."_s;
    QTest::newRow("unlisted first") << u"XB"_s << u".x..."_s;
    QTest::newRow("unlisted inside") << u"BXD"_s << u".x.x."_s;
    QTest::newRow("all, copied") << u"ABCDE"_s << u"xxxxx"_s;
  }
  void flags() {
    QFETCH(QString, selected);
    QFETCH(QString, flags);
    const QList<ImageItem> all = images(u"ABCDE"_s);
    const std::vector<bool> got = selectedFlags(all, images(selected));
    QString drawn;
    // One character per flag, so a result of the wrong length fails as well as a wrong flag.
    for (bool f : got) drawn += f ? u'x' : u'.';
    QCOMPARE(drawn, flags);
  }
  void flagsOfTheListItself() {
    const QList<ImageItem> all = images(u"ABC"_s);
    QCOMPARE(selectedFlags(all, all), std::vector<bool>(3, true));
  }

  void sizeText_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << qint64(0) << u"0 B"_s;
    QTest::newRow("1023") << qint64(1023) << u"1023 B"_s;
    QTest::newRow("1024") << qint64(1024) << u"1.00 KB"_s;
    QTest::newRow("1536") << qint64(1536) << u"1.50 KB"_s;
    // The unit is chosen by the exact byte count before rounding: one byte short of a megabyte is
    // 1023.999 KB, which two decimals show as 1024.00 KB.
    QTest::newRow("1048575") << qint64(1048575) << u"1024.00 KB"_s;
    QTest::newRow("1048576") << qint64(1048576) << u"1.00 MB"_s;
    QTest::newRow("1073741823") << qint64(1073741823) << u"1024.00 MB"_s;
    QTest::newRow("1073741824") << qint64(1073741824) << u"1.00 GB"_s;
  }
  void sizeText() {
    QFETCH(qint64, size);
    QFETCH(QString, text);
    QCOMPARE(media_texts::sizeText(size), text);
  }

  void typeText_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("video");
    QTest::newRow("one dot") << u"IMG.jpeg"_s << u"JPEG Image"_s << u"JPEG Video"_s;
    QTest::newRow("video") << u"clip.mp4"_s << u"MP4 Image"_s << u"MP4 Video"_s;
    // The type is the upper-cased ending and needs exactly one dot; with two dots or none the text
    // is empty. The ending is not checked against the kind, so clip.mp4 above gives "MP4 Image"
    // too.
    QTest::newRow("two dots") << u"a.b.jpeg"_s << QString() << QString();
    QTest::newRow("no dot") << u"README"_s << QString() << QString();
  }
  void typeText() {
    QFETCH(QString, name);
    QFETCH(QString, image);
    QFETCH(QString, video);
    QCOMPARE(media_texts::imageTypeText(name), image);
    QCOMPARE(media_texts::videoTypeText(name), video);
  }

  void exifValue_data() {
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::newRow("text unchanged") << u"\"1/125\""_s << u"1/125"_s;
    QTest::newRow("gain is a number, not a size") << u"64"_s << u"64"_s;
    QTest::newRow("large integer stays whole") << u"1536"_s << u"1536"_s;
    QTest::newRow("negative integer") << u"-12"_s << u"-12"_s;
    // 2^64 - 1 does not fit a signed 64-bit integer; converted to one it would come out as -1.
    QTest::newRow("unsigned beyond int64")
        << u"18446744073709551615"_s << u"18446744073709551615"_s;
    QTest::newRow("real as a number") << u"4.5"_s << u"4.5"_s;
    QTest::newRow("bool is empty") << u"true"_s << QString();
    QTest::newRow("list is empty") << u"[1]"_s << QString();
    QTest::newRow("null is empty") << u"null"_s << QString();
  }
  void exifValue() {
    QFETCH(QString, json);
    QFETCH(QString, text);
    QCOMPARE(media_texts::exifValueText(nlohmann::ordered_json::parse(json.toStdString())), text);
  }

  void labels() {
    const QChar zw(0x200B);
    const QString two = media_texts::copyLabel(2, u"x"_s);
    QCOMPARE(QString(two).remove(zw), u"Copy 2 items to computer"_s);
    // The label has 24 characters without the zero-width spaces and 2 * 24 + 1 = 49 with them, so
    // 25 are put in. For two items the count is shown and the name x is not.
    QCOMPARE(two.size(), 2 * QStringLiteral("Copy 2 items to computer").size() + 1);
    QCOMPARE(QString(media_texts::copyLabel(1, u"IMG_1.jpeg"_s)).remove(zw),
             u"Copy IMG_1.jpeg to computer"_s);
    QCOMPARE(media_texts::shortName(u"a/b/c.jpeg"_s), u"c.jpeg"_s);
    QCOMPARE(media_texts::shortName(u"c.jpeg"_s), u"c.jpeg"_s);
    QCOMPARE(media_texts::deleteTitle(3), u"Are you sure to delete the 3 items?"_s);
  }

  // The grid's thumbnail edge: steps of 1.25 times, within 96..320.
  void tileEdge_data() {
    QTest::addColumn<int>("edge");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("expected");
    QTest::newRow("one up from the default") << 160 << 1 << 200;
    QTest::newRow("one down from the default") << 160 << -1 << 128;
    QTest::newRow("up to the top") << 300 << 1 << 320;
    QTest::newRow("far down to the bottom") << 160 << -20 << 96;
    QTest::newRow("no step") << 173 << 0 << 173;
    // Clamped before stepping: 1000 becomes 320 and then 320 / 1.25 = 256. Stepping first would
    // give 800 and end at 320.
    QTest::newRow("outside first brought in") << 1000 << -1 << 256;
  }
  void tileEdge() {
    QFETCH(int, edge);
    QFETCH(int, steps);
    QFETCH(int, expected);
    QCOMPARE(gallery_rules::tileEdgeAfter(edge, steps), expected);
  }

  // Where an arrow moves the selection in a grid of 10 items, 4 a line.
  void arrow_data() {
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("dx");
    QTest::addColumn<int>("dy");
    QTest::addColumn<int>("expected");
    QTest::newRow("right") << 1 << 1 << 0 << 2;
    QTest::newRow("right wraps to the next line") << 3 << 1 << 0 << 4;
    QTest::newRow("left at the first stays") << 0 << -1 << 0 << 0;
    QTest::newRow("right at the last stays") << 9 << 1 << 0 << 9;
    QTest::newRow("down a line") << 1 << 0 << 1 << 5;
    // The lines are 0..3, 4..7 and 8..9. Position 7 + 4 = 11 does not exist, so the last item is
    // taken instead of staying at 7.
    QTest::newRow("down onto a short last line") << 7 << 0 << 1 << 9;
    QTest::newRow("down on the last line stays") << 9 << 0 << 1 << 9;
    QTest::newRow("up on the first line stays") << 2 << 0 << -1 << 2;
    QTest::newRow("up a line") << 6 << 0 << -1 << 2;
    QTest::newRow("nothing selected: the first") << -1 << 0 << 1 << 0;
  }
  void arrow() {
    QFETCH(int, from);
    QFETCH(int, dx);
    QFETCH(int, dy);
    QFETCH(int, expected);
    QCOMPARE(gallery_rules::positionAfterArrow(from, 10, 4, dx, dy), expected);
    // With no items there is no position to return, so the answer is -1 whatever the row's start
    // and direction.
    QCOMPARE(gallery_rules::positionAfterArrow(from, 0, 4, dx, dy), -1);
  }

  void zoom_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("in");
    QTest::addColumn<double>("out");
    QTest::newRow("1.0") << 1.0 << 1.5 << 1.0;
    QTest::newRow("1.2") << 1.2 << 1.5 << 1.0;
    QTest::newRow("1.5") << 1.5 << 2.0 << 1.0;
    // A value between steps goes to the nearest half in the asked direction, 2.5 or 2.0, and not
    // by 0.5 to 2.8 or 1.8; a value already on a half moves a full 0.5.
    QTest::newRow("2.3") << 2.3 << 2.5 << 2.0;
    QTest::newRow("3.0 (slider middle)") << 3.0 << 3.5 << 2.5;
    QTest::newRow("4.7") << 4.7 << 5.0 << 4.5;
    QTest::newRow("5.0") << 5.0 << 5.0 << 4.5;
  }
  void zoom() {
    QFETCH(double, from);
    QFETCH(double, in);
    QFETCH(double, out);
    QCOMPARE(zoom_grid::zoomIn(from), in);
    QCOMPARE(zoom_grid::zoomOut(from), out);
  }

  // Nine steps in from 1.0 reach 5.0 and stay; nine steps out come back to 1.0.
  void zoomWalk() {
    double x = 1.0;
    QList<double> seen;
    for (int i = 0; i < 9; ++i) seen << (x = zoom_grid::zoomIn(x));
    QCOMPARE(seen, (QList<double>{1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.0}));
    // Eight steps cover the 4.0 between 5.0 and 1.0, and the ninth checks that the lower end
    // holds. Halves are exact in binary, so no rounding error builds up on the way.
    for (int i = 0; i < 9; ++i) x = zoom_grid::zoomOut(x);
    QCOMPARE(x, 1.0);
  }

  void indexAfterDelete_data() {
    QTest::addColumn<qsizetype>("deleted");
    QTest::addColumn<qsizetype>("left");
    QTest::addColumn<qsizetype>("index");
    QTest::newRow("third of five") << qsizetype(2) << qsizetype(4) << qsizetype(2);
    // Here left is the number of items after the deletion. The index normally stays, as the next
    // item moves into the gap; index 4 with 4 left would be past the end, so it goes back to 3.
    QTest::newRow("last of five") << qsizetype(4) << qsizetype(4) << qsizetype(3);
    QTest::newRow("first of two") << qsizetype(0) << qsizetype(1) << qsizetype(0);
    // With nothing left, left - 1 would be -1; the result is held at 0, so a caller has to check
    // for an empty list before using it.
    QTest::newRow("only one") << qsizetype(0) << qsizetype(0) << qsizetype(0);
    QTest::newRow("unknown position") << qsizetype(-1) << qsizetype(3) << qsizetype(0);
  }
  void indexAfterDelete() {
    QFETCH(qsizetype, deleted);
    QFETCH(qsizetype, left);
    QFETCH(qsizetype, index);
    QCOMPARE(zoom_grid::indexAfterDelete(deleted, left), index);
  }
};

TELVANE_GUILESS_TEST_MAIN(SelectionRuleTest)
#include "selection_rule_test.moc"
