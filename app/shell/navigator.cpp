/*
 * Keeps pages as a stack inside a QStackedWidget: the last widget is the top page and index 0 is
 * the root. Each page carries its route name as a property, so names need no separate list that
 * could drift from the stack.
 */
#include "shell/navigator.h"

#include <stdexcept>

namespace {
constexpr const char* kRouteName = "telvaneRouteName";
}

Navigator::Navigator(QWidget* parent) : QStackedWidget(parent) {}

// Adding a name again replaces its factory.
void Navigator::addRoute(const QString& name, RouteFactory factory) {
  _routes[name] = std::move(factory);
}

bool Navigator::hasRoute(const QString& name) const {
  return _routes.count(name) > 0;
}

QWidget* Navigator::push(const QString& name, const QVariant& arguments) {
  auto it = _routes.find(name);
  if (it == _routes.end())
    throw std::invalid_argument((QStringLiteral("Unknown route: ") + name).toStdString());
  QWidget* page = it->second(arguments);
  pushPage(name, page);
  return page;
}

void Navigator::pushPage(const QString& name, QWidget* page) {
  page->setProperty(kRouteName, name);
  addWidget(page);
  setCurrentWidget(page);
  page->setFocus();
  Q_EMIT routeChanged(name);
}

bool Navigator::pop() {
  // The root page is never popped, so the navigator does not become empty this way.
  if (count() <= 1) return false;
  QWidget* top = widget(count() - 1);
  removeWidget(top);
  // removeWidget does not delete the page. Deletion is deferred because the page's own code may
  // have called pop().
  top->deleteLater();
  setCurrentIndex(count() - 1);
  Q_EMIT routeChanged(currentRouteName());
  return true;
}

// When no page has the name, this stops at the root; every page removed emits routeChanged.
void Navigator::popUntil(const QString& name) {
  while (count() > 1 && currentRouteName() != name) pop();
}

QString Navigator::currentRouteName() const {
  QWidget* w = currentWidget();
  return w ? w->property(kRouteName).toString() : QString();
}

QStringList Navigator::routeNames() const {
  QStringList names;
  for (int i = 0; i < count(); ++i) names << widget(i)->property(kRouteName).toString();
  return names;
}

Navigator* Navigator::of(const QWidget* w) {
  // The search starts at the parent, so a Navigator passed in finds an enclosing one, not itself.
  for (QWidget* p = w ? w->parentWidget() : nullptr; p; p = p->parentWidget())
    if (auto* n = qobject_cast<Navigator*>(p)) return n;
  return nullptr;
}
