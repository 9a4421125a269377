#pragma once

#include "widget/dialog_box.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class DialogButton;
class DialogRoute;
class ElidedLabel;
class QHBoxLayout;
class QLabel;

// The bar of the progress dialog: 10 high, filled to the progress in the accent colour on a
// very light grey track.
class ProgressBar : public QWidget {
  Q_OBJECT
 public:
  explicit ProgressBar(QWidget* parent = nullptr);
  qreal value() const { return _value; }
  void setValue(qreal value);
  QSize sizeHint() const override { return {200, 10}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal _value = 0;
};

// What the progress dialog draws: title, bar, subtitle and the cancel button, in a white box.
class ProgressDialogView : public DialogBox {
  Q_OBJECT
 public:
  QLabel* titleLabel() const { return _title; }
  ProgressBar* progressBar() const { return _bar; }
  ElidedLabel* subtitleLabel() const { return _subtitle; }
  DialogButton* cancelButton() const { return _cancel; }

 private:
  friend class ProgressIndicatorDialog;
  ProgressDialogView();

  QLabel* _title;
  ProgressBar* _bar;
  ElidedLabel* _subtitle;
  QHBoxLayout* _statusRow;
  DialogButton* _cancel = nullptr;
};

// The one progress dialog of a long operation. A screen creates it once (it becomes a child of
// the screen), sets onCancel, and then for every operation: sets the title, calls show() if
// !isShowing(), feeds updateProgress() and setSubtitle(), and calls dismiss() at the end.
//
// Update rules: progress and subtitle changes while the dialog is not on screen are dropped; a
// title set while hidden is kept and shown by the next show(). Progress, title and subtitle keep
// their values across dismiss and show. A click outside never closes it.
class ProgressIndicatorDialog : public QObject {
  Q_OBJECT
 public:
  explicit ProgressIndicatorDialog(QWidget* context);
  ~ProgressIndicatorDialog() override;

  qreal progress() const { return _progress; }
  QString title() const { return _title; }
  QString subtitle() const { return _subtitle; }
  bool showCancelButton() const { return _showCancelButton; }
  QString cancelButtonText() const { return _cancelButtonText; }
  bool isShowing() const { return _isShowing; }

  void updateProgress(qreal value);
  void setTitle(const QString& title);
  void setSubtitle(const QString& subtitle);
  // Take effect from the next show().
  void setShowCancelButton(bool show);
  void setCancelButtonText(const QString& text);
  // What the cancel button does; without it the button dismisses the dialog.
  void setOnCancel(std::function<void()> onCancel);

  // Opens the dialog over the screen's window (black 50 % barrier, fade-in of
  // Timings::dialogTransition). Does nothing while it is already showing.
  void show();
  // Closes this dialog (and no other) if it is showing.
  void dismiss();

  // The drawn dialog while it is on screen, else nullptr.
  ProgressDialogView* view() const { return _view; }

 private:
  void cancelPressed();
  void routeEnded(const DialogRoute* route);
  void redraw();

  QPointer<QWidget> _context;
  qreal _progress = 0.0;
  QString _title;
  QString _subtitle;
  bool _showCancelButton = true;
  QString _cancelButtonText = QStringLiteral("Cancel");
  std::function<void()> _onCancel;
  bool _isShowing = false;
  QPointer<ProgressDialogView> _view;  // set while drawn: updates go through it
  QPointer<DialogRoute> _route;
  // Identity only: an earlier route's late end (its deferred deletion) must not end this one.
  const DialogRoute* _routeId = nullptr;
};
