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
    bool ok = false;
    try {
      auto conversion = ImageUtils::convertRawImage(input, output, enableISP);
      ok = co_await conversion;
    } catch (const ImageUtilsUnavailable& e) {
      result.unavailable = QString::fromStdString(e.what());
      co_return result;
    }
    ok ? ++result.successes : ++result.failures;
    if (callbacks.fileDone) callbacks.fileDone(input, output, ok);
  }
  co_return result;
}
