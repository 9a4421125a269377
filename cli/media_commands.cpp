/*
 * Lists, copies and deletes the telescope's pictures and videos by running the client's coroutines
 * to their end from ordinary functions. Each subcommand checks its arguments, then passes a task
 * to runToEnd(), which turns a local event loop until the task ends or the wait is given up, and
 * returns a value or leaves an error text. Listings and most deletes print the list they get back,
 * while a copy first fetches the listing and builds its transfer items from it. Results go to
 * standard output, and progress, questions and errors to standard error. The exit code is 0 for
 * success, 1 for a failure and 2 for wrong usage.
 */
#include "cli/media_commands.h"

#include "transfer/copy_run.h"
#include "transfer/media_mirror.h"

#include "network/endpoints.h"
#include "repository/business_error.h"
#include "repository/scopelink_client.h"
#include "util/common_util.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <unistd.h>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace {

// Where runClear() reads the answer from; null means standard input. The stream is not owned, so
// whoever sets it must keep it alive until it is replaced or reset to null.
QTextStream* confirmationInput = nullptr;

const QString kClearPhrase = QStringLiteral("delete all data");

QString jsonLine(const nlohmann::ordered_json& record) {
  return QString::fromStdString(record.dump());
}

std::shared_ptr<ScopeLinkClient> clientFor(const CliContext& ctx) {
  return std::make_shared<ScopeLinkClient>(Endpoints::fileServiceRoot(ctx.deviceIp));
}

// Shared between runToEnd() and the coroutine that drives the task. After a failure value stays
// empty and error holds the text. The QPointer becomes null when the waiting function returns and
// its loop is destroyed, so a task that ends later has no dangling loop to quit.
template <class T>
struct RunState {
  std::optional<T> value;
  QString error;
  bool done = false;
  QPointer<QEventLoop> loop;
};

// Awaits `task` into `state`, which outlives a caller that stopped waiting.
template <class T>
QCoro::Task<> drive(QCoro::Task<T> task, std::shared_ptr<RunState<T>> state) {
  try {
    state->value = co_await task;
  } catch (const std::exception& e) {
    // The exception is turned into text here because nothing awaits drive(); the waiting caller
    // learns of the failure only through the state.
    state->error = convertHttpError(e);
  }
  state->done = true;
  if (state->loop) state->loop->quit();
}

// A task without a result has nothing to store, so true stands for success. That is why runToEnd()
// uses bool as its Value when T is void.
QCoro::Task<> drive(QCoro::Task<> task, std::shared_ptr<RunState<bool>> state) {
  try {
    co_await task;
    state->value = true;
  } catch (const std::exception& e) {
    state->error = convertHttpError(e);
  }
  state->done = true;
  if (state->loop) state->loop->quit();
}

// Runs the event loop until `task` ends. A listing or delete gives up at --timeout; a copy or
// export (`onStop` given) is cancelled by Ctrl+C and then ends normally.
template <class T, class Value = std::conditional_t<std::is_void_v<T>, bool, T>>
std::optional<Value> runToEnd(CliContext& ctx, QCoro::Task<T> task, QString* error,
                              std::function<void()> onStop = {}) {
  QEventLoop loop;
  // The state is on the heap and the coroutine holds its own reference. When the wait is given up,
  // the task can still write its result there after this function has returned.
  auto state = std::make_shared<RunState<Value>>();
  // This must come before drive(), which starts running at the call and may finish or suspend
  // before it returns.
  state->loop = &loop;
  auto driver = drive(std::move(task), state);
  bool timedOut = false;
  QTimer limit;
  // The time limit applies only to tasks without onStop, so --timeout does not cut off a long
  // copy.
  if (ctx.timeout && !onStop) {
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
      timedOut = true;
      loop.quit();
    });
    limit.start(*ctx.timeout);
  }
  QTimer stopPoll;  // Ctrl+C only sets a flag; look at it now and then
  bool stopped = false;
  QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
    // The timer keeps firing every 100 ms after the first request, and stopped makes sure that
    // onStop runs once. With onStop the loop goes on turning until the cancelled task ends by
    // itself; without it the wait is abandoned at once.
    if (!cliStopRequested() || stopped) return;
    stopped = true;
    if (onStop)
      onStop();
    else
      loop.quit();
  });
  stopPoll.start(100);
  // A task that finished during drive() has already made its quit() call, which has no effect on a
  // loop not yet running. Entering exec() then would wait for an end that has passed.
  if (!state->done) loop.exec();
  // A finished task takes precedence even if the limit expired in the same turn of the loop.
  // Below, timedOut can be true only when ctx.timeout is set, so reading it is valid; 1500 ms
  // gives "no answer within 1.5 s".
  if (state->done) {
    *error = state->error;
    return state->value;
  }
  *error = timedOut ? QStringLiteral("no answer within %1 s")
                          .arg(static_cast<double>(ctx.timeout->count()) / 1000.0)
                    : QStringLiteral("interrupted");
  return std::nullopt;
}

