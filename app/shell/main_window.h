#pragma once

#include "widget/overlay_host.h"

#include <QRect>

#include <functional>
#include <optional>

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

  // Minimum size, first size, centred on its screen, shown active and restored if minimised. On
  // a screen too small for those sizes both shrink to it (shell/window_fit.h); the minimum
  // follows the screen the window is moved to.
  void setUpAndShow();

  // The available geometry the placement uses: the window's screen's, unless a test installs
  // one (none: the screen's again).
  using ScreenArea = std::function<std::optional<QRect>()>;
  static void setScreenAreaForTesting(ScreenArea area);

  // The main window of this run (the current overlay host, when it is a main window), or nullptr.
  static MainWindow* current();

 private:
  void centreOnScreen();
  QRect availableArea() const;
  // Applies the placement's minimum (and, with `resizeAndMove`, its size and position).
  void fitToScreen(bool resizeAndMove);

  Navigator* _navigator;
  bool _followsScreen = false;
};
