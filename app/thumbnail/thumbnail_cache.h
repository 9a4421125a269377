#pragma once

#include <QImage>
#include <QString>

#include <optional>

// The desktop's shared thumbnail cache (the freedesktop.org layout): PNG files named after the
// MD5 of the file's URL in $XDG_CACHE_HOME/thumbnails/normal (128 px) or large (256 px), carrying
// Thumb::URI, Thumb::MTime and Thumb::Size, so other desktop tools can share them. A thumbnail
// whose time or size no longer match the listing is not returned (it is made again). Failures
// are remembered in fail/telvane-<version>/ so a picture that cannot be thumbnailed is not
// fetched again and again. No widgets and no state besides the folder: safe on any thread.
namespace thumbnail {

enum class Flavor { normal, large };

// What identifies one file's thumbnail: its URL and what the listing says of it.
struct ThumbnailKey {
  QString uri;
  qint64 size = 0;
  qint64 mtimeSecs = 0;
};

// The listing's modification time ("yyyy-MM-dd HH:mm:ss" as the telescope writes it, read as
// UTC so the value does not move with the PC's time zone) in seconds since the epoch. A text in
// no known form gives a stable number derived from the text, so a change of it still shows.
qint64 listingTimeSeconds(const QString& mtimeText);

class ThumbnailCache {
 public:
  // `root` is the thumbnails folder itself; by default $XDG_CACHE_HOME/thumbnails (or
  // ~/.cache/thumbnails when the variable is unset or not absolute).
  explicit ThumbnailCache(QString root = defaultRoot());

  static QString defaultRoot();
  // The longest side of a flavor's thumbnails: 128 or 256.
  static int edge(Flavor flavor);

  const QString& root() const { return _root; }
  QString pathFor(const QString& uri, Flavor flavor) const;
  QString failurePathFor(const QString& uri) const;

  // The thumbnail when one is stored for this URL with this size and time.
  std::optional<QImage> load(const ThumbnailKey& key, Flavor flavor) const;
  // Stores `image`, scaled down to the flavor's edge when larger: written to a temporary file in
  // the same folder (mode 0600) and renamed over the old one. False when it cannot be written.
  bool store(const ThumbnailKey& key, Flavor flavor, const QImage& image) const;
  // Remembers that no thumbnail can be made for this URL at this size and time.
  bool storeFailure(const ThumbnailKey& key) const;
  bool hasFailure(const ThumbnailKey& key) const;

 private:
  bool writePng(const QString& folder, const QString& path, const ThumbnailKey& key,
                QImage image) const;

  QString _root;
};

}  // namespace thumbnail