int fail(CliContext& ctx, const QString& what) {
  ctx.err << "telvane-cli: " << what << Qt::endl;
  return 1;
}

int usage(CliContext& ctx, const char* text) {
  ctx.err << "usage: telvane-cli " << text << Qt::endl;
  return 2;
}

// With --json each item becomes one object on its own line, not an element of an array, so the
// output can be read line by line.
template <class Item>
void printItems(CliContext& ctx, const QList<Item>& items,
                const std::function<QString(const Item&)>& name) {
  for (const Item& item : items)
    ctx.out << (ctx.json ? jsonLine(item.toJson()) : name(item)) << '\n';
  ctx.out.flush();
}

const auto albumName = [](const AlbumItem& a) { return a.name; };
const auto folderName = [](const VideoFolderItem& f) { return f.name; };
// Pictures and videos are printed by url, the same field that runCopy() compares its NAME
// arguments with, so a printed line can be given to copy as it stands.
const auto pictureName = [](const ImageItem& p) { return p.url; };
const auto videoName = [](const VideoItem& v) { return v.url; };

// Splits "--album A NAME... --to DIR" style arguments. Returns false on an unknown option or a
// missing value.
struct Parsed {
  // The optionals tell an option that was not given from one given with an empty value. Which
  // combinations are allowed is decided by each subcommand, not by parse().
  std::optional<QString> album;
  std::optional<QString> folder;
  std::optional<QString> to;
  bool yes = false;
  QStringList names;
};

bool parse(const QStringList& args, Parsed* p) {
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& a = args.at(i);
    // Takes the next argument and moves i past it, so the value is not read again as a name. It
    // fails at the end of the list and when the option was already given, so a second --album is
    // an error and does not replace the first.
    const auto value = [&](std::optional<QString>* field) {
      if (i + 1 >= args.size() || field->has_value()) return false;
      *field = args.at(++i);
      return true;
    };
    if (a == QLatin1String("--album")) {
      if (!value(&p->album)) return false;
    } else if (a == QLatin1String("--folder")) {
      if (!value(&p->folder)) return false;
    } else if (a == QLatin1String("--to")) {
      if (!value(&p->to)) return false;
    } else if (a == QLatin1String("--yes")) {
      p->yes = true;
    } else if (a == QLatin1String("--")) {
      p->names << args.mid(i + 1);
      break;
    } else if (a.startsWith(QLatin1String("--"))) {
      // An unknown option must fail here; taken as a name, it would turn a mistyped option into a
      // file to copy or delete.
      return false;
    } else {
      p->names << a;
    }
  }
  return true;
}

// Progress on stderr: a line when the file changes, and at most one a second otherwise.
class ProgressLines {
 public:
  explicit ProgressLines(QTextStream& err) : _err(err) { _clock.start(); }
  void show(const QString& name, qint64 done, qint64 total) {
    // A repeated name within a second is dropped: after a line at 0 ms, a report at 400 ms is
    // skipped and one at 1200 ms is printed. A different name is shown at once and restarts the
    // clock.
    if (name == _lastName && _clock.elapsed() < 1000) return;
    _lastName = name;
    _clock.restart();
    _err << name << "  " << CommonUtil::convertToReadableSize(done) << " / "
         << CommonUtil::convertToReadableSize(total) << Qt::endl;
  }

 private:
  QTextStream& _err;
  QElapsedTimer _clock;
  QString _lastName;
};

}  // namespace

void setConfirmationInput(QTextStream* input) {
  confirmationInput = input;
}

// ---- listings -------------------------------------------------------------------------------

int runAlbums(CliContext& ctx) {
  if (!ctx.args.isEmpty()) return usage(ctx, "albums");
  QString error;
  // The temporary client lives until the end of this whole statement, so it exists for as long as
  // runToEnd() waits. The other listings rely on the same rule.
  const auto albums = runToEnd(ctx, clientFor(ctx)->getAllAlbums(), &error);
  if (!albums) return fail(ctx, error);
  printItems<AlbumItem>(ctx, *albums, albumName);
  return 0;
}

