/*
 * Builds a simulated telescope's media folder: pictures with raw companions and EXIF lines, and
 * videos. generate() drives the work from a MediaSetPlan: it draws a scene from a seed, encodes it
 * as JPEG, may splice in a thumbnail, and hands the bytes to addPicture(), which derives the raw
 * mosaic from the decoded JPEG. Night albums run the other way round: night::NightGenerator
 * supplies sensor samples and the JPEG is a preview made from them. The methods share no state,
 * and their random content follows from the seeds passed in. A directory that cannot be made or a
 * short write ends in std::runtime_error.
 */
#include "sim/media_generator.h"

#include "dng_writer.h"
#include "sim/night_generator.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <libexif/exif-data.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {
// mkpath also creates missing parents and succeeds when the directory already exists, so callers
// may ask for the same path repeatedly.
void makeDir(const QString& path) {
  if (!QDir().mkpath(path)) throw std::runtime_error("cannot create " + path.toStdString());
}

// Replaces an existing file of that name. A partial write counts as a failure too, hence the
// comparison with the full size.
void writeFile(const QString& path, const QByteArray& data) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}
}  // namespace

// The draws per star run in a fixed order (x, y, magnitude, tint). Adding or reordering one
// changes the picture that a given seed yields.
QImage MediaGenerator::starField(int width, int height, quint32 seed) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(QColor(4, 6, 18));
  QRandomGenerator random(seed);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // One star per 400 pixels: 320 × 240 gives 192. Below 8000 pixels the floor of 20 takes over, so
  // tiny pictures still show something.
  const int stars = std::max(20, width * height / 400);
  for (int i = 0; i < stars; ++i) {
    const double x = random.bounded(static_cast<double>(width));
    const double y = random.bounded(static_cast<double>(height));
    // Most stars are faint points; a few are bright with a warm or cool tint.
    const double magnitude = random.bounded(1.0);
    const double radius = magnitude > 0.97 ? 2.2 : (magnitude > 0.85 ? 1.3 : 0.7);
    // magnitude stays below 1, so level runs from 120 to 254 and green needs no clamp.
    const int level = 120 + static_cast<int>(magnitude * 135);
    // The upper bound is exclusive, so tint runs from -30 to 30. It is added to red and taken from
    // blue: positive is warm, negative cool. At level 254 a tint of 30 would give 284, hence the
    // clamps.
    const int tint = random.bounded(-30, 31);
    painter.setBrush(
        QColor(std::clamp(level + tint, 0, 255), level, std::clamp(level - tint, 0, 255)));
    painter.drawEllipse(QPointF(x, y), radius, radius);
  }
  painter.end();
  return image;
}

// Glows, pixel noise and stars draw from one generator in that order. The number of noise draws
// depends on the picture's size, so the same seed puts the stars elsewhere at another size.
QImage MediaGenerator::nightSky(int width, int height, quint32 seed) {
  QImage image(width, height, QImage::Format_RGB32);
  // The XOR gives this method a different random sequence from starField for the same seed.
  QRandomGenerator random(seed ^ 0x5eedu);
  // Two or three soft glows of a reddish emission nebula, somewhere off the centre.
  struct Glow {
    // Centre and radius are in pixels; strength is the number of levels added to red at the
    // centre.
    double x, y, radius, strength;
  };
  std::vector<Glow> glows;
  const int count = 2 + int(random.bounded(2));
  for (int i = 0; i < count; ++i)
    glows.push_back({width * (0.25 + random.bounded(0.5)), height * (0.25 + random.bounded(0.5)),
                     std::min(width, height) * (0.12 + random.bounded(0.18)),
                     8 + random.bounded(10.0)});
  for (int y = 0; y < height; ++y) {
    // Format_RGB32 stores one 32-bit QRgb per pixel, which is what makes this cast valid.
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      double glow = 0;
      for (const Glow& g : glows) {
        const double dx = (x - g.x) / g.radius;
        const double dy = (y - g.y) / g.radius;
        // A Gaussian fall-off: one radius from the centre, about 37 % of the strength is left.
        // Overlapping glows add up.
        glow += g.strength * std::exp(-(dx * dx + dy * dy));
      }
      // Noise of about 1.5 levels (a sum of uniforms is near normal).
      const auto noise = [&random] {
        // Three uniforms average 1.5, so subtracting that centres the noise on zero. The extremes
        // are 5.25 levels either way.
        return (random.bounded(1.0) + random.bounded(1.0) + random.bounded(1.0) - 1.5) * 3.5;
      };
      const auto level = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
      // Each channel draws its own noise, so the grain is coloured. Red takes the whole glow,
      // green 35 % and blue 55 %: a glow of 10 lifts the means from 20, 21, 24 to 30, 24.5, 29.5.
      line[x] = qRgb(level(20 + glow + noise()), level(21 + glow * 0.35 + noise()),
                     level(24 + glow * 0.55 + noise()));
    }
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const int stars = std::max(20, width * height / 500);
  for (int i = 0; i < stars; ++i) {
    const double x = random.bounded(static_cast<double>(width));
    const double y = random.bounded(static_cast<double>(height));
    // Unstretched, most stars are barely above the sky; a few are bright.
    const double magnitude = random.bounded(1.0);
    const double radius = magnitude > 0.98 ? 2.0 : (magnitude > 0.9 ? 1.2 : 0.7);
    // The level jumps at 0.9: below it stars span 20 to 56, above it 241 to 254. The faintest ones
    // therefore sink into a sky of about the same level.
    const int level = magnitude > 0.9 ? 120 + int(magnitude * 135) : 20 + int(magnitude * 40);
    painter.setBrush(QColor(level, level, std::clamp(level + 10, 0, 255)));
    painter.drawEllipse(QPointF(x, y), radius, radius);
  }
  painter.end();
  return image;
}

