#include "transfer/copy_rules.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <map>

namespace copy_rules {

namespace {
struct Identity {
  TransferSourceKind kind;
  QString source;
  QString name;
  bool operator<(const Identity& o) const {
    return std::tie(kind, source, name) < std::tie(o.kind, o.source, o.name);
  }
};

// The records of one target folder.
struct Folder {
  QHash<QString, CopyRecord> byTarget;
  std::multimap<Identity, QString> targetsOf;  // every recorded copy of a telescope file here
};

QString fileNameOf(const QString& target) {
  return QFileInfo(target).fileName();
}

// The folder and the file name of a target, as QFileInfo gives them; the items of a batch
// share a few folders, so a target directly in the last one found is split by hand.
struct Split {
  QString folder;
  QString name;
};
Split split(const QString& target, const QString& lastFolder) {
  const qsizetype n = lastFolder.size();
  if (n > 0 && target.size() > n + 1 && target.startsWith(lastFolder) &&
      target.at(n) == QLatin1Char('/') && target.indexOf(QLatin1Char('/'), n + 1) < 0) {
    const QString name = target.mid(n + 1);
    if (name != QLatin1String(".") && name != QLatin1String("..")) return {lastFolder, name};
  }
  const QFileInfo info(target);
  return {info.absolutePath(), info.fileName()};
}

// The n (1 to 99) for which numbered(baseName, n) is `fileName`, if any: read off the name
// instead of trying every number (a batch asks it for every file with a record).
std::optional<int> numberOf(const QString& fileName, const QString& baseName) {
  if (fileName == baseName) return 1;
  const qsizetype dot = baseName.lastIndexOf(QLatin1Char('.'));
  const qsizetype stem = dot <= 0 ? baseName.size() : dot;
  const qsizetype suffix = baseName.size() - stem;
  const qsizetype digits = fileName.size() - stem - suffix - 3;  // " (" and ")"
  if (digits < 1 || digits > 2) return std::nullopt;
  bool ok = false;
  const int n = QStringView(fileName).mid(stem + 2, digits).toInt(&ok);
  if (!ok || n < 2 || numbered(baseName, n) != fileName) return std::nullopt;
  return n;
}
}  // namespace

QString numbered(const QString& fileName, int n) {
  if (n <= 1) return fileName;
  const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
  const QString suffix = QStringLiteral(" (%1)").arg(n);
  if (dot <= 0) return fileName + suffix;
  return fileName.left(dot) + suffix + fileName.mid(dot);
}

QList<Placement> place(const QList<TransferItem>& items, const CopyRecords& records) {
  std::map<QString, Folder> folders;
  QSet<QString> taken;  // targets of earlier items of the batch
  QString lastFolder;   // the previous item's
  QList<Placement> out;
  out.reserve(items.size());
  int pictureNumber = 1;  // the number the last picture got, for its companion
  for (qsizetype i = 0; i < items.size(); ++i) {
    const TransferItem& item = items.at(i);
    // References, not a structured binding: the lambdas below capture them.
    const Split where = split(item.targetPath, lastFolder);
    const QString& folderPath = where.folder;
    const QString& baseName = where.name;
    lastFolder = folderPath;
    auto f = folders.find(folderPath);
    if (f == folders.end()) {
      Folder loaded;
      for (CopyRecord& r : records.inFolder(folderPath)) {
        loaded.targetsOf.emplace(Identity{r.kind, r.source, r.name}, r.target);
        loaded.byTarget.insert(r.target, std::move(r));
      }
      f = folders.emplace(folderPath, std::move(loaded)).first;
    }
    const Folder& folder = f->second;
    const Identity self{item.kind, item.source, item.name};
    const auto pathOf = [&](const QString& name) { return folderPath + QLatin1Char('/') + name; };
    // A target is free for this file when no earlier item of the batch has it and it is not
    // the recorded copy (still on the disk) of another telescope file.
    const auto freeFor = [&](const QString& target, const Identity& who) {
      if (taken.contains(target)) return false;
      const auto r = folder.byTarget.constFind(target);
      if (r == folder.byTarget.cend()) return true;
      const bool same = r->kind == who.kind && r->source == who.source && r->name == who.name;
      return same || !QFileInfo::exists(target);
    };

    // The companion of the picture before it takes the picture's number.
    const bool followsPicture = item.companion && i > 0 && !items.at(i - 1).companion &&
                                items.at(i - 1).source == item.source;
    int n = 1;
    if (followsPicture) {
      n = pictureNumber;
      // Its numbered name may still be taken (the batch listed it twice): the next free one.
      while (!freeFor(pathOf(numbered(baseName, n)), self)) ++n;
    } else {
      // A copy of this very file already in the folder (under its name or a numbered one)
      // stays where it is.
      std::optional<int> existing;
      const auto [from, to] = folder.targetsOf.equal_range(self);
      for (auto it = from; it != to && !existing; ++it) {
        const std::optional<int> k = numberOf(fileNameOf(it->second), baseName);
        if (k && it->second == pathOf(numbered(baseName, *k)) && !taken.contains(it->second) &&
            QFileInfo::exists(it->second))
          existing = k;
      }
      if (existing) {
        n = *existing;
      } else {
        // Free for the picture and for its companion (the next item) alike.
        const bool withCompanion = i + 1 < items.size() && items.at(i + 1).companion;
        const TransferItem* companion = withCompanion ? &items.at(i + 1) : nullptr;
        const auto fits = [&](int k) {
          if (!freeFor(pathOf(numbered(baseName, k)), self)) return false;
          if (!companion) return true;
          return freeFor(pathOf(numbered(fileNameOf(companion->targetPath), k)),
                         Identity{companion->kind, companion->source, companion->name});
        };
        while (!fits(n)) ++n;
      }
      pictureNumber = n;
    }
    Placement p;
    p.target = pathOf(numbered(baseName, n));
    p.renamed = n > 1;
    const auto r = folder.byTarget.constFind(p.target);
    if (r != folder.byTarget.cend() && r->kind == item.kind && r->source == item.source &&
        r->name == item.name)
      p.record = *r;
    taken.insert(p.target);
    out << p;
  }
  return out;
}

Proof proves(const TransferItem& item, const CopyRecord& record, const QFileInfo& local) {
  if (!record.complete || record.mtime != item.mtime) return Proof::none;
  const qint64 version = item.companion ? item.pictureSize : item.size;
  if (record.listedSize != version || version < 0) return Proof::none;
  if (!item.companion && record.size != item.size) return Proof::none;
  if (!local.isFile() || local.size() != record.size) return Proof::none;
  if (record.localMtime < 0) return Proof::byHash;
  return local.lastModified().toSecsSinceEpoch() == record.localMtime ? Proof::proven : Proof::none;
}

std::optional<QString> unusableName(const QString& fileName) {
#ifdef Q_OS_WIN
  const qsizetype length = fileName.size();  // UTF-16 units
#else
  const qsizetype length = QFile::encodeName(fileName).size();
#endif
  if (length > 255) return QStringLiteral("the name is too long for a file on this computer");
  return std::nullopt;
}

std::optional<QString> envelopeError(const QByteArray& body) {
  if (body.isEmpty() || body.front() != '{') return std::nullopt;
  const QJsonObject o = QJsonDocument::fromJson(body).object();
  if (o.isEmpty() || !o.value(QStringLiteral("status")).isString()) return std::nullopt;
  const QString status = o.value(QStringLiteral("status")).toString();
  if (status == QLatin1String("ok")) return std::nullopt;
  const QString msg = o.value(QStringLiteral("msg")).toString();
  return QStringLiteral("the telescope answered: ") + (msg.isEmpty() ? status : msg);
}

Completion judge(const TransferItem& item, long status, qint64 offset, qint64 contentLength,
                 qint64 rangeTotal, qint64 written) {
  Completion c;
  if (item.size >= 0)
    c.expected = item.size;
  else if (status == 206)
    c.expected = rangeTotal;
  else if (contentLength >= 0)
    c.expected = offset + contentLength;
  // The response's own length must hold too.
  if (contentLength >= 0 && offset + contentLength != written) return c;
  if (c.expected < 0) {
    c.end = Completion::End::unverified;
    return c;
  }
  c.end = written == c.expected ? Completion::End::whole : Completion::End::incomplete;
  return c;
}

}  // namespace copy_rules
