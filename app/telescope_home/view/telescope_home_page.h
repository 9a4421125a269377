#pragma once

#include "telescope_home/bloc/telescope_home_state.h"
#include "telescope_home/model/telescope_numbers.h"

#include <QAbstractButton>
#include <QWidget>

class ElidedLabel;
class QLabel;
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
  // The numbers each picture stands for, shown as its tooltip.
  void setNumbers(const TelescopeNumbers& numbers);
  // The tooltip of the picture at `pos` (empty where none is).
  QString toolTipAt(QPoint pos) const;
  // The icon names shown, in order.
  QStringList shownIcons() const { return _icons; }
  QString band() const { return _band; }
  // Where the band label is drawn (empty without a Wi-Fi picture or a band): sized to its text.
  QRect bandRect() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;

 private:
  QFont bandFont() const;

  QStringList _icons;
  QString _band;
  TelescopeNumbers _numbers;
};

// The telescope's state as numbers beside the pictures: battery, storage used and free with a
// bar, the Wi-Fi band and signal, the motor link and the firmware versions. Each line is its own
// label (a screen reader reads it, its tooltip repeats it); a line without a value is hidden.
class TelescopeNumbersView : public QWidget {
  Q_OBJECT
 public:
  explicit TelescopeNumbersView(QWidget* parent = nullptr);
  void setNumbers(const TelescopeNumbers& numbers);
  // The shown lines' texts, in order.
  QStringList shownTexts() const;
  // The storage bar's fill, 0..100 (none when hidden).
  std::optional<int> storageBar() const;
  QLabel* line(const QString& objectName) const;

 private:
  QLabel* addLine(const QString& objectName);

  QList<QLabel*> _lines;
  QWidget* _bar = nullptr;
  TelescopeNumbers _numbers;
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
  TelescopeNumbersView* numbers() const { return _numbers; }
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
  TelescopeNumbersView* _numbers;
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
