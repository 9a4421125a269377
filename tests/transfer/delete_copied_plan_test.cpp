// The question before deleting copied files, from a plan: what goes per album or folder (with
// the RAWs and the size), what stays and why, and no question when nothing would go.
#include "transfer/delete_copied_plan.h"
#include "support/test_main.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTest's data table stores its cells by meta type, so the element type of the "groups" column is
// declared here, at global scope as the macro requires.
Q_DECLARE_METATYPE(free_space::Group)

namespace {
// `freed` is what deleting would gain, RAW included, so a row gives a picture a RAW by making it
// larger than `size`: 2048 with 4096 has one, 2048 with 2048 has none. A kept file gets a reason
// and frees 0.
free_space::Decision decision(const QString& name, qint64 size, qint64 freed,
                              const QString& reason = {}) {
  free_space::Decision d;
  d.record.name = name;
  d.record.size = size;
  d.bytes = freed;
  d.reason = reason;
  return d;
}

free_space::Group group(TransferSourceKind kind, const QString& source,
                        QList<free_space::Decision> decisions) {
  return free_space::Group{kind, source, std::move(decisions)};
}
}  // namespace

class DeleteCopiedPlanTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // QTest pairs this table with question() by the _data suffix and runs that slot once per row.
  void question_data() {
    QTest::addColumn<QList<free_space::Group>>("groups");
    QTest::addColumn<bool>("nothing");
    QTest::addColumn<QStringList>("lines");  // after the first line
    const auto album = TransferSourceKind::album;
    const auto videos = TransferSourceKind::videoFolder;
    // The sizes add up to 3879731 bytes, which is 3.7 in units of 1024 * 1024 (decimal units would
    // give 3.9). Each picture has its RAW, so the line needs no count in brackets.
    QTest::newRow("three pictures with their RAWs")
        << QList{group(album, u"Album 1"_s,
                       {decision(u"a"_s, 1000000, 1300000), decision(u"b"_s, 1000000, 1300000),
                        decision(u"c"_s, 1000000, 1279731)})}
        << false
        << QStringList{u"Album 1: 3 pictures with their RAWs, 3.7 MB"_s,
                       u"Attention: the deleted files can't be restored!"_s};
    // Only a and b count for the deletion: 4096 + 2048 = 6144 bytes, or 6.0 KB. The kept c moves
    // to the list of what stays, and the warning still comes last.
    QTest::newRow("some RAWs, a kept file, videos")
        << QList{group(album, u"Album 2"_s,
                       {decision(u"a"_s, 2048, 4096), decision(u"b"_s, 2048, 2048),
                        decision(u"c"_s, 2048, 0, u"the copy's bytes changed"_s)}),
                 group(videos, u"Videos 1"_s, {decision(u"v"_s, 512, 512)})}
        << false
        << QStringList{u"Album 2: 2 pictures (1 with their RAWs), 6.0 KB"_s,
                       u"Videos 1: 1 video, 512 bytes"_s, u"These stay on the telescope:"_s,
                       u"Album 2: 1 picture — the copy's bytes changed"_s,
                       u"Attention: the deleted files can't be restored!"_s};
    // Two files kept for the same reason share one line with a count, and the warning is left out
    // because nothing is deleted.
    QTest::newRow("nothing would go: no question, what stays and why")
        << QList{group(album, u"Album 1"_s,
                       {decision(u"a"_s, 10, 0, u"the file on the telescope changed"_s),
                        decision(u"b"_s, 10, 0, u"the file on the telescope changed"_s)})}
        << true
        << QStringList{u"These stay on the telescope:"_s,
                       u"Album 1: 2 pictures — the file on the telescope changed"_s};
    // Eight groups against five named lines: the other 8 - 5 = 3 are only counted.
    QList<free_space::Group> many;
    for (int i = 1; i <= 8; ++i)
      many << group(album, u"Album %1"_s.arg(i), {decision(u"a"_s, 1024, 1024)});
    QTest::newRow("many albums: the question stays short")
        << many << false
        << QStringList{u"Album 1: 1 picture, 1.0 KB"_s,
                       u"Album 2: 1 picture, 1.0 KB"_s,
                       u"Album 3: 1 picture, 1.0 KB"_s,
                       u"Album 4: 1 picture, 1.0 KB"_s,
                       u"Album 5: 1 picture, 1.0 KB"_s,
                       u"… and 3 more"_s,
                       u"Attention: the deleted files can't be restored!"_s};
  }
  void question() {
    QFETCH(QList<free_space::Group>, groups);
    QFETCH(bool, nothing);
    QFETCH(QStringList, lines);
    free_space::Plan plan;
    plan.groups = groups;
    const DeleteCopiedQuestion q = deleteCopiedQuestion(plan, u"/home/u/Pictures"_s);
    QCOMPARE(q.nothing, nothing);
    QCOMPARE(q.title,
             nothing ? u"Nothing to delete"_s : u"Delete copied files from the telescope?"_s);
    // The first line is checked only for the folder; the remaining lines must match the row
    // exactly, in order.
    QStringList shown = q.text.split(u'\n');
    const QString first = shown.takeFirst();
    QVERIFY(first.contains(u"/home/u/Pictures"_s));
    QCOMPARE(shown, lines);
  }

  // An empty plan (no copies recorded there) says so; a plan that could not read the records
  // says that instead.
  void emptyPlans() {
    free_space::Plan none;
    QVERIFY(deleteCopiedQuestion(none, u"/x"_s).nothing);
    // The same plan without groups is used again, so the error alone changes the text, and it must
    // be the whole text.
    none.recordsError = u"the copy records cannot be read"_s;
    QCOMPARE(deleteCopiedQuestion(none, u"/x"_s).text, u"the copy records cannot be read"_s);
  }
};

TELVANE_GUILESS_TEST_MAIN(DeleteCopiedPlanTest)
#include "delete_copied_plan_test.moc"
