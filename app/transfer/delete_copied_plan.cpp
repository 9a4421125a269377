#include "transfer/delete_copied_plan.h"

#include "l10n/l10n.h"
#include "util/common_util.h"

#include <QDir>
#include <QMap>
#include <QStringList>

namespace {
// The question stays shorter than a small window (a 2x screen): at most this many lines of
// each part, then how many more.
constexpr qsizetype kMaxLines = 6;

QString shortened(QStringList lines) {
  if (lines.size() > kMaxLines) {
    const qsizetype more = lines.size() - (kMaxLines - 1);
    lines.resize(kMaxLines - 1);
    lines << AppLocalizations::of().andMore(int(more));
  }
  return lines.join(u'\n');
}

QString countOf(TransferSourceKind kind, int n) {
  const AppLocalizations& l = AppLocalizations::of();
  return kind == TransferSourceKind::album ? l.picturesCount(n) : l.videosCount(n);
}
}  // namespace

DeleteCopiedQuestion deleteCopiedQuestion(const free_space::Plan& plan, const QString& dir) {
  const AppLocalizations& l = AppLocalizations::of();
  const QString folder = QDir::toNativeSeparators(dir);
  QStringList deleted;
  QStringList kept;
  for (const free_space::Group& group : plan.groups) {
    int files = 0;
    int withRaw = 0;
    qint64 bytes = 0;
    // Kept files by reason, in the order the reasons first appear.
    QStringList reasons;
    QMap<QString, int> keptBy;
    for (const free_space::Decision& d : group.decisions) {
      if (!d.reason.isEmpty()) {
        if (!keptBy.contains(d.reason)) reasons << d.reason;
        ++keptBy[d.reason];
        continue;
      }
      ++files;
      bytes += d.bytes;
      // A decision frees its companion too: more than the file itself means a RAW beside it.
      if (d.bytes > d.record.size) ++withRaw;
    }
    if (files > 0) {
      QString line = group.source + QStringLiteral(": ") + countOf(group.kind, files);
      if (withRaw > 0) line += l.withTheirRaws(withRaw, files);
      deleted << line + QStringLiteral(", ") + CommonUtil::convertToReadableSize(bytes);
    }
    for (const QString& reason : reasons)
      kept << group.source + QStringLiteral(": ") + countOf(group.kind, keptBy.value(reason)) +
                  QStringLiteral(" — ") + reason;
  }
  DeleteCopiedQuestion q;
  if (deleted.isEmpty()) {
    q.nothing = true;
    q.title = l.nothingToDeleteTitle();
    q.text = plan.recordsError.isEmpty() ? l.nothingToDelete(folder) : plan.recordsError;
    if (!kept.isEmpty()) q.text += u'\n' + l.deleteCopiedWillKeep() + u'\n' + shortened(kept);
    return q;
  }
  q.title = l.deleteCopiedTitle();
  q.text = l.deleteCopiedWillDelete(folder) + u'\n' + shortened(deleted);
  if (!kept.isEmpty()) q.text += u'\n' + l.deleteCopiedWillKeep() + u'\n' + shortened(kept);
  q.text += u'\n' + l.deleteAttention();
  return q;
}
