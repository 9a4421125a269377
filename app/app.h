#pragma once

#include <memory>

class EnterBloc;
class MainWindow;
class QApplication;

// The application object: the state that lives for the whole run (the enter state machine) and
// the main window with its routes. Destroy the windows it builds before it.
class App {
 public:
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Applies the dark theme, the fixed en_US locale and the serif font family to `app`.
  static void applyTheme(QApplication& app);

  EnterBloc* enterBloc() const { return _enterBloc.get(); }
  // Builds the main window with its routes ("/" is the enter page).
  std::unique_ptr<MainWindow> buildWindow();

 private:
  std::unique_ptr<EnterBloc> _enterBloc;
};
