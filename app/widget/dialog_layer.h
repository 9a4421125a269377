#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <chrono>

class DialogLayer;

// One modal dialog on screen: a barrier over the whole window with the dialog centred on it.
// It takes every pointer event of the window while it is the top route, and keeps the keyboard
// focus inside the dialog. Enter presses the focused button, else a question dialog's positive
// button; Escape closes a dismissible dialog like a click outside.
class DialogRoute : public QWidget {
  Q_OBJECT
 public:
  ~DialogRoute() override;

  QWidget* dialog() const { return _dialog; }
  bool barrierDismissible() const { return _barrierDismissible; }
  QColor barrierColor() const { return _barrierColor; }

 Q_SIGNALS:
  // The route has ended (closed by a button, the barrier, Escape or its owner). Emitted once,
  // before the route and its dialog are deleted.
  void finished();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class DialogLayer;
  DialogRoute(DialogLayer* layer, QWidget* dialog, bool barrierDismissible, QColor barrierColor);
  void placeDialog();
  void focusFirst();

  QPointer<QWidget> _dialog;
  bool _barrierDismissible;
  QColor _barrierColor;
  bool _barrierPressed = false;
  bool _ended = false;
  QPointer<QWidget> _focusBefore;
};

// The modal dialog layer of the overlay host (the main window), above every navigator route.
// Dialogs stack: the last one opened is on top and takes the input; closing it gives the input back
// to the one below (or to the page). Hidden while no dialog is open.
class DialogLayer : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    // A click on the barrier (outside the dialog) or Escape closes the dialog, with no callback.
    bool barrierDismissible = true;
    QColor barrierColor;  // default: theme::kDialogBarrier
    // Fade-in time; zero shows the dialog at once.
    std::chrono::milliseconds transition{0};
  };

  explicit DialogLayer(QWidget* parent);

  // The dialog layer of the overlay host that holds `widget` (or, for a widget not yet placed
  // in one, of the current host). Nullptr when there is no host.
  static DialogLayer* of(const QWidget* widget);

  // Opens `dialog` (the layer takes ownership) in a new route on top. Returns the route, which
  // stays valid until it ends (hold it in a QPointer).
  DialogRoute* open(QWidget* dialog, const Options& options);
  DialogRoute* open(QWidget* dialog, bool barrierDismissible = true);

  // Closes the top dialog. Returns false when no dialog is open.
  bool closeTop();
  // Closes the route that holds `widget` (a route, a dialog or any widget inside one). Returns
  // false when `widget` is in no open route.
  bool closeDialog(const QWidget* widget);
  // Closes every dialog, top first.
  void closeAll();
  // What the dialogs' callbacks do to close themselves: closes the top dialog of the window
  // that holds `context`.
  static bool pop(const QWidget* context);

  int count() const;
  DialogRoute* topRoute() const;
  QWidget* topDialog() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class DialogRoute;
  void end(DialogRoute* route);
  QList<QPointer<DialogRoute>> _routes;
};
