#pragma once

#include <QPointer>
#include <QWidget>

class Navigator;
class EnterBloc;
class DialogLayer;
class LoadingVeil;
class MessageBar;

// The main window: the root navigator with the overlay layers above every route, and the
// application-wide objects that live at the root (the enter state machine).
//
// Layers, bottom to top: the navigator's routes, the loading veil, the snack bar, the modal
// dialogs, the error notification.
class MainWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMinWidth = 1036;
  static constexpr int kMinHeight = 687;
  // 1.2 × the minimum size (1243.2 × 824.4), rounded to whole logical pixels.
  static constexpr int kInitialWidth = 1243;
  static constexpr int kInitialHeight = 824;

  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  Navigator* navigator() const { return _navigator; }
  EnterBloc* enterBloc();
  DialogLayer* dialogLayer() const { return _dialogLayer; }
  LoadingVeil* loadingVeil() const { return _loadingVeil; }
  MessageBar* snackBar() const { return _snackBar; }
  MessageBar* errorNotification() const { return _errorNotification; }

  // Minimum size, first size, centred on its screen, shown active and restored if minimised.
  void setUpAndShow();

  // The main window of this run (the last one created and still alive), or nullptr.
  static MainWindow* current();
  // The main window that holds `widget`; for a widget not placed in one (yet), the current one.
  static MainWindow* of(const QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void restackOverlays();
  void centreOnScreen();

  Navigator* _navigator;
  LoadingVeil* _loadingVeil;
  MessageBar* _snackBar;
  DialogLayer* _dialogLayer;
  MessageBar* _errorNotification;
  EnterBloc* _enterBloc = nullptr;
};
