/*
 * Turns the arguments after `stack` into engine options, runs the stacking engine on the named
 * files and reports the result as text or as one JSON object. Arguments and folders are checked
 * before the engine starts, so a typing error costs no computing time. While the engine works, its
 * progress callback both redraws the status line and passes a stop request on. The output files
 * are written next, then the report is printed, and the exit code is settled last, so a cancelled
 * or failed run still lists its frames.
 */
#include "cli/stack_command.h"

#include "stack_engine.h"

#include <QDir>
#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>

namespace {

// Returns the exit code for a usage error, so a caller can print the help and leave with a single
// `return usage(ctx)`.
int usage(CliContext& ctx) {
  ctx.err << "usage: telvane-cli stack FILE... -o OUT.fits [--reference NAME] "
             "[--reject winsorized|esd|none] [--threads N] [--work-dir DIR] [--preview FILE.png] "
             "[--json]"
          << Qt::endl;
  return 2;
}

std::filesystem::path toPath(const QString& s) {
  return std::filesystem::path(s.toStdString());
}

QString name(const std::filesystem::path& p) {
  return QString::fromStdString(p.filename().string());
}

// The switch has no default, so a compiler can warn when a new stage lacks a text here; the empty
// string after it only serves a value outside the enum.
const char* stageText(stack::Stage s) {
  switch (s) {
    case stack::Stage::reading:
      return "Reading";
    case stack::Stage::registering:
      return "Registering";
    case stack::Stage::resampling:
      return "Resampling";
    case stack::Stage::integrating:
      return "Integrating";
  }
  return "";
}

// These words are the "issue" values of the JSON output, which scripts may compare, so changing
// one changes the output format. The text output prints the engine's reason instead.
const char* issueName(stack::FrameIssue i) {
  switch (i) {
    case stack::FrameIssue::none:
      return "none";
    case stack::FrameIssue::unreadable:
      return "unreadable";
    case stack::FrameIssue::unsupported:
      return "unsupported";
    case stack::FrameIssue::sizeMismatch:
      return "size_mismatch";
    case stack::FrameIssue::tooFewStars:
      return "too_few_stars";
    case stack::FrameIssue::noMatch:
      return "no_match";
    case stack::FrameIssue::clouds:
      return "clouds";
    case stack::FrameIssue::blurred:
      return "blurred";
    case stack::FrameIssue::trailed:
      return "trailed";
  }
  return "";
}

// Gives back the same words that --reject accepts, so a reported method can be typed in again as
// an option.
const char* rejectName(stack::Rejection r) {
  return r == stack::Rejection::winsorized ? "winsorized"
         : r == stack::Rejection::esd      ? "esd"
                                           : "none";
}

// Keeps three decimals: 2.34567 becomes 2345.67, rounds to 2346 and returns as 2.346.
double round2(double v) {
  return std::round(v * 1000) / 1000;
}

// Builds the record of one frame in steps, each group of fields present only when the engine got
// far enough to fill it. A reader of the JSON must therefore expect missing keys rather than
// zeros. ordered_json keeps the keys in the order they are added here.
nlohmann::ordered_json frameJson(const stack::FrameReport& f) {
  nlohmann::ordered_json j{{"file", f.file.string()},
                           {"used", f.issue == stack::FrameIssue::none},
                           {"reference", f.reference}};
  if (f.issue != stack::FrameIssue::none) {
    j["issue"] = issueName(f.issue);
    j["reason"] = f.reason;
  }
  // A width of 0 means there are no measurements to show, so the whole group is left out, whatever
  // the issue was.
  if (f.width > 0) {
    j["width"] = f.width;
    j["height"] = f.height;
    j["channels"] = f.channels;
    j["stars"] = f.stars;
    j["fwhm"] = round2(f.fwhm);
    j["roundness"] = round2(f.roundness);
    j["background"] = f.background;
    j["noise"] = f.noise;
    j["corrected_sites"] = f.correctedSites;
  }
  // Weight, residual and transform describe a match against other stars, so they have no meaning
  // without matched stars. A frame that was left out can still carry them if it did match.
  if (f.matchedStars > 0) {
    j["transparency"] = round2(f.transparency);
    j["weight"] = round2(f.weight);
    j["matched"] = f.matchedStars;
    j["residual_px"] = round2(f.residualPx);
    // The scale gets five decimals instead of three because it is a ratio: 1.00012 would be cut to
    // 1.0 by round2 and the difference would vanish.
    j["transform"] = {{"dx", round2(f.transform.dx)},
                      {"dy", round2(f.transform.dy)},
                      {"angle", round2(f.transform.angleDegrees)},
                      {"scale", std::round(f.transform.scale * 1e5) / 1e5},
                      {"mirrored", f.transform.mirrored}};
  }
  if (f.exposureSeconds > 0) j["exposure"] = f.exposureSeconds;
  return j;
}

}  // namespace

