#pragma once

class MainWindow;
class QApplication;

// The root of the application: theme, locale and the main window with its routes.
class App {
 public:
  // Applies the dark theme, the fixed en_US locale and the serif font family to `app`.
  static void applyTheme(QApplication& app);
  // Builds the main window with its routes ("/" is the enter page). The caller owns it.
  static MainWindow* build();
};
