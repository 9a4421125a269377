#pragma once

#include "util/bloc.h"
#include "widget/media_home_bar.h"

#include <QWidget>

// A media tab (pictures, videos): one content widget that fills it and takes its focus.
class MediaTabPage : public QWidget {
  Q_OBJECT
 protected:
  explicit MediaTabPage(QWidget* parent);

  void setContent(QWidget* content);
};

// The pictures and videos homes: the header bar (Back or the logo, refresh) above the browser,
// on the background picture.
class MediaHomeFrame : public QWidget {
  Q_OBJECT
 public:
  MediaHomeBar* bar() const { return _bar; }

 protected:
  explicit MediaHomeFrame(QWidget* parent);

  // The browser below the bar; it takes the focus given to the frame.
  void setBrowser(QWidget* browser, QWidget* focus);
  // The bar's taps become `backTapped()` and `refreshTapped()` events of `bloc`, and its Back
  // shows while `backVisible(state)` holds.
  template <class B, class BackTapped, class RefreshTapped, class BackVisible>
  void followBloc(B* bloc, BackTapped backTapped, RefreshTapped refreshTapped,
                  BackVisible backVisible) {
    connect(_bar, &MediaHomeBar::backTapped, this, [bloc, backTapped] { bloc->add(backTapped()); });
    connect(_bar, &MediaHomeBar::refreshTapped, this,
            [bloc, refreshTapped] { bloc->add(refreshTapped()); });
    connect(bloc, &BlocBase::stateChanged, this,
            [this, bloc, backVisible] { _bar->setBackVisible(backVisible(bloc->state())); });
  }

  void paintEvent(QPaintEvent* event) override;

 private:
  MediaHomeBar* _bar;
};