// The parser below refuses every option it does not know, --json included, so ctx.args has to
// arrive with that option already taken out and ctx.json set.
int runStack(CliContext& ctx) {
  QStringList files;
  QString output, reference, workDir, preview;
  stack::StackOptions options;
  for (qsizetype i = 0; i < ctx.args.size(); ++i) {
    const QString& a = ctx.args.at(i);
    // An option that stands last has no value, so it fails its own branch, drops to the check for
    // a leading dash and ends as a usage error.
    const bool hasValue = i + 1 < ctx.args.size();
    if ((a == QLatin1String("-o") || a == QLatin1String("--output")) && hasValue) {
      output = ctx.args.at(++i);
    } else if (a == QLatin1String("--reference") && hasValue) {
      reference = ctx.args.at(++i);
    } else if (a == QLatin1String("--reject") && hasValue) {
      const QString r = ctx.args.at(++i);
      if (r == QLatin1String("winsorized"))
        options.rejection = stack::Rejection::winsorized;
      else if (r == QLatin1String("esd"))
        options.rejection = stack::Rejection::esd;
      else if (r == QLatin1String("none"))
        options.rejection = stack::Rejection::none;
      else
        return usage(ctx);
    } else if (a == QLatin1String("--threads") && hasValue) {
      bool ok = false;
      // toUInt rejects text and negative numbers through ok. 0 passes and goes to the engine as it
      // is; 257 is refused.
      options.threads = ctx.args.at(++i).toUInt(&ok);
      if (!ok || options.threads > 256) return usage(ctx);
    } else if (a == QLatin1String("--work-dir") && hasValue) {
      workDir = ctx.args.at(++i);
    } else if (a == QLatin1String("--preview") && hasValue) {
      preview = ctx.args.at(++i);
    } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
      // Catches unknown options and known ones without a value. A lone "-" is let through as a
      // file name because of the size test.
      return usage(ctx);
    } else {
      files << a;
    }
  }
  if (files.isEmpty() || output.isEmpty()) return usage(ctx);
  // For a bare "out.fits" this is the current folder. It is checked now because the engine's work
  // would be lost if the folder turned out to be missing only at the time of writing.
  const QString outFolder = QFileInfo(output).absolutePath();
  if (!QFileInfo(outFolder).isDir()) {
    ctx.err << "telvane-cli: no such folder: " << QDir::toNativeSeparators(outFolder) << Qt::endl;
    return 1;
  }
  if (!workDir.isEmpty()) {
    if (!QFileInfo(workDir).isDir()) {
      ctx.err << "telvane-cli: no such folder: " << workDir << Qt::endl;
      return 1;
    }
    options.workFolder = toPath(workDir);
  }
  // Keeps the order of files, so an index found in files below is also valid for the engine's
  // list.
  std::vector<std::filesystem::path> paths;
  for (const QString& f : files) paths.push_back(toPath(f));
  if (!reference.isEmpty()) {
    // The reference may be given as typed in the file list or as the bare file name. The first
    // match wins: with a/l1.fits and b/l1.fits, "l1.fits" selects index 0, and only "b/l1.fits"
    // selects the second.
    for (qsizetype i = 0; i < files.size(); ++i)
      if (files.at(i) == reference || QFileInfo(files.at(i)).fileName() == reference) {
        options.reference = static_cast<std::size_t>(i);
        break;
      }
    if (!options.reference) {
      ctx.err << "telvane-cli: the reference " << reference << " is not one of the files"
              << Qt::endl;
      return 2;
    }
  }

  // The engine gets a pointer to this local flag, so it must stay alive until stackFrames returns.
  // It is atomic so that it can be set here while engine threads read it.
  std::atomic<bool> cancel{false};
  options.cancel = &cancel;
  // Escape sequences would spoil redirected text or the JSON object, so the status line is drawn
  // only on a terminal in text mode.
  const bool live = ctx.outIsTerminal && !ctx.json;
  bool shown = false;
  const stack::StackResult r = stack::stackFrames(paths, options, [&](const stack::Progress& p) {
    // This comes before the test for live so that Ctrl+C also works when nothing is drawn. The
    // stop request is noticed only when the engine reports progress.
    if (cliStopRequested()) cancel = true;
    if (!live) return;
    QString line = QStringLiteral("%1: %2 %3 of %4")
                       .arg(QString::fromLatin1(stageText(p.stage)))
                       .arg(p.stage == stack::Stage::integrating ? QStringLiteral("band")
                                                                 : QStringLiteral("frame"))
                       .arg(p.done)
                       .arg(p.total);
    if (!p.file.empty()) line += QStringLiteral(" (%1)").arg(name(p.file));
    // The carriage return goes back to the first column and ESC[K erases to the end of the line,
    // so a shorter line leaves no remains of a longer one.
    ctx.out << "\r\x1b[K" << line << Qt::flush;
    shown = true;
  });
  // Removes the last status line, so that the results start on an empty line.
  if (shown) ctx.out << "\r\x1b[K" << Qt::flush;

  // Files that are no picture of the night, named on stderr whatever the outcome.
  for (const stack::FrameReport& f : r.frames)
    if (f.issue == stack::FrameIssue::unreadable || f.issue == stack::FrameIssue::unsupported ||
        f.issue == stack::FrameIssue::sizeMismatch)
      ctx.err << "telvane-cli: " << QString::fromStdString(f.file.string())
              << " cannot be stacked: " << QString::fromStdString(f.reason) << Qt::endl;

  QString fitsError, tiffError, previewError;
  const std::filesystem::path fitsPath = toPath(output);
  const std::filesystem::path tiffPath = stack::tiffBeside(fitsPath);
  // Stays true only when every requested file was written. The writes form a chain in which each
  // one runs only if those before it succeeded, so at most one of the three error strings is
  // filled. If the TIFF fails, the FITS file already written is not removed here, yet written
  // turns false.
  bool written = false;
  if (r.outcome == stack::Outcome::stacked) {
    std::string e;
    written = stack::writeFits(fitsPath, r, e);
    if (!written) fitsError = QString::fromStdString(e);
    if (written && !stack::writeTiff16(tiffPath, r, e)) {
      written = false;
      tiffError = QString::fromStdString(e);
    }
    if (written && !preview.isEmpty() && !stack::writePreviewPng(toPath(preview), r.preview, e)) {
      written = false;
      previewError = QString::fromStdString(e);
    }
  }

  // The object is printed for cancelled and failed runs too; "outcome" tells them apart.
  if (ctx.json) {
    nlohmann::ordered_json j{{"outcome", r.outcome == stack::Outcome::stacked     ? "stacked"
                                         : r.outcome == stack::Outcome::cancelled ? "cancelled"
                                                                                  : "failed"}};
    if (!r.error.empty()) j["error"] = r.error;
    // The paths appear only when all writes succeeded, so a script can take their presence as
    // proof that the files are complete.
    if (written) {
      j["fits"] = fitsPath.string();
      j["tiff"] = tiffPath.string();
      if (!preview.isEmpty()) j["preview"] = preview.toStdString();
    }
    // Joining the strings is enough because no more than one of them has text.
    if (!fitsError.isEmpty() || !tiffError.isEmpty() || !previewError.isEmpty())
      j["write_error"] = (fitsError + tiffError + previewError).toStdString();
    if (r.referenceIndex) j["reference"] = r.frames[*r.referenceIndex].file.string();
    j["frames_used"] = r.framesUsed;
    // Counts the frames left out as well, unlike "frames_used".
    j["frames_total"] = r.frames.size();
    j["rejection"] = rejectName(r.rejection);
    j["rejected_fraction"] = r.rejectedFraction;
    j["exposure"] = r.totalExposureSeconds;
    j["width"] = r.width;
    j["height"] = r.height;
    j["channels"] = r.channels;
    j["seconds"] = {{"read", r.readSeconds},
                    {"register", r.registerSeconds},
                    {"resample", r.resampleSeconds},
                    {"integrate", r.integrateSeconds},
                    {"total", r.seconds}};
    nlohmann::ordered_json frames = nlohmann::ordered_json::array();
    for (const stack::FrameReport& f : r.frames) frames.push_back(frameJson(f));
    j["frames"] = frames;
    ctx.out << QString::fromStdString(j.dump()) << Qt::endl;
  } else {
    for (const stack::FrameReport& f : r.frames) {
      QString line = QStringLiteral("  %1  ").arg(name(f.file));
      if (f.issue != stack::FrameIssue::none) {
        line += QStringLiteral("left out: %1").arg(QString::fromStdString(f.reason));
      } else {
        // A reference frame reads for example "reference, stars 812, FWHM 2.31 px, weight 1.00";
        // for other frames the first placeholder becomes empty.
        line += QStringLiteral("%1stars %2, FWHM %3 px, weight %4")
                    .arg(f.reference ? QStringLiteral("reference, ") : QString())
                    .arg(f.stars)
                    .arg(f.fwhm, 0, 'f', 2)
                    .arg(f.weight, 0, 'f', 2);
        if (f.correctedSites > 0)
          line += QStringLiteral(", %1 hot or cold sites mended").arg(f.correctedSites);
        // The transform places a frame on the reference, so the reference itself has no shift to
        // show.
        if (!f.reference)
          line += QStringLiteral(", shift %1, %2 px, turn %3°%4")
                      .arg(f.transform.dx, 0, 'f', 1)
                      .arg(f.transform.dy, 0, 'f', 1)
                      .arg(f.transform.angleDegrees, 0, 'f', 2)
                      .arg(f.transform.mirrored ? QStringLiteral(", mirrored") : QString());
      }
      ctx.out << line << Qt::endl;
    }
    // The summary dereferences referenceIndex, so it must stay inside this test: it counts on a
    // stacked result having a reference. The rejected share is a fraction, so 0.0123 is shown as
    // 1.23 %.
    if (r.outcome == stack::Outcome::stacked) {
      ctx.out << QStringLiteral(
                     "Stacked %1 of %2 frames onto %3 in %4 s (reading %5 s, registering %6 s, "
                     "resampling %7 s, integrating %8 s); %9 % of the samples rejected (%10).")
                     .arg(r.framesUsed)
                     .arg(r.frames.size())
                     .arg(name(r.frames[*r.referenceIndex].file))
                     .arg(r.seconds, 0, 'f', 1)
                     .arg(r.readSeconds, 0, 'f', 1)
                     .arg(r.registerSeconds, 0, 'f', 1)
                     .arg(r.resampleSeconds, 0, 'f', 1)
                     .arg(r.integrateSeconds, 0, 'f', 1)
                     .arg(r.rejectedFraction * 100, 0, 'f', 2)
                     .arg(QString::fromLatin1(rejectName(r.rejection)))
              << Qt::endl;
      if (written)
        ctx.out << "Wrote " << QString::fromStdString(fitsPath.string()) << " and "
                << QString::fromStdString(tiffPath.string())
                << (preview.isEmpty() ? QString() : QStringLiteral(" and ") + preview) << Qt::endl;
    }
  }
  // From here on only stderr and the exit code are concerned, and that holds for JSON output as
  // well.
  if (r.outcome == stack::Outcome::cancelled) {
    ctx.err << "telvane-cli: stacking stopped" << Qt::endl;
    return 1;
  }
  if (r.outcome == stack::Outcome::failed) {
    ctx.err << "telvane-cli: cannot stack: " << QString::fromStdString(r.error) << Qt::endl;
    return 1;
  }
  // Reached only for a stacked result: a good stack that could not be saved still ends with 1.
  for (const QString& e : {fitsError, tiffError, previewError})
    if (!e.isEmpty()) {
      ctx.err << "telvane-cli: cannot write the stack: " << e << Qt::endl;
      return 1;
    }
  return 0;
}
