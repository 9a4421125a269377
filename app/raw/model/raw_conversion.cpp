#include "raw/model/raw_conversion.h"

#include "util/image_utils.h"

#include <QFileInfo>

QStringList rawOutputFormats() {
  return {QStringLiteral("tiff"), QStringLiteral("jpeg"), QStringLiteral("png"),
          QStringLiteral("raw")};
}

QString rawOutputPath(const QString& folder, const QString& inputPath, const QString& format) {
  return folder + QLatin1Char('/') + QFileInfo(inputPath).completeBaseName() + QLatin1Char('.') +
         format;
}

QString rawConversionSummary(int successes, int failures) {
  return QStringLiteral("Conversion completed, ") + QString::number(successes) +
         QStringLiteral(" successful and ") + QString::number(failures) + QStringLiteral(" failed");
}

QString rawFailureSentence(const QString& file, const QString& reason) {
  QString sentence = file + QStringLiteral(" could not be converted: ") + reason;
  if (!sentence.endsWith(QLatin1Char('.'))) sentence += QLatin1Char('.');
  return sentence;
}

namespace {
bool exists(const QString& path) {
  return QFileInfo::exists(path);
}
QString unavailableText() {
  return ImageUtils::unavailableReason();
}
}  // namespace

QCoro::Task<RawBatchResult> convertRawFiles(QStringList inputs, QString folder, QString format,
                                            bool enableISP, RawBatchCallbacks callbacks) {
  RawBatchResult result;
  if (!ImageUtils::isAvailable()) {
    result.unavailable = unavailableText();
    co_return result;
  }
  for (const QString& input : inputs) {
    if (callbacks.stopRequested && callbacks.stopRequested()) {
      result.stopped = true;
      break;
    }
    if (!exists(input)) {
      ++result.skipped;
      continue;
    }
    const QString output = rawOutputPath(folder, input, format);
    ImageUtils::Outcome outcome;
    try {
      auto conversion = ImageUtils::convert(input, output, enableISP);
      outcome = co_await conversion;
    } catch (const ImageUtilsUnavailable& e) {
      result.unavailable = QString::fromStdString(e.what());
      co_return result;
    }
    outcome.ok ? ++result.successes : ++result.failures;
    if (!outcome.ok) {
      result.failed.append(RawFileFailure{input, output, outcome.reason});
      if (callbacks.fileFailed) callbacks.fileFailed(result.failed.constLast());
    }
    if (callbacks.fileDone) callbacks.fileDone(input, output, outcome.ok);
  }
  co_return result;
}
