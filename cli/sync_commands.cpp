/*
 * Mirrors the telescope's pictures and videos into a folder, and deletes files on the telescope
 * that the copy records of such a folder allow to go. Sync and export share one path: the
 * arguments are parsed, a plan is made from the telescope's listings, and a transfer engine works
 * through it on a local event loop while its signals print progress and results. Freeing space
 * also plans first, then asks for consent unless told otherwise, and only then deletes. In each
 * case a stop request is polled, and problems found on the way lead to exit code 1.
 */
#include "cli/sync_commands.h"

#include "network/endpoints.h"
#include "repository/business_error.h"
#include "repository/scopelink_client.h"
#include "transfer/free_space.h"
#include "transfer/media_mirror.h"
#include "transfer/transfer_engine.h"
#include "util/common_util.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <exception>
#include <map>
#include <optional>

namespace {

// With neither pictures nor videos set, parseMirror turns both on, so a parsed result always has
// at least one of them.
struct MirrorArgs {
  QString dir;
  bool pictures = false;
  bool videos = false;
  int parallel = 4;
  bool verify = false;
};

// Returns nothing on any usage error and leaves the message to the caller, since sync and export
// have different usage lines. With exportOnly set, every argument starting with "--" is refused,
// so an export always takes both kinds with the default settings.
std::optional<MirrorArgs> parseMirror(const QStringList& args, bool exportOnly) {
  MirrorArgs a;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args.at(i);
    if (exportOnly && arg.startsWith(QLatin1String("--"))) return std::nullopt;
    if (arg == QLatin1String("--pictures")) {
      a.pictures = true;
    } else if (arg == QLatin1String("--videos")) {
      a.videos = true;
    } else if (arg == QLatin1String("--verify")) {
      a.verify = true;
    } else if (arg == QLatin1String("--parallel") && i + 1 < args.size()) {
      bool ok = false;
      a.parallel = args.at(++i).toInt(&ok);
      // 1 to 16 connections are accepted; 0, 17 and text that is no number are usage errors. A
      // --parallel without a value falls through to the next branch and is refused there.
      if (!ok || a.parallel < 1 || a.parallel > 16) return std::nullopt;
    } else if (arg.startsWith(QLatin1String("--")) || !a.dir.isEmpty()) {
      // Refuses an unknown option and also a second folder name.
      return std::nullopt;
    } else {
      a.dir = arg;
    }
  }
  if (a.dir.isEmpty()) return std::nullopt;
  // Naming one kind narrows the mirror to it: --pictures alone leaves videos off, and no kind at
  // all means both.
  if (!a.pictures && !a.videos) a.pictures = a.videos = true;
  return a;
}

// dump() without an indent puts no line breaks in its output, so one record is exactly one line
// and the output can be read line by line.
QString jsonLine(const nlohmann::ordered_json& record) {
  return QString::fromStdString(record.dump());
}

// toStdString gives UTF-8, the encoding the JSON library demands of its strings.
std::string str(const QString& s) {
  return s.toStdString();
}

// These words, spaces included, are the "result" values in the JSON records, so rewording one
// changes the output format.
const char* resultName(TransferResult r) {
  switch (r) {
    case TransferResult::copied:
      return "copied";
    case TransferResult::alreadyThere:
      return "already there";
    case TransferResult::failed:
      return "failed";
    case TransferResult::notOnTelescope:
      return "not on the telescope";
    case TransferResult::cancelled:
      return "cancelled";
    case TransferResult::unverified:
      return "unverified";
  }
  return "failed";
}

QString readable(qint64 bytes) {
  return CommonUtil::convertToReadableSize(bytes);
}

// The progress line on a terminal: bytes, rate, files and time left, rewritten in place.
QString progressLine(const TransferProgress& p) {
  const double rate = p.bytesPerSecond;
  QString left = QStringLiteral("--");
  // Without a rate above one byte per second the time stays "--", which avoids a division by zero
  // and absurdly long estimates. With 600 MB left at 8 MB/s it is 75 seconds, shown as 1:15.
  // Minutes are not turned into hours: 3700 seconds show as 61:40.
  if (rate > 1) {
    const qint64 seconds =
        static_cast<qint64>(static_cast<double>(p.bytesTotal - p.bytesDone) / rate);
    left = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
  }
  return QStringLiteral("%1 / %2  %3/s  %4/%5 files  %6 left")
      .arg(readable(p.bytesDone), readable(p.bytesTotal), readable(static_cast<qint64>(rate)))
      .arg(p.filesDone)
      .arg(p.filesTotal)
      .arg(left);
}

