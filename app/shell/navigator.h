#pragma once

#include <QStackedWidget>
#include <QString>
#include <QVariant>

#include <functional>
#include <map>

// A stack of named routes. A route generator turns a name (and its arguments) into a page; the
// top of the stack is shown. Unknown names fail with "Unknown route: " + name.
class Navigator : public QStackedWidget {
  Q_OBJECT
 public:
  using RouteFactory = std::function<QWidget*(const QVariant& arguments)>;

  explicit Navigator(QWidget* parent = nullptr);

  void addRoute(const QString& name, RouteFactory factory);
  bool hasRoute(const QString& name) const;

  // Builds the route's page and shows it above the others. Throws std::invalid_argument for an
  // unknown name.
  QWidget* push(const QString& name, const QVariant& arguments = {});
  // Shows an already built page as a new route.
  void pushPage(const QString& name, QWidget* page);
  // Removes the top route (never the last one). Returns false when there is nothing to pop.
  bool pop();
  // Pops until the route named `name` is on top (or only one route is left).
  void popUntil(const QString& name);

  QString currentRouteName() const;
  QStringList routeNames() const;
  int depth() const { return count(); }

  // The navigator that holds `w`, or nullptr.
  static Navigator* of(const QWidget* w);

 Q_SIGNALS:
  void routeChanged(const QString& name);

 private:
  std::map<QString, RouteFactory> _routes;
};
