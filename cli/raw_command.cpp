/*
 * Turns the raw arguments into one batch conversion and reports on it. The work runs in
 * convertRawFiles; drive stores its result in a shared Outcome and ends the local event loop that
 * runRaw waits in. Callbacks print each file as it is done and pass on the Ctrl+C flag, and the
 * totals decide the exit code.
 */
#include "cli/raw_command.h"

#include "raw/model/raw_conversion.h"
#include "util/image_utils.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <memory>

namespace {

int usage(CliContext& ctx) {
  ctx.err << "usage: telvane-cli raw FILE... --to DIR [--format tiff|jpeg|png|raw] [--isp]"
          << Qt::endl;
  return 2;
}

QString jsonLine(const nlohmann::ordered_json& j) {
  return QString::fromStdString(j.dump());
}

struct Outcome {
  RawBatchResult result;
  bool done = false;
  QEventLoop* loop = nullptr;
};

QCoro::Task<> drive(QCoro::Task<RawBatchResult> task, std::shared_ptr<Outcome> outcome) {
  outcome->result = co_await task;
  outcome->done = true;
  if (outcome->loop) outcome->loop->quit();
}

}  // namespace

int runRaw(CliContext& ctx) {
  QStringList files;
  QString to;
  QString format = QStringLiteral("tiff");
  bool isp = false;
  for (qsizetype i = 0; i < ctx.args.size(); ++i) {
    const QString& a = ctx.args.at(i);
    // An option that is last, with no value after it, fails this test and falls through to the
    // "--" branch, which gives the usage error.
    if (a == QLatin1String("--to") && i + 1 < ctx.args.size()) {
      to = ctx.args.at(++i);
    } else if (a == QLatin1String("--format") && i + 1 < ctx.args.size()) {
      // Lets TIFF pass as tiff in the format check below.
      format = ctx.args.at(++i).toLower();
    } else if (a == QLatin1String("--isp")) {
      isp = true;
    } else if (a.startsWith(QLatin1String("--"))) {
      return usage(ctx);
    } else {
      files << a;
    }
  }
  if (files.isEmpty() || to.isEmpty() || !rawOutputFormats().contains(format)) return usage(ctx);
  if (!QFileInfo(to).isDir()) {
    ctx.err << "telvane-cli: not a folder: " << to << Qt::endl;
    return 1;
  }
  // The same file names the toolbox writes: the folder as given, without a trailing separator.
  const QString folder = QDir::cleanPath(to);

  ImageUtils::loadDll();
  RawBatchCallbacks callbacks;
  callbacks.stopRequested = [] { return cliStopRequested(); };
  QString reason;  // of the file that just failed
  // fileDone gets only a bool, so the reason is kept here for it; fileFailed has to be called
  // before fileDone for the same file.
  callbacks.fileFailed = [&reason](const RawFileResult& f) { reason = f.failureReason; };
  callbacks.fileDone = [&ctx, &reason](const QString& input, const QString& output, bool ok) {
    if (ctx.json) {
      nlohmann::ordered_json line{
          {"input", input.toStdString()}, {"output", output.toStdString()}, {"ok", ok}};
      if (!ok) line["reason"] = reason.toStdString();
      ctx.out << jsonLine(line) << Qt::endl;
    } else if (ok) {
      ctx.out << "converted " << input << " -> " << output << Qt::endl;
    } else {
      ctx.out << rawFailureSentence(input, reason) << Qt::endl;
    }
  };
  // Only for the messages below: convertRawFiles still gets the full list, and the summary and the
  // exit code use its own skipped count.
  QStringList missing;
  for (const QString& f : files)
    if (!QFileInfo::exists(f)) missing << f;

  auto outcome = std::make_shared<Outcome>();
  QEventLoop loop;
  outcome->loop = &loop;
  auto driver = drive(convertRawFiles(files, folder, format, isp, callbacks), outcome);
  // A batch that ended without suspending has already called quit() on a loop that was not
  // running; exec() would then never return.
  if (!outcome->done) loop.exec();
  const RawBatchResult& r = outcome->result;

  for (const QString& m : missing) ctx.err << "telvane-cli: no such file: " << m << Qt::endl;
  if (!r.unavailable.isEmpty()) {
    ctx.err << "telvane-cli: " << r.unavailable << Qt::endl;
    return 1;
  }
  if (ctx.json) {
    ctx.out << jsonLine({{"successful", r.successes},
                         {"failed", r.failures},
                         {"missing", r.skipped},
                         {"stopped", r.stopped}})
            << Qt::endl;
  } else {
    ctx.out << rawConversionSummary(r.successes, r.failures)
            << (r.skipped ? QStringLiteral(", %1 missing").arg(r.skipped) : QString())
            << (r.stopped ? QStringLiteral(", stopped") : QString()) << Qt::endl;
  }
  return r.failures || r.skipped || r.stopped ? 1 : 0;
}