// Lets plain functions use coroutine calls: waitFor runs an event loop until the task ends. An
// exception derived from std::exception becomes an empty result with its text in *error; on
// success *error is left untouched. The caller has to test the result, not the error string.
template <class T>
std::optional<T> await(QCoro::Task<T> task, QString* error) {
  try {
    return QCoro::waitFor(std::move(task));
  } catch (const std::exception& e) {
    *error = convertHttpError(e);
    return std::nullopt;
  }
}

}  // namespace

// Stands outside the unnamed namespace so that other source files can call it. It writes plain
// text, so mirror uses it only without --json and puts the same lists into its summary record
// otherwise.
void printRenamedAndUnverified(CliContext& ctx, const TransferSummary& s) {
  for (const auto& [file, as] : s.renamed)
    ctx.out << "renamed: " << file << " copied as " << as
            << " (its own name holds the copy of another file)" << Qt::endl;
  for (const QString& file : s.unverified)
    ctx.out << "unverified: " << file
            << ": the telescope sent no length; kept, not counted as copied, never freed"
            << Qt::endl;
}

namespace {

// The common body of sync and export; asExport changes only the success message and some keys of
// the JSON summary, not what is copied.
int mirror(CliContext& ctx, const MirrorArgs& a, bool asExport) {
  const auto client = std::make_shared<ScopeLinkClient>(Endpoints::fileServiceRoot(ctx.deviceIp));
  QString error;
  const auto plan = await(media_mirror::planMirror(client, a.dir, a.pictures, a.videos), &error);
  // Only a plan that could not be made at all ends here. Single listings that failed and names
  // that were refused are reported below, and the rest is still copied.
  if (!plan) {
    ctx.err << "telvane-cli: " << error << Qt::endl;
    return 1;
  }
  for (const QString& listing : plan->failedListings)
    ctx.err << "failed: listing " << listing << Qt::endl;
  for (const QString& name : plan->refused)
    ctx.err << "failed: " << name << ": not a usable file or folder name" << Qt::endl;

  // The trailing slash lets the prefix be cut off cleanly: with the root /data/m/, the target
  // /data/m/x/a.jpg is reported as x/a.jpg, and a file under /data/m2 is not mistaken for one
  // inside.
  const QString root = QDir(a.dir).absolutePath() + QLatin1Char('/');
  TransferEngine engine(TransferOptions{.maxConnections = a.parallel, .verify = a.verify});
  const bool live = ctx.outIsTerminal && !ctx.json;
  QElapsedTimer sinceLine;
  sinceLine.start();
  bool lineShown = false;
  QObject::connect(&engine, &TransferEngine::progress, &engine, [&](const TransferProgress& p) {
    // Redraws at most every 200 ms, except that an update with all files done always passes, so
    // the final state is shown.
    if (!live || (sinceLine.elapsed() < 200 && p.filesDone < p.filesTotal)) return;
    sinceLine.restart();
    // Padding to 70 columns overwrites what is left of a longer line before it.
    ctx.out << '\r' << progressLine(p).leftJustified(70) << Qt::flush;
    lineShown = true;
  });
  QObject::connect(
      &engine, &TransferEngine::fileFinished, &engine, [&](const TransferFileEnd& end) {
        const TransferItem& item = engine.items().at(end.index);
        const QString file = end.target.startsWith(root) ? end.target.mid(root.size()) : end.target;
        if (end.result == TransferResult::failed) {
          // Ends the progress line first, so the error does not land in the middle of it. Clearing
          // lineShown prevents a second line break until progress is drawn again.
          if (lineShown) ctx.out << '\n' << Qt::flush;
          lineShown = false;
          ctx.err << "failed: " << item.source << '/' << item.name << ": " << end.error << Qt::endl;
        }
        // A failure is reported on stderr in both modes; in text mode the other results show up
        // only in the counts.
        if (!ctx.json) return;
        nlohmann::ordered_json record{
            {"file", str(file)}, {"result", resultName(end.result)}, {"bytes", end.bytes}};
        if (!end.sha256.isEmpty()) record["sha256"] = end.sha256.toStdString();
        if (end.resumed) record["resumed"] = true;
        if (!end.error.isEmpty()) record["error"] = str(end.error);
        ctx.out << jsonLine(record) << Qt::endl;
      });
  QEventLoop loop;
  QObject::connect(&engine, &TransferEngine::finished, &loop, &QEventLoop::quit);
  QTimer stopPoll;  // Ctrl+C only sets a flag
  // Cancelling does not leave the loop; that happens only when the engine reports that it has
  // finished. Until then cancel() is called again on every tick, so it has to tolerate repeated
  // calls.
  QObject::connect(&stopPoll, &QTimer::timeout, &engine, [&engine] {
    if (cliStopRequested()) engine.cancel();
  });
  stopPoll.start(100);
  engine.start(plan->items);
  // The engine can finish inside start(), for instance with nothing to do. Its signal would then
  // reach a loop that is not running yet, and exec() would wait forever.
  if (!engine.isFinished()) loop.exec();
  if (lineShown) ctx.out << '\n';

  const TransferSummary& s = engine.summary();
  // Refused names were not among the engine's results, so they are added here: 2 failed transfers
  // and 1 refused name give 3.
  const int failed = s.failed + static_cast<int>(plan->refused.size());
  // A failed listing is not counted as a failed file, since nobody knows how many files it held,
  // but it still prevents success.
  const bool ok = s.allGood() && plan->failedListings.isEmpty() && plan->refused.isEmpty();
  QString message;
  if (s.cancelled)
    message = ScopeLinkClient::kCopyCanceled;
  else if (ok && asExport)
    message = QStringLiteral("Export all data success.");
  else {
    // The engine's summary is const, so the corrected count goes into a copy from which the text
    // is made.
    TransferSummary counted = s;
    counted.failed = failed;
    message = counted.countsText();
  }
  if (!s.stopReason.isEmpty()) ctx.err << "stopped: " << s.stopReason << Qt::endl;
  if (ctx.json) {
    nlohmann::ordered_json summary{{"message", str(message)},
                                   {"copied", s.copied},
                                   {"already_there", s.alreadyThere},
                                   {"failed", failed},
                                   {"not_on_telescope", s.notOnTelescope},
                                   {"cancelled", s.cancelled},
                                   {"bytes_fetched", s.bytesFetched}};
    // The two commands use different keys: what sync calls "failed_listings" is "skipped_listings"
    // in an export, which also repeats the failure count as "failed_files".
    if (asExport) {
      summary["albums"] = plan->albums;
      summary["folders"] = plan->folders;
      summary["failed_files"] = failed;
      summary["skipped_listings"] = plan->failedListings.size();
    } else {
      summary["failed_listings"] = plan->failedListings.size();
    }
    if (!s.stopReason.isEmpty()) summary["stopped"] = str(s.stopReason);
    if (!s.renamed.isEmpty()) {
      nlohmann::ordered_json renamed = nlohmann::ordered_json::array();
      for (const auto& [file, as] : s.renamed)
        renamed.push_back({{"file", str(file)}, {"as", str(as)}});
      summary["renamed"] = renamed;
    }
    if (!s.unverified.isEmpty()) {
      nlohmann::ordered_json unverified = nlohmann::ordered_json::array();
      for (const QString& file : s.unverified) unverified.push_back(str(file));
      summary["unverified"] = unverified;
    }
    ctx.out << jsonLine(summary) << Qt::endl;
  } else {
    ctx.out << message << Qt::endl;
    if (s.notOnTelescope)
      ctx.out << s.notOnTelescope << " RAW companions are not on the telescope" << Qt::endl;
    printRenamedAndUnverified(ctx, s);
    if (!plan->failedListings.isEmpty())
      ctx.out << plan->failedListings.size() << " listings failed" << Qt::endl;
    ctx.out << "into " << QDir(a.dir).absolutePath() << "/TELVANE" << Qt::endl;
  }
  ctx.out.flush();
  // Follows ok and not the message, so a cancelled run depends on allGood() for its exit code.
  return ok ? 0 : 1;
}

}  // namespace