QByteArray MediaGenerator::starFieldJpeg(int width, int height, quint32 seed) {
  const QImage image = starField(width, height, seed);
  QByteArray bytes;
  // The buffer writes straight into `bytes`, which has to outlive it.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPEG", 85)) throw std::runtime_error("JPEG encoding is not available");
  return bytes;
}

// Splices the new segment in behind the two-byte start marker and leaves the rest of `jpeg` as it
// was. Input without that marker is refused, as the insertion point would be meaningless.
QByteArray MediaGenerator::withExifThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail) {
  if (jpeg.size() < 2 || quint8(jpeg[0]) != 0xFF || quint8(jpeg[1]) != 0xD8)
    throw std::runtime_error("not a JPEG");
  ExifData* data = exif_data_new();
  if (!data) throw std::bad_alloc();
  exif_data_set_byte_order(data, EXIF_BYTE_ORDER_INTEL);
  // libexif frees `data->data` with the block, so it gets a copy from the C heap.
  data->data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(thumbnail.size())));
  std::memcpy(data->data, thumbnail.constData(), static_cast<std::size_t>(thumbnail.size()));
  data->size = static_cast<unsigned int>(thumbnail.size());
  unsigned char* block = nullptr;
  unsigned int length = 0;
  // libexif allocates the block and passes ownership to the caller. It already begins with the
  // Exif identifier, so none is added below.
  exif_data_save_data(data, &block, &length);
  exif_data_unref(data);
  // The segment's length field has 16 bits and counts its own two bytes, so the block may hold at
  // most 65533 bytes. A larger thumbnail ends up here.
  if (!block || length + 2 > 0xFFFF) {
    // Freeing null does nothing, so both failures can share this path.
    std::free(block);
    throw std::runtime_error("cannot build the EXIF block");
  }
  QByteArray out = jpeg.left(2);
  out.append(char(0xFF)).append(char(0xE1));
  // JPEG lengths are stored high byte first, whatever byte order the EXIF data uses. A block of
  // 5000 bytes gives 5002, written as 0x13 0x8A.
  out.append(char((length + 2) >> 8)).append(char((length + 2) & 0xFF));
  out.append(reinterpret_cast<const char*>(block), static_cast<qsizetype>(length));
  std::free(block);
  out.append(jpeg.mid(2));
  return out;
}

