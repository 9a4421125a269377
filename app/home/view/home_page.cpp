/*
 * Holds the file service client and builds the screens that borrow it by reference.
 */
#include "home/view/home_page.h"

#include "home/view/home_bloc_provider_view.h"
#include "network/device_connection_manager.h"
#include "repository/scopelink_client.h"

#include <QVBoxLayout>

HomePage::HomePage(QWidget* parent)
    : QWidget(parent),
      _client(std::make_shared<ScopeLinkClient>(DeviceConnectionManager::instance().rootURL())) {
  setObjectName(QStringLiteral("HomePage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _provider = new HomeBlocProviderView(*_client, this);
  layout->addWidget(_provider);
}

// Members are destroyed before QWidget deletes its children, so without this body _client would be
// released while the screens still refer to it.
HomePage::~HomePage() {
  // The screens below use the client: they go first.
  delete _provider;
}