int runPictures(CliContext& ctx) {
  if (ctx.args.size() != 1) return usage(ctx, "pictures ALBUM");
  QString error;
  const auto pictures =
      runToEnd(ctx, clientFor(ctx)->getImagesInAlbum(AlbumItem{ctx.args.first()}), &error);
  if (!pictures) return fail(ctx, error);
  printItems<ImageItem>(ctx, *pictures, pictureName);
  return 0;
}

int runFolders(CliContext& ctx) {
  if (!ctx.args.isEmpty()) return usage(ctx, "folders");
  QString error;
  const auto folders = runToEnd(ctx, clientFor(ctx)->getAllVideoFolders(), &error);
  if (!folders) return fail(ctx, error);
  printItems<VideoFolderItem>(ctx, *folders, folderName);
  return 0;
}

int runVideos(CliContext& ctx) {
  if (ctx.args.size() != 1) return usage(ctx, "videos FOLDER");
  QString error;
  const auto videos = runToEnd(ctx, clientFor(ctx)->getVideosInFolder(ctx.args.first()), &error);
  if (!videos) return fail(ctx, error);
  printItems<VideoItem>(ctx, *videos, videoName);
  return 0;
}

// ---- copy and export ------------------------------------------------------------------------

// Waits for a copy run's end (at once when it is gone).
QCoro::Task<> copyEnded(QPointer<CopyRun> run) {
  // The pointer is a by-value parameter, so the coroutine keeps its own copy while it is
  // suspended.
  co_await CopyRun::ending(std::move(run));
}

int runCopy(CliContext& ctx) {
  Parsed p;
  // Comparing the two has_value() results rejects both "neither" and "both", so exactly one of
  // album and folder is set from here on. --yes is refused because a copy asks no question.
  if (!parse(ctx.args, &p) || p.album.has_value() == p.folder.has_value() || !p.to ||
      p.names.isEmpty() || p.yes)
    return usage(ctx, "copy --album ALBUM|--folder FOLDER NAME... --to DIR");
  const auto client = clientFor(ctx);

  // The sizes and times come from the listing, as in the app: a copy already in DIR with both is
  // skipped, a cut one resumed. A name the listing does not hold is a failed file.
  QString error;
  QList<TransferItem> items;
  // Filled by the item builders below and handed to the copy run together with the items.
  QStringList refused;
  // Starts with every requested name and loses those found in the listing. removeAll() also drops
  // repetitions, so a name typed twice is copied once: with names a, a, c and a listing of a, b,
  // the items are built for a, and c is left over.
  QStringList unknown = p.names;
  if (p.album) {
    const auto pictures = runToEnd(ctx, client->getImagesInAlbum(AlbumItem{*p.album}), &error);
    if (!pictures) return fail(ctx, error);
    for (const auto& item : *pictures)
      if (unknown.removeAll(item.url) > 0)
        items << media_mirror::pictureItems(client->rootURL(), *p.album, item, *p.to, &refused);
  } else {
    const auto videos = runToEnd(ctx, client->getVideosInFolder(*p.folder), &error);
    if (!videos) return fail(ctx, error);
    for (const auto& item : *videos)
      if (unknown.removeAll(item.url) > 0)
        items << media_mirror::videoItems(client->rootURL(), *p.folder, item, *p.to, &refused);
  }
  for (const QString& name : unknown)
    ctx.err << "failed: " << name << ": the telescope does not list it" << Qt::endl;

  ProgressLines progress(ctx.err);
  // Names missing from the listing count as failures from the start, and onFailure adds to them,
  // because the run itself never hears of those names.
  int failed = int(unknown.size());
  qint64 bytes = 0;
  CopyEnding ending;
  // The callbacks write to locals of this function by reference. This relies on the wait below,
  // which has an onStop and therefore returns neither on --timeout nor directly on Ctrl+C, but
  // only once the task has ended.
  const QPointer<CopyRun> run =
      CopyRun::start(items, refused, ScopeLinkClient::kCopyCompleted,
                     CopyRun::Callbacks{
                         .onProgress =
                             [&](const TransferItem& file, qint64 done, qint64 all) {
                               bytes = done;
                               progress.show(file.name, done, all);
                             },
                         .onFailure =
                             [&](const QString& text) {
                               ++failed;
                               ctx.err << "failed: " << text << Qt::endl;
                             },
                         .onEnd = [&](const CopyEnding& e) { ending = e; },
                     });
  // Ctrl+C asks the run to cancel and the wait goes on until it has ended. The run may be gone by
  // then, hence the check of the guarded pointer.
  runToEnd(ctx, copyEnded(run), &error, [run] {
    if (run) run->cancel();
  });

  QString endMessage = ending.message;
  // The run's own message leaves out the unlisted names, so the summary is rebuilt when there are
  // some: two copied, one present and one unlisted give "2 copied, 1 already on this PC, 1
  // failed". A cancelled run keeps its own message.
  if (!unknown.isEmpty() && !ending.cancelled)
    endMessage = QStringLiteral("%1 copied, %2 already on this PC, %3 failed")
                     .arg(ending.copied)
                     .arg(ending.alreadyThere)
                     .arg(failed);
  if (ctx.json) {
    ctx.out << jsonLine({{"message", endMessage.toStdString()},
                         {"bytes", bytes},
                         {"copied", ending.copied},
                         {"alreadyThere", ending.alreadyThere},
                         {"failed", failed},
                         {"cancelled", ending.cancelled}})
            << Qt::endl;
  } else {
    // The message's first line, then the notes (copies under another name, unverified ones).
    ctx.out << endMessage.section(QLatin1Char('\n'), 0, 0) << " "
            << CommonUtil::convertToReadableSize(bytes) << " into " << *p.to << Qt::endl;
    for (const QString& note : ending.notes) ctx.out << note << Qt::endl;
  }
  // Files already present are no failure, so repeating a finished copy can still exit with 0. One
  // failed file or a cancellation gives 1, even if others were copied.
  return failed || ending.cancelled ? 1 : 0;
}

