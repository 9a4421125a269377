#pragma once

#include "media/bloc/image_detail_event.h"
#include "util/bloc.h"

#include <qcoro/qcorotask.h>
#include <QPointer>

class CopyRun;
class ScopeLinkClient;

// The picture detail page's state machine: paging, zoom, delete of the shown picture (the page
// stays at the same position, limited to the new last one) and its copy to the PC.
class ImageDetailBloc final : public Bloc<ImageDetailState, ImageDetailEvent> {
  Q_OBJECT
 public:
  // The client must outlive the state machine.
  ImageDetailBloc(QList<ImageItem> images, qsizetype index, ScopeLinkClient& files,
                  QObject* parent = nullptr);

 protected:
  void onEvent(const ImageDetailEvent& event) override;

 private:
  QCoro::Task<> _delete(AlbumItem album, ImageItem image);
  void _copy(const ImageDetailCopySubmitted& e);

  ScopeLinkClient& _files;
  QPointer<CopyRun> _copyRun;  // the latest copy, which the cancel button stops
};