int runSync(CliContext& ctx) {
  const auto a = parseMirror(ctx.args, false);
  if (!a) {
    ctx.err << "usage: telvane-cli sync DIR [--pictures] [--videos] [--parallel N] [--verify] "
               "[--json]"
            << Qt::endl;
    return 2;
  }
  return mirror(ctx, *a, false);
}

int runExport(CliContext& ctx) {
  const auto a = parseMirror(ctx.args, true);
  if (!a) {
    ctx.err << "usage: telvane-cli export DIR" << Qt::endl;
    return 2;
  }
  return mirror(ctx, *a, true);
}

// Deletes only after a dry run has been ruled out and consent given by --yes or at the prompt.
// With both --dry-run and --yes the dry run wins, because it is tested first.
int runFreeSpace(CliContext& ctx) {
  QString dir;
  bool dryRun = false;
  bool yes = false;
  bool usageError = false;
  for (const QString& arg : ctx.args) {
    if (arg == QLatin1String("--dry-run"))
      dryRun = true;
    else if (arg == QLatin1String("--yes"))
      yes = true;
    else if (arg.startsWith(QLatin1String("--")) || !dir.isEmpty())
      usageError = true;
    else
      dir = arg;
  }
  if (usageError || dir.isEmpty()) {
    ctx.err << "usage: telvane-cli free-space DIR [--dry-run] [--yes] [--json]" << Qt::endl;
    return 2;
  }
  // Both ends must be a terminal: the question has to be seen and the answer typed. Otherwise a
  // script without --yes stops below, before the telescope is contacted.
  const bool terminal = ctx.inIsTerminal && ctx.outIsTerminal;
  if (!dryRun && !yes && !terminal) {
    ctx.err << "telvane-cli: free-space deletes files on the telescope: add --yes to confirm "
               "(or --dry-run to see what it would delete)"
            << Qt::endl;
    return 2;
  }

  const auto client = std::make_shared<ScopeLinkClient>(Endpoints::fileServiceRoot(ctx.deviceIp));
  QString error;
  const auto planned = await(free_space::plan(client.get(), dir), &error);
  if (!planned) {
    ctx.err << "telvane-cli: " << error << Qt::endl;
    return 1;
  }
  // The decisions rest on the copy records, so if these cannot be opened the command ends before
  // anything is deleted, even with --yes.
  if (!planned->recordsError.isEmpty()) {
    ctx.err << "telvane-cli: cannot open the copy records: " << planned->recordsError << Qt::endl;
    return 1;
  }
  const int toDelete = planned->toDelete();
  const qint64 toFree = planned->toFree();

  // With nothing to delete there is no question, and the run goes on to report why files are kept.
  if (!dryRun && !yes && toDelete > 0) {
    ctx.out << "Delete " << toDelete << " files (" << readable(toFree)
            << ") from the telescope? [y/N] " << Qt::flush;
    QTextStream in(stdin);
    const QString answer = in.readLine().trimmed().toLower();
    // Only "y" or "yes" counts, in any case and with blanks around it. Enter alone, the end of the
    // input and Ctrl+C at the prompt all mean no and exit with 1.
    if (cliStopRequested() || (answer != QLatin1String("y") && answer != QLatin1String("yes"))) {
      ctx.out << "Nothing deleted." << Qt::endl;
      return 1;
    }
  }

  const auto report = [&](const QString& file, const char* action, const QString& reason,
                          qint64 bytes) {
    if (ctx.json) {
      nlohmann::ordered_json line{{"file", str(file)}, {"action", action}};
      if (!reason.isEmpty()) line["reason"] = str(reason);
      // Compares the text and not the pointers. A kept file frees nothing, so its record has no
      // "bytes".
      if (QLatin1String(action) != QLatin1String("kept")) line["bytes"] = bytes;
      ctx.out << jsonLine(line) << Qt::endl;
    } else {
      ctx.out << action << ": " << file
              << (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason) << Qt::endl;
    }
  };
  free_space::Result result;
  if (dryRun) {
    // Supplies only the kept files as outcomes; the loop below prints the planned deletes itself,
    // and the shared loop after the branches prints the kept ones.
    result = free_space::keptOnly(*planned);
    for (const free_space::Group& g : planned->groups)
      for (const free_space::Decision& d : g.decisions)
        if (d.deletes())
          report(d.record.source + QLatin1Char('/') + d.record.name, "would delete", {}, d.bytes);
  } else {
    // SIGINT and SIGTERM stop it before its next delete.
    const auto done = await(
        free_space::execute(client.get(), *planned, [] { return cliStopRequested(); }), &error);
    if (!done) {
      ctx.err << "telvane-cli: " << error << Qt::endl;
      return 1;
    }
    result = *done;
  }
  // Every action other than deleted is printed as "kept", with the reason telling why.
  for (const free_space::Outcome& o : result.outcomes)
    report(o.file, o.action == free_space::Outcome::Action::deleted ? "deleted" : "kept", o.reason,
           o.bytes);
  if (ctx.json) {
    // All keys are present in both modes, and "deleted" and "would_delete" are never both above
    // zero, so one reader can handle a dry run and a real one.
    ctx.out << jsonLine({{"deleted", dryRun ? 0 : result.deleted},
                         {"would_delete", dryRun ? toDelete : 0},
                         {"kept", result.kept},
                         {"freed_bytes", result.freed},
                         {"stopped", result.stopped},
                         {"dry_run", dryRun}})
            << Qt::endl;
  } else if (dryRun) {
    ctx.out << "Would delete " << toDelete << " files and free " << readable(toFree) << "; keep "
            << result.kept << "." << Qt::endl;
  } else {
    ctx.out << result.summaryText() << Qt::endl;
  }
  if (result.stopped) ctx.err << "telvane-cli: stopped before all deletes were done" << Qt::endl;
  // Kept files alone are no failure; only errors or an early stop give 1.
  return result.errors || result.stopped ? 1 : 0;
}