// The values cycle with the index, which must not be negative because it selects an array element.
// Index 12 gives M45, 7s, gain 72 and 60 stacked frames.
nlohmann::ordered_json MediaGenerator::exifLines(int index) {
  static const char* targets[] = {"M42", "M31", "M45", "NGC 7000", "M8"};
  return nlohmann::ordered_json::array({
      {{"exif_type", "Target"}, {"exif_val", targets[index % 5]}},
      {{"exif_type", "Exposure"}, {"exif_val", std::to_string(5 + index % 10) + "s"}},
      {{"exif_type", "Gain"}, {"exif_val", 60 + index % 40}},
      {{"exif_type", "Stacked frames"}, {"exif_val", 10 * (1 + index % 7)}},
  });
}

void MediaGenerator::writePatternedFile(const QString& path, qint64 size, quint32 seed) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write " + path.toStdString());
  constexpr qint64 kBlock = 4 << 20;
  constexpr qint64 kPage = 4096;
  // Left uninitialised because fillRange overwrites the whole block: kBlock / 4 words of four
  // bytes.
  QByteArray block(kBlock, Qt::Uninitialized);
  QRandomGenerator random(seed);
  random.fillRange(reinterpret_cast<quint32*>(block.data()), kBlock / 4);
  // One block is reused for the whole file, so memory use does not grow with `size`. Between the
  // page stamps the random bytes repeat every 4 MiB. A size of 0 leaves an empty file.
  for (qint64 offset = 0; offset < size; offset += kBlock) {
    // Every page starts with its own offset, so a byte that lands in the wrong place shows.
    for (qint64 page = 0; page < kBlock; page += kPage) {
      // The seed is mixed in so that the same page of two files with different seeds differs. With
      // seed 5, the page at offset 4096 starts with 4101.
      const quint64 at = static_cast<quint64>(offset + page) ^ seed;
      std::memcpy(block.data() + page, &at, sizeof at);
    }
    // The last block is cut to what remains: 5 MiB is written as 4 MiB and then 1 MiB.
    const qint64 n = std::min(kBlock, size - offset);
    if (f.write(block.constData(), n) != n)
      throw std::runtime_error("cannot write " + path.toStdString());
  }
}

void MediaGenerator::addPicture(const QString& root, const QString& album, const QString& name,
                                const QByteArray& jpeg, qint64 rawSize,
                                const nlohmann::ordered_json& exif, quint32 seed, qint64 fileSize) {
  const QString dir = root + QLatin1Char('/') + QLatin1String(kPictures) + QLatin1Char('/') + album;
  const QString exifDir = root + QLatin1Char('/') + QLatin1String(kExif) + QLatin1Char('/') + album;
  makeDir(dir);
  makeDir(exifDir);
  writeFile(dir + QLatin1Char('/') + name, jpeg);
  // This can lengthen the file but not cut it: a fileSize of 0 or below the JPEG's size leaves it
  // alone.
  if (fileSize > jpeg.size() && !QFile::resize(dir + QLatin1Char('/') + name, fileSize))
    throw std::runtime_error("cannot grow " + name.toStdString());
  // The companion's name comes from replacing ".jpeg", so a name without it gets no companion even
  // when rawSize is positive. Otherwise the raw file would overwrite the picture.
  if (rawSize > 0 && name.contains(QStringLiteral(".jpeg"))) {
    QString raw = name;
    raw.replace(raw.indexOf(QStringLiteral(".jpeg")), 5, QStringLiteral(".raw"));
    // Decoded from the bytes in memory, so the mosaic shows what the JPEG shows, compression
    // losses included, and the grown tail on disk is not read.
    const QImage scene = QImage::fromData(jpeg, "JPEG");
    if (scene.isNull()) throw std::runtime_error("cannot decode " + name.toStdString());
    writeRawPicture(dir + QLatin1Char('/') + raw, scene, rawSize, seed);
  }
  // The picture's extension stays in the name: IMG_0001.jpeg gets IMG_0001.jpeg.json.
  writeFile(exifDir + QLatin1Char('/') + name + QStringLiteral(".json"),
            QByteArray::fromStdString(exif.dump()));
}

