/*
 * Turns the state and the result of a stacking run into text for the user. While a run is going,
 * progressText gives the status line and progressPermille the matching bar position, both read
 * from the same StackToolState. Afterwards reportLines builds the summary, using issueText through
 * leftOutSentence for frames that were not stacked. Wording comes from AppLocalizations at each
 * call, and nothing is kept between calls.
 */
#include "stack/bloc/stack_texts.h"

#include "l10n/l10n.h"

#include <algorithm>
#include <vector>

namespace stack_texts {

namespace {
// QString::number ignores the locale, so the decimal separator is a point in every language.
QString number(double value, int decimals) {
  return QString::number(value, 'f', decimals);
}

QString fileName(const std::filesystem::path& path) {
  return QString::fromStdString(path.filename().string());
}

// Frames far below the reference's weight are named in the report.
constexpr double kWeightedDown = 0.5;
}  // namespace

QString stageText(stack::Stage stage) {
  const AppLocalizations& l = AppLocalizations::of();
  switch (stage) {
    case stack::Stage::reading:
      return l.stackReading();
    case stack::Stage::registering:
      return l.stackRegistering();
    case stack::Stage::resampling:
      return l.stackResampling();
    case stack::Stage::integrating:
      return l.stackIntegrating();
  }
  return {};
}

// A pending cancel hides the phase text. Phases without a case give an empty string.
QString progressText(const StackToolState& s) {
  const AppLocalizations& l = AppLocalizations::of();
  if (s.cancelling) return l.stackCancelling();
  switch (s.phase) {
    case StackPhase::listingAlbum:
      return AppLocalizations::fill(l.stackListingAlbumTemplate(), s.album);
    case StackPhase::copying: {
      // Multiplying before the integer division keeps the fraction: 1500 of 4000 bytes gives 37.
      // An unknown total counts as 0 percent.
      const qint64 percent = s.copy.bytesTotal > 0 ? s.copy.bytesDone * 100 / s.copy.bytesTotal : 0;
      return AppLocalizations::fillAll(l.stackCopyingTemplate(),
                                       {QString::number(percent), s.copy.file});
    }
    case StackPhase::stacking: {
      const QString stage = stageText(s.run.stage);
      if (s.run.stage == stack::Stage::integrating) {
        const int percent = s.run.total > 0 ? s.run.done * 100 / s.run.total : 0;
        return AppLocalizations::fillAll(l.stackPercentTemplate(),
                                         {stage, QString::number(percent)});
      }
      // The frame being worked on: one past those done, never past the last.
      const int frame = std::min(s.run.done + 1, std::max(s.run.total, 1));
      // With 9 of 10 frames done this shows frame 10, and still 10 when all are done. A total of 0
      // gives frame 1.
      return AppLocalizations::fillAll(
          l.stackFrameOfTemplate(), {stage, QString::number(frame), QString::number(s.run.total)});
    }
    default:
      return {};
  }
}

// Returns 0 to 1000 for a measurable stacking phase, or -1 when there is no total to measure
// against or the phase has no progress.
int progressPermille(const StackToolState& s) {
  switch (s.phase) {
    case StackPhase::copying:
      return s.copy.bytesTotal > 0 ? static_cast<int>(s.copy.bytesDone * 1000 / s.copy.bytesTotal)
                                   : -1;
    case StackPhase::stacking: {
      if (s.run.total <= 0) return -1;
      // The four stages in turn, each a quarter of the bar.
      const int stage = static_cast<int>(s.run.stage);
      // Relies on the stage enumerators counting from 0 in running order. Stage 2 with 50 of 100
      // done gives (2000 + 500) / 4 = 625.
      return std::clamp((stage * 1000 + s.run.done * 1000 / s.run.total) / 4, 0, 1000);
    }
    default:
      return -1;
  }
}

QString issueText(stack::FrameIssue issue) {
  const AppLocalizations& l = AppLocalizations::of();
  switch (issue) {
    case stack::FrameIssue::none:
      return {};
    case stack::FrameIssue::unreadable:
      return l.stackIssueUnreadable();
    case stack::FrameIssue::unsupported:
      return l.stackIssueUnsupported();
    case stack::FrameIssue::sizeMismatch:
      return l.stackIssueSizeMismatch();
    case stack::FrameIssue::tooFewStars:
      return l.stackIssueTooFewStars();
    case stack::FrameIssue::noMatch:
      return l.stackIssueNoMatch();
    case stack::FrameIssue::clouds:
      return l.stackIssueClouds();
    case stack::FrameIssue::blurred:
      return l.stackIssueBlurred();
    case stack::FrameIssue::trailed:
      return l.stackIssueTrailed();
  }
  return {};
}

// The frame's own reason is used only when the interface is in English; other languages, or an
// empty reason, get the translated text of the issue. The loop removes every trailing full stop,
// so an ellipsis of three dots goes too.
QString leftOutSentence(const stack::FrameReport& frame) {
  const AppLocalizations& l = AppLocalizations::of();
  QString why = issueText(frame.issue);
  if (l.localeName() == QLatin1String("en") && !frame.reason.empty())
    why = QString::fromStdString(frame.reason).trimmed();
  while (why.endsWith(QLatin1Char('.'))) why.chop(1);
  return AppLocalizations::fillAll(l.stackLeftOutTemplate(), {fileName(frame.file), why});
}

// Empty when the result has no reference or its index lies past the frame list.
QString referenceName(const stack::StackResult& result) {
  if (!result.referenceIndex || *result.referenceIndex >= result.frames.size()) return {};
  return fileName(result.frames.at(*result.referenceIndex).file);
}

// Builds the lines in a fixed order: totals first, then remarks on single frames, then copy
// failures. A figure that is zero or was not measured leaves its line out, but the count of frames
// used is always given.
QStringList reportLines(const stack::StackResult& result, const QStringList& copyFailures) {
  const AppLocalizations& l = AppLocalizations::of();
  QStringList lines;
  lines << AppLocalizations::fillAll(
      l.stackFramesUsedTemplate(),
      {QString::number(result.framesUsed), QString::number(result.frames.size())});
  if (result.referenceIndex && *result.referenceIndex < result.frames.size()) {
    const stack::FrameReport& ref = result.frames.at(*result.referenceIndex);
    lines << AppLocalizations::fillAll(l.stackReferenceStarsTemplate(),
                                       {QString::number(ref.stars), number(ref.fwhm, 2)});
  }
  std::vector<double> fwhm;
  for (const stack::FrameReport& f : result.frames)
    if (f.issue == stack::FrameIssue::none && f.fwhm > 0) fwhm.push_back(f.fwhm);
  if (!fwhm.empty() && result.framesUsed > 0) {
    std::sort(fwhm.begin(), fwhm.end());
    const std::size_t n = fwhm.size();
    // Needs the sorted list. An even count averages the middle pair: 1.8, 2.0, 2.6 and 3.0 give
    // 2.30.
    const double median = n % 2 ? fwhm[n / 2] : (fwhm[n / 2 - 1] + fwhm[n / 2]) / 2;
    lines << AppLocalizations::fill(l.stackMedianFwhmTemplate(), number(median, 2));
  }
  if (result.totalExposureSeconds > 0)
    lines << AppLocalizations::fill(l.stackExposureTemplate(),
                                    number(result.totalExposureSeconds, 1));
  // The fraction is scaled to a percentage, so 0.0123 is shown as 1.23.
  if (result.framesUsed > 0)
    lines << AppLocalizations::fill(l.stackRejectedTemplate(),
                                    number(result.rejectedFraction * 100, 2));
  if (result.seconds > 0)
    lines << AppLocalizations::fill(l.stackTimeTemplate(), number(result.seconds, 1));
  // A frame gets at most one line here. A frame with no issue is named only if its weight is above
  // 0 and below the limit, so exactly 0.5 passes unmentioned, as does the reference.
  for (const stack::FrameReport& f : result.frames) {
    if (f.issue != stack::FrameIssue::none)
      lines << leftOutSentence(f);
    else if (!f.reference && f.weight > 0 && f.weight < kWeightedDown)
      lines << AppLocalizations::fillAll(l.stackWeightedDownTemplate(),
                                         {fileName(f.file), number(f.weight, 2)});
  }
  for (const QString& failure : copyFailures) {
    // Splits at the first separator only, so "a.fits: error: timeout" gives the file "a.fits" and
    // the cause "error: timeout". Text without a separator is listed unchanged.
    const qsizetype colon = failure.indexOf(QStringLiteral(": "));
    if (colon < 0) {
      lines << failure;
      continue;
    }
    lines << AppLocalizations::fillAll(l.stackCopyFailedTemplate(),
                                       {failure.left(colon), failure.mid(colon + 2)});
  }
  return lines;
}

}  // namespace stack_texts
