#include "upgrade/view/upgrade_page.h"

#include "repository/update_server_client.h"
#include "upgrade/bloc/upgrade_bloc.h"
#include "upgrade/view/upgrade_view.h"

#include <QVBoxLayout>

UpgradePage::UpgradePage(QWidget* parent)
    : QWidget(parent),
      _repository(std::make_shared<UpdateServerClient>()),
      _bloc(new UpgradeBloc(_repository, this)) {
  setObjectName(QStringLiteral("UpgradePage"));
  _bloc->add(LoadCachedDevicesRequested{});
  _view = new UpgradeView(_bloc, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(_view);
}

// The view and the machine are children and go first; a download still running ends when its
// client goes with the repository.
UpgradePage::~UpgradePage() = default;
