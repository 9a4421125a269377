#pragma once

#include "widget/overlay_host.h"

class Navigator;

// The main window: the root navigator below the overlay layers of the kit's OverlayHost.
class MainWindow : public OverlayHost {
  Q_OBJECT
 public:
  static constexpr int kMinWidth = 1036;
  static constexpr int kMinHeight = 687;
  // 1.2 × the minimum size (1243.2 × 824.4), rounded to whole logical pixels.
  static constexpr int kInitialWidth = 1243;
  static constexpr int kInitialHeight = 824;

  explicit MainWindow(QWidget* parent = nullptr);

  Navigator* navigator() const { return _navigator; }

  // Minimum size, first size, centred on its screen, shown active and restored if minimised.
  void setUpAndShow();

  // The main window of this run (the current overlay host, when it is a main window), or nullptr.
  static MainWindow* current();

 private:
  void centreOnScreen();

  Navigator* _navigator;
};
