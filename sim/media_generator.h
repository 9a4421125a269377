#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>
#include <nlohmann/json.hpp>

// The simulator's media folder: pictures in <root>/Pictures/<album>/, each ".jpeg" with its
// ".raw" companion beside it; videos in <root>/Videos/<folder>/; the EXIF lines of a picture in
// <root>/.exif/<album>/<picture>.json. So a folder copied from the telescope can be compared with
// <root>/Pictures and <root>/Videos directly.
struct MediaSetPlan {
  int albums = 2;
  int picturesPerAlbum = 3;
  int pictureWidth = 320;
  int pictureHeight = 240;
  // Every picture carries a 160 × 120 thumbnail in an EXIF block, as cameras write, except every
  // Nth one (the 3rd, 6th, ... with 3). 0: all of them carry one.
  int noExifThumbnailEvery = 3;
  // Pictures as a smart telescope takes them before any processing: a dark sky a few levels
  // above black with its noise, a faint nebula and stars (nightSky), instead of the clean star
  // field on a flat sky.
  bool nightSky = false;
  // When above the JPEG's own size, each picture file is grown to this many bytes after its end
  // (a sparse tail of zeros: large albums cost neither disk nor memory; decoders stop at the
  // picture's end marker).
  qint64 pictureSize = 0;
  // About how many bytes each ".raw" companion (a DNG Bayer mosaic of the picture's star field)
  // takes: the mosaic is the picture scaled down to fit, never larger than the picture.
  // 0: no companions.
  qint64 rawSize = 160 * 1024;
  int videoFolders = 1;
  int videosPerFolder = 2;
  qint64 videoSize = 1 << 20;
  // Real H.264 MP4s (the sample videos, in turn) instead of patterned files of videoSize bytes.
  bool sampleVideos = false;
  // A night album ("Night 1", after the others): this many sub-frames of one target, shifted,
  // turned and noisy (sim/night_generator.h), the size of the pictures; each a stretched
  // ".jpeg" with its 16-bit RGGB DNG ".raw" companion. 0: none.
  int nightFrames = 0;
  quint32 seed = 1;
};

// The checked-in sample videos (scripts/make-sample-videos.sh makes them).
enum class SampleVideo {
  faststart,     // 320x180, 4 s, its index (moov) before the frames
  moovAtEnd,     // 320x180, 5 s, its index after the frames, as cameras write them
  unknownCodec,  // the first with a codec no decoder knows ("tlv1")
};

class MediaGenerator {
 public:
  static constexpr const char* kPictures = "Pictures";
  static constexpr const char* kVideos = "Videos";
  static constexpr const char* kExif = ".exif";

  // Fills `root` with a generated set (albums "Album 1"…, pictures "IMG_0001.jpeg"…, folders
  // "Videos 1"…, videos "VID_0001.mp4"…). Throws std::runtime_error when it cannot write.
  static void generate(const QString& root, const MediaSetPlan& plan);

  // A star field (deterministic for a seed), and the same as JPEG bytes.
  static QImage starField(int width, int height, quint32 seed);
  static QByteArray starFieldJpeg(int width, int height, quint32 seed);
  // A dark night picture: sky about 20 of 255 with a level or two of noise, a nebula a few levels
  // above it, stars (deterministic for a seed).
  static QImage nightSky(int width, int height, quint32 seed);
  // `jpeg` with an EXIF block (APP1) right after its start marker, holding `thumbnail` (a small
  // JPEG) as the IFD1 thumbnail. Made with libexif.
  static QByteArray withExifThumbnail(const QByteArray& jpeg, const QByteArray& thumbnail);
  // The EXIF lines the generator gives a picture.
  static nlohmann::ordered_json exifLines(int index);

  // Writes one picture (and its companion when rawSize > 0) with its EXIF lines.
  static void addPicture(const QString& root, const QString& album, const QString& name,
                         const QByteArray& jpeg, qint64 rawSize, const nlohmann::ordered_json& exif,
                         quint32 seed, qint64 fileSize = 0);
  // The RAW companion of a picture: a 12-bit RGGB mosaic of `scene` as a DNG (black level 256,
  // white level 4095, an as-shot white balance), sized by rawPictureSize. Throws
  // std::runtime_error when it cannot write.
  static void writeRawPicture(const QString& path, const QImage& scene, qint64 rawSize,
                              quint32 seed);
  static QSize rawPictureSize(QSize picture, qint64 rawSize);
  // Writes the night album (plan.nightFrames sub-frames), names from IMG_<firstIndex + 1>.
  static void addNightAlbum(const QString& root, const QString& album, const MediaSetPlan& plan,
                            int firstIndex);
  // Writes one video of `size` bytes: a repeating pattern that carries the offset of every
  // 4 KiB page, written in large blocks (2 GiB takes seconds).
  static void addVideo(const QString& root, const QString& folder, const QString& name, qint64 size,
                       quint32 seed);
  // The bytes of a sample video, and one written into a folder.
  static QByteArray sampleVideo(SampleVideo which);
  // A sample made `padding` bytes longer by an MP4 "free" box where a reader that walks the
  // file pays for it: before the index of `moovAtEnd` (a camera's file of that size, as far as
  // the index and the first frame go), after the frames of the others.
  static QByteArray paddedSampleVideo(SampleVideo which, qint64 padding);
  static void addSampleVideo(const QString& root, const QString& folder, const QString& name,
                             SampleVideo which);
  // The same content as a file of any name (also used for packages).
  static void writePatternedFile(const QString& path, qint64 size, quint32 seed);
};
