#pragma once

#include <QPointer>
#include <QWidget>

class Navigator;
class EnterBloc;

// The main window: the root navigator with the overlay layers above every route, and the
// application-wide objects that live at the root (the enter state machine).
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

  // Minimum size, first size, centred on its screen, shown active and restored if minimised.
  void setUpAndShow();

  // The main window of this run (the last one created and still alive), or nullptr.
  static MainWindow* current();

 private:
  Navigator* _navigator;
  EnterBloc* _enterBloc = nullptr;
};
