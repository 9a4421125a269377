#pragma once

#include <QWidget>

class Navigator;

// The telescope tab: a navigator of its own whose initial and only route, "/image", is the
// telescope home page. Asking it for any other route fails with "Unknown route: " + the name.
class TelescopeFlow : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kHomeRoute = QStringLiteral("/image");

  explicit TelescopeFlow(QWidget* parent = nullptr);
  Navigator* navigator() const { return _navigator; }

 private:
  Navigator* _navigator;
};
