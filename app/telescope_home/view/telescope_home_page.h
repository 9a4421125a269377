#pragma once

#include "telescope_home/bloc/telescope_home_state.h"

#include <QAbstractButton>
#include <QWidget>

class ElidedLabel;
class QStackedWidget;
class TelescopeHomeController;
class TelescopeSettingPage;
class TelescopeStatusPage;

// The telescope's four status pictures (Wi-Fi with the band label, storage, motor, battery);
// a picture whose rule gives none is left out.
class TelescopeStatusIcons : public QWidget {
  Q_OBJECT
 public:
  explicit TelescopeStatusIcons(QWidget* parent = nullptr);
  void setValues(const std::optional<MobileInfo>& info, const QString& band);
  // The icon names shown, in order.
  QStringList shownIcons() const { return _icons; }
  QString band() const { return _band; }
  // Where the band label is drawn (empty without a Wi-Fi picture or a band): sized to its text.
  QRect bandRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QFont bandFont() const;

  QStringList _icons;
  QString _band;
};

// One entry of the left column's menu: its text, a right arrow, a light background when chosen.
class TelescopeMenuItem : public QAbstractButton {
  Q_OBJECT
 public:
  TelescopeMenuItem(const QString& text, QWidget* parent = nullptr);
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool _selected = false;
};

// The telescope tab's home: a top bar with the logo, the left column (name, status pictures,
// the "Status" and "Telescope Setting" menu) and the page view with the status page (page 0)
// and the settings page (page 1). It and both pages draw the state of one owner.
class TelescopeHomeView : public QWidget {
  Q_OBJECT
 public:
  explicit TelescopeHomeView(TelescopeHomeController* controller, QWidget* parent = nullptr);

  TelescopeHomeController* controller() const { return _controller; }
  TelescopeStatusPage* statusPage() const { return _statusPage; }
  TelescopeSettingPage* settingPage() const { return _settingPage; }
  TelescopeStatusIcons* statusIcons() const { return _icons; }
  TelescopeMenuItem* menuItem(TelescopeTab tab) const;
  int currentPage() const;
  // The telescope's whole name (the label may show it cut).
  QString shownName() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onState();
  void choose(TelescopeTab tab);

  TelescopeHomeController* _controller;
  ElidedLabel* _name;
  TelescopeStatusIcons* _icons;
  TelescopeMenuItem* _statusItem;
  TelescopeMenuItem* _settingItem;
  QStackedWidget* _pages;
  TelescopeStatusPage* _statusPage;
  TelescopeSettingPage* _settingPage;
};

// The page of the telescope tab's only route: creates the tab's owner for the current telescope,
// its view, and then starts the owner.
class TelescopeHomePage : public QWidget {
  Q_OBJECT
 public:
  explicit TelescopeHomePage(QWidget* parent = nullptr);
  TelescopeHomeController* controller() const { return _controller; }
  TelescopeHomeView* view() const { return _view; }

 private:
  TelescopeHomeController* _controller;
  TelescopeHomeView* _view;
};