// Solves width × height = sites at the picture's aspect ratio. For a 320 × 240 picture, 38912
// bytes leave 19200 sites and give 160 × 120. The default 160 KiB would allow 81664 sites, more
// than the picture has, so the result is clamped to 320 × 240.
QSize MediaGenerator::rawPictureSize(QSize picture, qint64 rawSize) {
  // Two bytes per site plus about half a kilobyte of tags; never larger than the picture.
  const double sites = std::max<double>(16 * 16, (static_cast<double>(rawSize) - 512) / 2);
  const double aspect = picture.width() / std::max(1.0, static_cast<double>(picture.height()));
  // Halving, truncating and doubling keeps both sides even, so the mosaic consists of whole 2 × 2
  // filter cells.
  int height = 2 * static_cast<int>(std::sqrt(sites / aspect) / 2);
  int width = 2 * static_cast<int>(height * aspect / 2);
  // `& ~1` rounds the picture's side down to even. The inner max keeps the upper bound from
  // falling below 16, since std::clamp needs ordered bounds; a picture smaller than 16 pixels is
  // therefore scaled up.
  height = std::clamp(height, 16, std::max(16, picture.height() & ~1));
  width = std::clamp(width, 16, std::max(16, picture.width() & ~1));
  return {width, height};
}

void MediaGenerator::writeRawPicture(const QString& path, const QImage& scene, qint64 rawSize,
                                     quint32 seed) {
  const QSize size = rawPictureSize(scene.size(), rawSize);
  // The size already follows the aspect ratio apart from rounding. It must be met exactly because
  // the loops below index the scaled image by it.
  const QImage rgb = scene.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_RGB888);
  // A 12-bit sensor behind an RGGB filter: the camera sees a neutral grey as this colour (its
  // as-shot white balance undoes it), plus a little read noise.
  constexpr std::uint16_t kBlack = 256;
  constexpr std::uint16_t kWhite = 4095;
  const std::array<float, 3> neutral{0.52f, 1.0f, 0.71f};
  // Maps the 256 possible sRGB levels to linear light once, which saves a pow() per site. Level
  // 128 becomes about 0.216.
  std::array<float, 256> linear{};
  for (int i = 0; i < 256; ++i) {
    const double v = i / 255.0;
    linear[static_cast<std::size_t>(i)] =
        static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
  }
  QRandomGenerator random(seed ^ 0x5eed5eedu);
  std::vector<std::uint16_t> samples(static_cast<std::size_t>(size.width()) * size.height());
  for (int y = 0; y < size.height(); ++y) {
    const uchar* line = rgb.constScanLine(y);
    for (int x = 0; x < size.width(); ++x) {
      const int channel = (y & 1) + (x & 1);  // R G / G B
      const float value =
          linear[line[x * 3 + channel]] * neutral[static_cast<std::size_t>(channel)];
      const int noise = random.bounded(-2, 3);
      // Adding 0.5 rounds the non-negative signal. Level 128 on a red site gives 0.216 × 0.52 ×
      // 3839, about 431, so 687 before noise.
      const int sample = kBlack + static_cast<int>(value * (kWhite - kBlack) + 0.5f) + noise;
      samples[static_cast<std::size_t>(y) * size.width() + x] =
          static_cast<std::uint16_t>(std::clamp<int>(sample, 0, kWhite));
    }
  }
  dng::Metadata meta;
  meta.model = "Simulated telescope";
  meta.asShotNeutral = neutral;
  if (!dng::writeBayer(path.toStdString(), size.width(), size.height(), samples.data(), "RGGB",
                       kBlack, kWhite, meta))
    throw std::runtime_error("cannot write " + path.toStdString());
}

