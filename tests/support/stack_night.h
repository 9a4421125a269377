#pragma once

// Sub-frames of one target, as the telescope takes them through a night: one star field, each
// frame shifted by a few pixels, as ".raw" companions (DNG Bayer mosaics) of ".jpeg" pictures in
// an album of the simulator's media folder, or as plain RAW files in a folder. Header only: the
// tests that include it link the simulator (test_support_sim).

#include "sim/media_generator.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

namespace stack_night {

inline QImage frame(int index, QSize size, quint32 seed) {
  constexpr int kMargin = 24;
  static const int dx[] = {0, 7, -5, 11, -9, 3, -12, 6};
  static const int dy[] = {0, -4, 6, 9, -8, -11, 2, 10};
  const QImage sky =
      MediaGenerator::starField(size.width() + 2 * kMargin, size.height() + 2 * kMargin, seed);
  return sky.copy(kMargin + dx[index % 8], kMargin + dy[index % 8], size.width(), size.height());
}

// The companion's size that gives a mosaic as large as the frame.
inline qint64 rawSizeOf(QSize size) {
  return 2LL * size.width() * size.height() + 4096;
}

// Adds `frames` pictures "IMG_0001.jpeg"... with their ".raw" companions to `album`.
inline void addAlbum(const QString& mediaRoot, const QString& album, int frames,
                     QSize size = {480, 360}, quint32 seed = 7) {
  for (int i = 0; i < frames; ++i) {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    frame(i, size, seed).save(&buffer, "JPEG", 92);
    MediaGenerator::addPicture(
        mediaRoot, album, QStringLiteral("IMG_%1.jpeg").arg(i + 1, 4, 10, QLatin1Char('0')), jpeg,
        rawSizeOf(size), MediaGenerator::exifLines(i), seed * 31u + static_cast<quint32>(i));
  }
}

// Writes `frames` RAW files "F_0001.raw"... into `folder`; returns their paths.
inline QStringList writeFiles(const QString& folder, int frames, QSize size = {480, 360},
                              quint32 seed = 7) {
  QDir().mkpath(folder);
  QStringList paths;
  for (int i = 0; i < frames; ++i) {
    const QString path = folder + QStringLiteral("/F_%1.raw").arg(i + 1, 4, 10, QLatin1Char('0'));
    MediaGenerator::writeRawPicture(path, frame(i, size, seed), rawSizeOf(size),
                                    seed * 31u + static_cast<quint32>(i));
    paths << path;
  }
  return paths;
}

}  // namespace stack_night