// ---- deletes --------------------------------------------------------------------------------

int runDelete(CliContext& ctx) {
  Parsed p;
  // Exactly one of album and folder has to be given. --yes is refused since this command asks for
  // no confirmation: it deletes as soon as the arguments are accepted.
  if (!parse(ctx.args, &p) || p.album.has_value() == p.folder.has_value() || p.to || p.yes)
    return usage(ctx, "delete --album ALBUM [NAME...] | --folder FOLDER [NAME...]");
  const auto client = clientFor(ctx);
  QString error;
  // The absence of names widens the delete: "delete --album A" removes the whole album, while
  // "delete --album A x.jpg" removes only that picture. The folder branches below follow the same
  // rule. Each branch prints the list the client returns, of albums or folders in the first case
  // and of files in the second.
  if (p.album && p.names.isEmpty()) {
    const auto left = runToEnd(ctx, client->deleteAlbums({*p.album}), &error);
    if (!left) return fail(ctx, error);
    printItems<AlbumItem>(ctx, *left, albumName);
  } else if (p.album) {
    const auto left = runToEnd(ctx, client->deleteImages(AlbumItem{*p.album}, p.names), &error);
    if (!left) return fail(ctx, error);
    printItems<ImageItem>(ctx, *left, pictureName);
  } else if (p.names.isEmpty()) {
    const auto left = runToEnd(ctx, client->deleteVideoFolders({*p.folder}), &error);
    if (!left) return fail(ctx, error);
    printItems<VideoFolderItem>(ctx, *left, folderName);
  } else {
    const auto left =
        runToEnd(ctx, client->deleteVideos(VideoFolderItem{*p.folder}, p.names), &error);
    if (!left) return fail(ctx, error);
    printItems<VideoItem>(ctx, *left, videoName);
  }
  return 0;
}

int runClear(CliContext& ctx) {
  Parsed p;
  if (!parse(ctx.args, &p) || p.album || p.folder || p.to || !p.names.isEmpty())
    return usage(ctx, "clear [--yes]");
  if (!p.yes) {
    // The question goes to standard error, which keeps standard output free for the result.
    ctx.err << "This deletes every picture and video on the telescope. Type \"" << kClearPhrase
            << "\" to go on: " << Qt::flush;
    QTextStream stdinStream(stdin);
    QTextStream& in = confirmationInput ? *confirmationInput : stdinStream;
    // At the end of the input readLine() gives a null string, which does not match the phrase, so
    // a closed or empty input declines.
    const QString answer = in.readLine().trimmed();
    if (confirmationInput || !isatty(STDIN_FILENO)) ctx.err << Qt::endl;  // no Enter was echoed
    // Apart from surrounding blanks the phrase must match exactly, including case; "yes" or
    // "Delete all data" deletes nothing.
    if (answer != kClearPhrase)
      return fail(ctx, QStringLiteral("not confirmed; nothing was deleted"));
  }
  QString error;
  const auto result = runToEnd(ctx, clientFor(ctx)->deleteAllFiles(), &error);
  // This tests whether a result arrived at all: it is empty when the task threw, the time ran out
  // or Ctrl+C was pressed. The last two only end the waiting here, and nothing in this function
  // takes back a request already sent.
  if (!result) return fail(ctx, error);
  ctx.out << "All data deleted." << Qt::endl;
  return 0;
}
