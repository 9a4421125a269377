#include "home/view/home_page.h"

#include "home/view/home_bloc_provider_view.h"
#include "network/device_connection_manager.h"
#include "repository/common_repository.h"
#include "repository/file_repository.h"
#include "repository/image_repository.h"
#include "repository/scopelink_client.h"
#include "repository/video_repository.h"

#include <QVBoxLayout>

HomePage::HomePage(QWidget* parent)
    : QWidget(parent),
      _client(std::make_shared<ScopeLinkClient>(DeviceConnectionManager::instance().rootURL())) {
  setObjectName(QStringLiteral("HomePage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _provider = new HomeBlocProviderView(this);
  layout->addWidget(_provider);
}

HomePage::~HomePage() {
  // The screens below use the repositories: they go first.
  delete _provider;
}

ImageRepository& HomePage::imageRepository() {
  if (!_images) _images = std::make_unique<ImageRepository>(_client);
  return *_images;
}

CommonRepository& HomePage::commonRepository() {
  if (!_common) _common = std::make_unique<CommonRepository>(_client);
  return *_common;
}

FileRepository& HomePage::fileRepository() {
  if (!_files) _files = std::make_unique<FileRepository>(_client);
  return *_files;
}

VideoRepository& HomePage::videoRepository() {
  if (!_videos) _videos = std::make_unique<VideoRepository>(_client);
  return *_videos;
}

HomePage* HomePage::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget())
    if (auto* page = qobject_cast<HomePage*>(const_cast<QWidget*>(w))) return page;
  return nullptr;
}
