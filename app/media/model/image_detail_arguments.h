#pragma once

#include "media/bloc/all_albums_bloc.h"
#include "model/image_item.h"

#include <QList>
#include <QMetaType>
#include <QPointer>

// Where the pictures of the detail page come from.
enum class Source { albums };

// The argument of the detail route: the pictures of the open album, the one to show, and the
// albums state machine that the page updates after a delete.
struct ImageDetailArguments {
  qsizetype index = 0;
  QList<ImageItem> images;
  Source source = Source::albums;
  QPointer<AllAlbumsBloc> allAlbumsBloc;

  bool operator==(const ImageDetailArguments& o) const {
    return index == o.index && images == o.images && source == o.source &&
           allAlbumsBloc == o.allAlbumsBloc;
  }
};
Q_DECLARE_METATYPE(ImageDetailArguments)
