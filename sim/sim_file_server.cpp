/*
 * Answers "/fm.cgi" requests from a folder on disk: listings, file downloads, deletes and a full
 * clear, chosen by the `op` and `obj` parameters. The base server's pre-routing step runs first
 * and either answers with an injected fault or lets the request reach `handle`. Listings and
 * deletes hold `_mediaMutex` for their whole run, as do the methods that alter files from outside
 * a request, while downloads take no such lock. Names taken from a request are checked as single
 * path components before any path built from them is used on disk.
 */
#include "sim/sim_file_server.h"

#include "sim/media_generator.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

using nlohmann::ordered_json;

namespace {
// The explicit length 3 makes the NUL part of the refused set; without it the string would end
// before it. An empty name must fail too: "Pictures/" plus nothing would name the whole top
// folder.
bool oneComponent(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

QString q(const std::string& s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
std::string s(const QString& q) {
  return q.toUtf8().toStdString();
}

// Whole seconds only, so two changes within one second look alike in a listing.
std::string mtimeOf(const QFileInfo& info, const QTimeZone& zone) {
  return s(info.lastModified().toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

bool isCompanion(const QString& name) {
  return name.endsWith(QStringLiteral(".raw"));
}

// "IMG_0001.jpeg" gives "IMG_0001.raw". The match is case-sensitive, and a name without ".jpeg",
// such as "a.jpg", gives an empty string, which callers take as having no companion.
QString companionOf(const QString& name) {
  QString raw = name;
  const auto at = raw.indexOf(QStringLiteral(".jpeg"));
  if (at < 0) return {};
  return raw.replace(at, 5, QStringLiteral(".raw"));
}

std::string contentTypeOf(const QString& name) {
  const QString lower = name.toLower();
  if (lower.endsWith(QStringLiteral(".jpeg")) || lower.endsWith(QStringLiteral(".jpg")))
    return "image/jpeg";
  if (lower.endsWith(QStringLiteral(".mp4"))) return "video/mp4";
  return "application/octet-stream";
}

ordered_json fail(const std::string& msg) {
  return {{"status", "fail"}, {"msg", msg}};
}
}  // namespace

SimFileServer::SimFileServer(QString mediaRoot)
    : _root(std::move(mediaRoot)), _zone(QTimeZone::systemTimeZone()) {}

// Stopping here, not just in the base destructor, joins the server thread while `_mediaMutex` and
// `_deleted` still exist for running handlers.
SimFileServer::~SimFileServer() {
  stop();
}

void SimFileServer::failVideoListingWithFirmwareText(const std::string& folder) {
  // A fault with a body is answered before routing, so `handle` never sees the request. All three
  // parameters must match exactly, so other folders still list normally.
  SimHttpFault fault{.path = "/fm.cgi",
                     .params = {{"op", "video"}, {"obj", "videosOfFolder"}, {"dir", folder}},
                     .body = kFirmwareErrorText,
                     .contentType = "text/plain; charset=utf-8"};
  addFault(fault);
}

bool SimFileServer::changeFile(const QString& relativePath) {
  const QStringList parts = relativePath.split(QLatin1Char('/'));
  for (const QString& part : parts)
    if (!oneComponent(s(part))) return false;
  std::lock_guard lock(_mediaMutex);
  QFile file(_root + QLatin1Char('/') + relativePath);
  if (!QFileInfo(file).isFile()) return false;  // opening it to write would create it
  // Read before writing, because the write itself moves the modification time.
  const QDateTime was = QFileInfo(file).lastModified();
  if (!file.open(QIODevice::ReadWrite) || file.size() == 0) return false;
  file.seek(file.size() - 1);
  char last = 0;
  if (!file.getChar(&last)) return false;
  // Reading the byte moved the position past it; without seeking back, the new byte would be
  // appended and the size would grow.
  file.seek(file.size() - 1);
  file.putChar(static_cast<char>(~last));
  // Closing flushes the buffered byte first. A flush after `setFileTime` would overwrite the
  // chosen time with the current one.
  file.close();
  if (!file.open(QIODevice::ReadWrite)) return false;
  return file.setFileTime(was.addSecs(2), QFileDevice::FileModificationTime);
}

namespace {
// Appends 16 bytes and keeps the old content in front of them. The caller must hold `_mediaMutex`.
// As in `changeFile`, the file is closed and reopened so that the flush comes before the new time
// is set.
bool replaceOne(const QString& path) {
  QFile file(path);
  if (!QFileInfo(file).isFile()) return false;
  const QDateTime was = QFileInfo(file).lastModified();
  if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) return false;
  QByteArray tail(16, '\0');
  for (int i = 0; i < tail.size(); ++i) tail[i] = static_cast<char>(0xA5 ^ (i * 7));
  file.write(tail);
  file.close();
  if (!file.open(QIODevice::ReadWrite)) return false;
  return file.setFileTime(was.addSecs(60), QFileDevice::FileModificationTime);
}
}  // namespace

bool SimFileServer::replaceFile(const QString& relativePath) {
  const QStringList parts = relativePath.split(QLatin1Char('/'));
  for (const QString& part : parts)
    if (!oneComponent(s(part))) return false;
  std::lock_guard lock(_mediaMutex);
  const QString path = _root + QLatin1Char('/') + relativePath;
  if (!replaceOne(path)) return false;
  const QString companion = companionOf(path);
  // The companion is optional, and its outcome doesn't affect the result, which speaks for the
  // named file only.
  if (!companion.isEmpty() && QFileInfo(companion).isFile()) replaceOne(companion);
  return true;
}

std::vector<SimFileServer::Deleted> SimFileServer::deletedFiles() const {
  std::lock_guard lock(_mediaMutex);
  return _deleted;
}

// Reads the whole file into memory before removing it, since the bytes are gone afterwards, and
// records it only once the removal succeeded. A missing file fails at the open and leaves no
// entry.
bool SimFileServer::removeFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return false;
  Deleted d{QDir(_root).relativeFilePath(path), file.readAll()};
  file.close();
  if (!file.remove()) return false;
  _deleted.push_back(std::move(d));
  return true;
}

void SimFileServer::registerRoutes() {
  server().Get("/fm.cgi",
               [this](const httplib::Request& req, httplib::Response& res) { handle(req, res); });
}

// Runs on the HTTP library's threads, possibly several at once. An absent parameter arrives as an
// empty string, which `oneComponent` refuses where a name is needed.
void SimFileServer::handle(const httplib::Request& req, httplib::Response& res) {
  const std::string op = req.get_param_value("op");
  const std::string obj = req.get_param_value("obj");
  const std::string dir = req.get_param_value("dir");
  const std::string name = req.get_param_value("name");
  const QString pictures = _root + QLatin1Char('/') + QLatin1String(MediaGenerator::kPictures);
  const QString videos = _root + QLatin1Char('/') + QLatin1String(MediaGenerator::kVideos);
  const QString exif = _root + QLatin1Char('/') + QLatin1String(MediaGenerator::kExif);
  const QDir::Filters files = QDir::Files | QDir::NoDotAndDotDot;
  const QDir::Filters dirs = QDir::Dirs | QDir::NoDotAndDotDot;

  if (op == "file") {
    if ((obj != "image" && obj != "video") || !oneComponent(dir) || !oneComponent(name)) {
      res.status = 404;
      return;
    }
    const QString path = (obj == "image" ? pictures : videos) + QLatin1Char('/') + q(dir) +
                         QLatin1Char('/') + q(name);
    // Only the opening and the headers happen here; the body is streamed after this method
    // returns, which is why no media lock is held for it.
    if (!serveFile(req, res, s(path), contentTypeOf(q(name)))) res.status = 404;
    return;
  }

  // A file replaced right after this answer is made (between a listing and what follows it).
  struct ReplaceAfter {
    SimFileServer* server;
    std::string path;
    // Runs on every return below, when the reply's JSON is already built, so the client gets the
    // old size and time and meets the new file on its next request.
    ~ReplaceAfter() {
      if (!path.empty()) server->replaceFile(q(path));
    }
  } replaceAfter{this, faultFor(req).value_or(SimHttpFault{}).replaceAfter};
  // Must be declared after `replaceAfter`: locals are destroyed in reverse order, so the mutex is
  // free again when `replaceFile` locks it. Swapped, the thread would lock a mutex it already
  // holds.
  std::lock_guard lock(_mediaMutex);
  if (op == "image" && obj == "albums") {
    ordered_json albums = ordered_json::array();
    for (const QString& a : QDir(pictures).entryList(dirs, QDir::Unsorted)) albums.push_back(s(a));
    return replyJson(req, res, {{"status", "ok"}, {"albums", albums}});
  }
  if (op == "video" && obj == "folders") {
    ordered_json folders = ordered_json::array();
    for (const QString& f : QDir(videos).entryList(dirs, QDir::Unsorted)) folders.push_back(s(f));
    return replyJson(req, res, {{"status", "ok"}, {"folders", folders}});
  }
  if (op == "image" && obj == "imagesOfAlbum") {
    const QDir album(pictures + QLatin1Char('/') + q(dir));
    // Failures like this one are told in the JSON only; the HTTP status is left alone.
    if (!oneComponent(dir) || !album.exists()) return replyJson(req, res, fail("No such album"));
    ordered_json list = ordered_json::array();
    for (const QFileInfo& info : album.entryInfoList(files, QDir::Unsorted)) {
      // Companions are left out of the listing but can still be fetched by name with op=file.
      if (isCompanion(info.fileName())) continue;
      ordered_json lines = ordered_json::array();
      QFile sidecar(exif + QLatin1Char('/') + q(dir) + QLatin1Char('/') + info.fileName() +
                    QStringLiteral(".json"));
      // Parsing with exceptions off yields a discarded value for bad JSON, which the array check
      // turns into an empty list. A picture without a sidecar gets the same empty list.
      if (sidecar.open(QIODevice::ReadOnly))
        lines = ordered_json::parse(sidecar.readAll().toStdString(), nullptr, false);
      if (!lines.is_array()) lines = ordered_json::array();
      list.push_back({{"url", s(info.fileName())},
                      {"size", info.size()},
                      {"mtime", mtimeOf(info, _zone)},
                      {"exif_list", lines}});
    }
    return replyJson(req, res, {{"status", "ok"}, {"url_list", list}});
  }
  if (op == "video" && obj == "videosOfFolder") {
    const QDir folder(videos + QLatin1Char('/') + q(dir));
    if (!oneComponent(dir) || !folder.exists()) return replyJson(req, res, fail("No such folder"));
    ordered_json list = ordered_json::array();
    for (const QFileInfo& info : folder.entryInfoList(files, QDir::Unsorted))
      list.push_back(
          {{"url", s(info.fileName())}, {"size", info.size()}, {"mtime", mtimeOf(info, _zone)}});
    return replyJson(req, res, {{"status", "ok"}, {"url_list", list}});
  }
  if (op == "del") {
    // The folder objects need only `dir`. That check matters most here, as an empty `dir` would
    // make the recursive removal take the whole top folder.
    const bool withName = obj == "image" || obj == "video";
    if (!oneComponent(dir) || (withName && !oneComponent(name)))
      return replyJson(req, res, fail("Invalid name"));
    bool ok = false;
    if (obj == "image") {
      const QString base = pictures + QLatin1Char('/') + q(dir) + QLatin1Char('/');
      ok = removeFile(base + q(name));
      // The reply depends on the picture alone: a missing companion or sidecar doesn't turn a
      // successful delete into a failure.
      if (ok && !companionOf(q(name)).isEmpty()) removeFile(base + companionOf(q(name)));
      QFile::remove(exif + QLatin1Char('/') + q(dir) + QLatin1Char('/') + q(name) +
                    QStringLiteral(".json"));
    } else if (obj == "image_folder") {
      // `removeRecursively` also returns true for a folder that doesn't exist, so repeating this
      // delete still answers "ok".
      ok = QDir(pictures + QLatin1Char('/') + q(dir)).removeRecursively();
      QDir(exif + QLatin1Char('/') + q(dir)).removeRecursively();
    } else if (obj == "video") {
      ok = removeFile(videos + QLatin1Char('/') + q(dir) + QLatin1Char('/') + q(name));
    } else if (obj == "video_folder") {
      ok = QDir(videos + QLatin1Char('/') + q(dir)).removeRecursively();
    } else {
      return replyJson(req, res, fail("Unknown object"));
    }
    return replyJson(req, res, ok ? ordered_json{{"status", "ok"}} : fail("No such item"));
  }
  if (op == "onekey_clear") {
    // Empties the three top folders but keeps the folders themselves. Single failures are ignored,
    // and the reply is the same either way.
    for (const QString& top : {pictures, videos, exif}) {
      QDir d(top);
      for (const QString& entry : d.entryList(dirs | files, QDir::Unsorted)) {
        const QString path = top + QLatin1Char('/') + entry;
        if (QFileInfo(path).isDir())
          QDir(path).removeRecursively();
        else
          QFile::remove(path);
      }
    }
    return replyJson(req, res, {{"status", "3"}});
  }
  // Reached for an unknown `op` and also for a known one with an unknown `obj`, such as op=image
  // with obj=folders.
  res.status = 400;
  replyJson(req, res, fail("Unknown request"));
}
