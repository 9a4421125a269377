#pragma once

#include <QWidget>

#include <memory>

class UpdateServerClient;
class UpgradeBloc;
class UpgradeView;

// The upgrade page (route "/upgrade", pushed by the enter screens' upgrade symbol): a file
// service client of its own for the current root URL, the repository over it and the upgrade
// state machine, which reads the cached telescopes at once; then the view.
class UpgradePage : public QWidget {
  Q_OBJECT
 public:
  explicit UpgradePage(QWidget* parent = nullptr);
  ~UpgradePage() override;

  UpgradeBloc* bloc() const { return _bloc; }
  UpgradeView* view() const { return _view; }
  const std::shared_ptr<UpdateServerClient>& repository() const { return _repository; }

 private:
  std::shared_ptr<UpdateServerClient> _repository;
  UpgradeBloc* _bloc;
  UpgradeView* _view;
};
