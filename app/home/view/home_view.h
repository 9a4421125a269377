#pragma once

#include "home/bloc/home_state.h"

#include <QPointer>
#include <QWidget>

class ScopeLinkClient;
class ElidedLabel;
class HomeBloc;
class HomeController;
class HomeTabEntry;
class QStackedWidget;
class TapIcon;

// The home shell: the navigation rail (four tabs, the telescope's name, the leave control, the
// about symbol) and the page of the selected tab. Its HomeController asks the telescope for its
// status and band and decides when to offer the switch to 5 GHz; the view shows the prompt and
// the messages. Every key event of the application goes to the keyboard state manager while it
// is open.
class HomeView : public QWidget {
  Q_OBJECT
 public:
  // `files`, the file-service client of the pictures and videos tabs, must outlive the view.
  HomeView(HomeBloc* bloc, ScopeLinkClient& files, QWidget* parent = nullptr);
  ~HomeView() override;

  // The name shown: the current device's name, else the reported device name, else nothing.
  QString getCurrentDeviceName() const;
  // The name in the rail, whole (the label may show it cut).
  QString shownDeviceName() const;
  int currentPage() const;
  QWidget* page(HomeTab tab) const;
  HomeTabEntry* tabEntry(HomeTab tab) const;
  TapIcon* leaveControl() const { return _leave; }
  TapIcon* aboutSymbol() const { return _about; }
  HomeController* controller() const { return _controller; }
  bool bandPromptArmed() const;

  static QString bandPromptText();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void selectTab(HomeTab tab);
  void onState();
  void showBandPrompt();
  void _showAboutAppDialog();
  void _exitFileManager();

  QPointer<HomeBloc> _bloc;
  HomeController* _controller;
  QList<HomeTabEntry*> _entries;
  QStackedWidget* _pages;
  ElidedLabel* _deviceName;
  TapIcon* _leave;
  TapIcon* _about;
};

// One entry of the rail: an icon above its label; full opacity over the indicator when selected,
// 40 % otherwise.
class HomeTabEntry : public QWidget {
  Q_OBJECT
 public:
  HomeTabEntry(HomeTab tab, const QString& iconName, int iconSize, int iconMargin,
               const QString& label, QWidget* parent = nullptr);

  HomeTab tab() const { return _tab; }
  QString label() const { return _label; }
  void setSelected(bool selected);
  bool isSelected() const { return _selected; }

 Q_SIGNALS:
  void tapped(HomeTab tab);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  HomeTab _tab;
  QString _iconName;
  int _iconSize;
  int _iconMargin;
  QString _label;
  bool _selected = false;
  bool _pressed = false;
};
