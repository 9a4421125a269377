#pragma once

#include "model/image_item.h"
#include "model/video_item.h"
#include "transfer/transfer_types.h"

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class ScopeLinkClient;

// Turns the telescope's listings into the engine's file jobs.
namespace media_mirror {

// The ".raw" companion's name of a picture whose name holds ".jpeg".
QString companionOf(const QString& name);

// A picture of `album` and, when its name holds ".jpeg", its ".raw" companion, both into
// `folder`. A name that is not one name on the telescope (a path) or not usable as one file name
// inside the folder gives no item (no request is ever sent for it) and is added to `refused`.
QList<TransferItem> pictureItems(const QString& rootUrl, const QString& album,
                                 const ImageItem& picture, const QString& folder,
                                 QStringList* refused);
// A video of the video folder `videoFolder` into `folder`.
QList<TransferItem> videoItems(const QString& rootUrl, const QString& videoFolder,
                               const VideoItem& video, const QString& folder, QStringList* refused);

// The export layout below a chosen folder.
QString picturesFolder(const QString& dir, const QString& album);  // DIR/TELVANE/Pictures/<album>
QString videosFolder(const QString& dir, const QString& folder);   // DIR/TELVANE/Videos/<folder>

struct MirrorPlan {
  QList<TransferItem> items;
  QStringList failedListings;  // what could not be listed, with the reason
  QStringList refused;         // names that cannot be used as a file or folder name here
  int albums = 0;
  int folders = 0;
};

// Lists the telescope (one listing per album and per video folder) and plans the mirror of its
// pictures and/or videos into the export layout below `dir`.
QCoro::Task<MirrorPlan> planMirror(std::shared_ptr<ScopeLinkClient> client, QString dir,
                                   bool pictures, bool videos);

}  // namespace media_mirror
