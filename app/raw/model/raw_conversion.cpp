#include "raw/model/raw_conversion.h"

#include "util/image_utils.h"

#include <QFileInfo>

#include <deque>

QStringList rawOutputFormats() {
  return {QStringLiteral("tiff"), QStringLiteral("jpeg"), QStringLiteral("png"),
          QStringLiteral("raw")};
}

QString rawOutputPath(const QString& folder, const QString& inputPath, const QString& format) {
  return folder + QLatin1Char('/') + QFileInfo(inputPath).completeBaseName() + QLatin1Char('.') +
         format;
}

QStringList rawInputExtensions() {
  QStringList extensions{QStringLiteral("raw"), QStringLiteral("dng")};
#ifndef Q_OS_WIN
  // The camera formats LibRaw 0.20 opens (Foveon's X3F needs a build option Debian leaves off).
  // Hasselblad, ARRI, Sony, Casio, Phase One, Canon, Kodak, Epson, Imacon, Minolta, Mamiya, Leaf,
  // Nikon, Olympus, Pentax, Logitech, Apple, Fujifilm, Panasonic, Leica, Rawzor, Samsung, Sinar.
  for (const char* e :
       {"3fr", "ari", "arw", "bay", "cap", "cr2", "cr3", "crw", "dcr", "dcs", "drf", "eip", "erf",
        "fff", "iiq", "k25", "kdc", "mdc", "mef", "mos", "mrw", "nef", "nrw", "orf", "ori", "pef",
        "ptx", "pxn", "qtk", "raf", "rw2", "rwl", "rwz", "sr2", "srf", "srw", "sti"})
    extensions << QString::fromLatin1(e);
#endif
  return extensions;
}

bool isRawInputFile(const QString& path) {
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot > 0 && rawInputExtensions().contains(name.mid(dot + 1).toLower());
}

QString rawConversionSummary(int successes, int failures) {
  return QStringLiteral("Conversion completed, ") + QString::number(successes) +
         QStringLiteral(" successful and ") + QString::number(failures) + QStringLiteral(" failed");
}

QString rawCancelledSummary(int successes, int failures, int notConverted) {
  return QStringLiteral("Conversion cancelled, ") + QString::number(successes) +
         QStringLiteral(" successful and ") + QString::number(failures) +
         QStringLiteral(" failed, ") + QString::number(notConverted) +
         QStringLiteral(" not converted");
}

QString rawFailureSentence(const QString& file, const QString& reason) {
  QString text = reason.trimmed();
  while (text.endsWith(QLatin1Char('.'))) text.chop(1);
  return file + QStringLiteral(" could not be converted: ") + text + QLatin1Char('.');
}

QString rawFailureSentence(const RawFileResult& file) {
  return rawFailureSentence(QFileInfo(file.input).fileName(), file.failureReason);
}

QList<RawFileResult> RawBatchResult::failedFiles() const {
  QList<RawFileResult> failed;
  for (const RawFileResult& file : files)
    if (!file.ok) failed << file;
  return failed;
}

QString rawBatchMessage(const RawBatchResult& result) {
  if (!result.unavailable.isEmpty())
    return result.unavailable + QStringLiteral(" Nothing was converted.");
  if (result.stopped)
    return rawCancelledSummary(result.successes, result.failures, result.notConverted);
  return rawConversionSummary(result.successes, result.failures);
}

namespace {
bool exists(const QString& path) {
  return QFileInfo::exists(path);
}
QString unavailableText() {
  return ImageUtils::unavailableReason();
}
}  // namespace

namespace {
// A file handed to the library and not yet taken back.
struct Conversion {
  int index = 0;
  QString input;
  QString output;
  QCoro::Task<ImageUtils::Outcome> task;
};

// Files converting at once: while the library writes one file the next is already being read
// and demosaiced, so both cores stay busy across files.
constexpr std::size_t kInFlight = 2;
}  // namespace

QCoro::Task<RawBatchResult> convertRawFiles(QStringList inputs, QString folder, QString format,
                                            bool enableISP, RawBatchCallbacks callbacks) {
  RawBatchResult result;
  if (!ImageUtils::isAvailable()) {
    result.unavailable = unavailableText();
    co_return result;
  }
  std::deque<Conversion> running;
  qsizetype next = 0;
  for (;;) {
    // Hand the library the next files; a stop request starts no more.
    while (running.size() < kInFlight && next < inputs.size() && !result.stopped) {
      if (callbacks.stopRequested && callbacks.stopRequested()) {
        result.stopped = true;
        result.notConverted = static_cast<int>(inputs.size() - next);
        break;
      }
      const QString input = inputs.at(next);
      const int index = static_cast<int>(next++);
      if (!exists(input)) {
        ++result.skipped;
        continue;
      }
      const QString output = rawOutputPath(folder, input, format);
      running.push_back({index, input, output, ImageUtils::convert(input, output, enableISP)});
    }
    if (running.empty()) break;
    // Results are taken in the order of the inputs, whichever file finishes first.
    Conversion head = std::move(running.front());
    running.pop_front();
    if (callbacks.fileStarting) callbacks.fileStarting(head.index, head.input);
    ImageUtils::Outcome outcome;
    bool unavailable = false;
    try {
      outcome = co_await head.task;
    } catch (const ImageUtilsUnavailable& e) {
      result.unavailable = QString::fromStdString(e.what());
      unavailable = true;
    }
    if (unavailable) {
      // The other file's conversion ends before the batch does.
      for (Conversion& other : running) {
        try {
          co_await other.task;
        } catch (const ImageUtilsUnavailable&) {
        }
      }
      co_return result;
    }
    outcome.ok ? ++result.successes : ++result.failures;
    result.files << RawFileResult{head.input, head.output, outcome.ok,
                                  outcome.ok ? QString() : outcome.reason};
    if (!outcome.ok && callbacks.fileFailed) callbacks.fileFailed(result.files.constLast());
    if (callbacks.fileDone) callbacks.fileDone(head.input, head.output, outcome.ok);
  }
  co_return result;
}