void MediaGenerator::addNightAlbum(const QString& root, const QString& album,
                                   const MediaSetPlan& plan, int firstIndex) {
  night::NightPlan nightPlan;
  // NightGenerator rejects odd sides and sides below 16, so they are adjusted first: 321 becomes
  // 320.
  nightPlan.width = std::max(16, plan.pictureWidth & ~1);
  nightPlan.height = std::max(16, plan.pictureHeight & ~1);
  nightPlan.frames = plan.nightFrames;
  nightPlan.seed = plan.seed;
  const night::NightGenerator night(nightPlan);
  const night::SensorModel& sensor = night.sensor();
  const int w = nightPlan.width, h = nightPlan.height;
  const QString dir = root + QLatin1Char('/') + QLatin1String(kPictures) + QLatin1Char('/') + album;
  for (int k = 0; k < plan.nightFrames; ++k) {
    // The preview the telescope shows of a sub-frame: each 2 × 2 cell's colour, the glow taken
    // off, stretched.
    const std::vector<std::uint16_t> m = night.mosaic(k);
    QImage preview(w, h, QImage::Format_RGB888);
    // Steps by whole filter cells. The even size guarantees that the right and lower neighbours
    // read below exist.
    for (int y = 0; y < h; y += 2) {
      for (int x = 0; x < w; x += 2) {
        const std::size_t at = static_cast<std::size_t>(y) * w + x;
        const double rgb[3] = {double(m[at]), (double(m[at + 1]) + m[at + w]) / 2,
                               double(m[at + w + 1])};
        uchar out[3];
        for (int c = 0; c < 3; ++c) {
          // A signal 4000 above the sky maps to white. The asinh curve lifts faint light: 200
          // above the sky is v = 0.05 and comes out as 60 of 255, where a linear scale would give
          // 12.
          const double v = std::max(0.0, rgb[c] - sensor.black - sensor.background[c]) / 4000;
          out[c] = static_cast<uchar>(255 * std::min(1.0, std::asinh(v * 20) / std::asinh(20.0)));
        }
        // Fills the cell's four pixels with one colour. The two copies are joined by a comma, so
        // both belong to the loop body although it has no braces.
        for (int j = 0; j < 2; ++j)
          std::memcpy(preview.scanLine(y + j) + x * 3, out, 3),
              std::memcpy(preview.scanLine(y + j) + x * 3 + 3, out, 3);
      }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    preview.save(&buffer, "JPEG", 85);
    // Numbering continues after the ordinary pictures, so names stay unique across the set.
    const int index = firstIndex + k;
    const QString name = QStringLiteral("IMG_%1").arg(index + 1, 4, 10, QLatin1Char('0'));
    const nlohmann::ordered_json exif = nlohmann::ordered_json::array({
        {{"exif_type", "Target"}, {"exif_val", "M42"}},
        {{"exif_type", "Exposure"}, {"exif_val", "10s"}},
        {{"exif_type", "Gain"}, {"exif_val", 80}},
        {{"exif_type", "Stacked frames"}, {"exif_val", 1}},
    });
    // rawSize is 0 because the companion comes from the sensor samples and not from this JPEG.
    // This call also creates the album directory, so it has to precede writeFrame.
    addPicture(root, album, name + QStringLiteral(".jpeg"), jpeg, 0, exif, plan.seed + index);
    // Renders the mosaic a second time. The noise is seeded by frame number, so the samples equal
    // those behind the preview.
    night.writeFrame(k, dir + QLatin1Char('/') + name + QStringLiteral(".raw"));
  }
}

// The content is a byte pattern without MP4 structure: it can be copied and compared but not
// played.
void MediaGenerator::addVideo(const QString& root, const QString& folder, const QString& name,
                              qint64 size, quint32 seed) {
  const QString dir = root + QLatin1Char('/') + QLatin1String(kVideos) + QLatin1Char('/') + folder;
  makeDir(dir);
  writePatternedFile(dir + QLatin1Char('/') + name, size, seed);
}

QByteArray MediaGenerator::sampleVideo(SampleVideo which) {
  // Indexed by the enum's value, so the order must follow SampleVideo. The paths refer to Qt
  // resources inside the program.
  static const char* const names[] = {":/sim/videos/sample_faststart.mp4",
                                      ":/sim/videos/sample_moov_end.mp4",
                                      ":/sim/videos/sample_unknown_codec.mp4"};
  QFile f(QLatin1String(names[static_cast<int>(which)]));
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("the sample videos are not built in");
  return f.readAll();
}

// `padding` is the size of the whole box, its 8-byte header included. It must be at least 8 and
// fit in 32 bits.
QByteArray MediaGenerator::paddedSampleVideo(SampleVideo which, qint64 padding) {
  const QByteArray mp4 = sampleVideo(which);
  QByteArray box(8, '\0');
  // MP4 sizes are big-endian. A padding of 1024 gives the bytes 00 00 04 00, then "free", then
  // 1016 zeros.
  qToBigEndian(quint32(padding), box.data());
  box.replace(4, 4, "free");
  box += QByteArray(padding - 8, '\0');
  if (which != SampleVideo::moovAtEnd) return mp4 + box;
  // An MP4 index holds absolute file offsets of the frames. Here the frames precede the index, so
  // a box inserted between them leaves the offsets valid; in the other samples it goes to the end
  // for the same reason.
  const qsizetype moov = mp4.indexOf("moov") - 4;  // the box starts with its size
  return mp4.left(moov) + box + mp4.mid(moov);
}

void MediaGenerator::addSampleVideo(const QString& root, const QString& folder, const QString& name,
                                    SampleVideo which) {
  const QString dir = root + QLatin1Char('/') + QLatin1String(kVideos) + QLatin1Char('/') + folder;
  makeDir(dir);
  writeFile(dir + QLatin1Char('/') + name, sampleVideo(which));
}

void MediaGenerator::generate(const QString& root, const MediaSetPlan& plan) {
  // Both top folders are made up front, so they exist even when the plan asks for no albums or no
  // videos.
  makeDir(root + QLatin1Char('/') + QLatin1String(kPictures));
  makeDir(root + QLatin1Char('/') + QLatin1String(kVideos));
  // Counts across albums, so names do not restart: with three pictures per album, Album 2 begins
  // at IMG_0004.
  int picture = 0;
  for (int a = 1; a <= plan.albums; ++a) {
    const QString album = QStringLiteral("Album %1").arg(a);
    makeDir(root + QLatin1Char('/') + QLatin1String(kPictures) + QLatin1Char('/') + album);
    for (int p = 0; p < plan.picturesPerAlbum; ++p, ++picture) {
      // Spaces the seeds of neighbouring plans 7919 apart, so two sets with seeds 1 and 2 share no
      // picture seed until one holds more than 7919 pictures.
      const quint32 seed = plan.seed * 7919u + static_cast<quint32>(picture);
      const QImage scene = plan.nightSky ? nightSky(plan.pictureWidth, plan.pictureHeight, seed)
                                         : starField(plan.pictureWidth, plan.pictureHeight, seed);
      QByteArray jpeg;
      {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // A night sky is stretched before it is looked at: a high quality keeps the
        // compression's blocks out of the stretched sky.
        if (!scene.save(&buffer, "JPEG", plan.nightSky ? 95 : 85))
          throw std::runtime_error("JPEG encoding is not available");
      }
      // Testing for 0 first also protects the modulo from a division by zero.
      if (plan.noExifThumbnailEvery <= 0 || (picture + 1) % plan.noExifThumbnailEvery != 0) {
        QByteArray thumbnail;
        QBuffer buffer(&thumbnail);
        buffer.open(QIODevice::WriteOnly);
        // Fits the scene inside 160 × 120 and keeps its shape: 320 × 180 becomes 160 × 90. It is
        // scaled from the uncompressed scene, so it carries no artefacts of the main JPEG.
        scene.scaled(160, 120, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(&buffer, "JPEG", plan.nightSky ? 100 : 80);
        jpeg = withExifThumbnail(jpeg, thumbnail);
      }
      addPicture(root, album,
                 QStringLiteral("IMG_%1.jpeg").arg(picture + 1, 4, 10, QLatin1Char('0')), jpeg,
                 plan.rawSize, exifLines(picture), seed, plan.pictureSize);
    }
  }
  // `picture` now equals the number of pictures written, so after two albums of three the night
  // starts at IMG_0007.
  if (plan.nightFrames > 0) addNightAlbum(root, QStringLiteral("Night 1"), plan, picture);
  int video = 0;
  for (int f = 1; f <= plan.videoFolders; ++f) {
    const QString folder = QStringLiteral("Videos %1").arg(f);
    makeDir(root + QLatin1Char('/') + QLatin1String(kVideos) + QLatin1Char('/') + folder);
    for (int v = 0; v < plan.videosPerFolder; ++v, ++video) {
      const QString name = QStringLiteral("VID_%1.mp4").arg(video + 1, 4, 10, QLatin1Char('0'));
      // The two playable layouts alternate by the running number, not per folder, so a folder with
      // an odd count makes the next one start with the other layout.
      if (plan.sampleVideos)
        addSampleVideo(root, folder, name,
                       video % 2 == 0 ? SampleVideo::faststart : SampleVideo::moovAtEnd);
      else
        addVideo(root, folder, name, plan.videoSize,
                 plan.seed * 104729u + static_cast<quint32>(video));
    }
  }
}
