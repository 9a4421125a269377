#include "app.h"

#include "widget/main_window.h"
#include "widget/navigator.h"
#include "widget/theme.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace {
// The enter screens are not built yet: the route shows a plainly marked placeholder.
QWidget* buildEnterPlaceholder() {
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("EnterPage"));
  auto* layout = new QVBoxLayout(page);
  auto* label = new QLabel(QStringLiteral("Telvane\n\nTelescope discovery is not built yet."), page);
  label->setAlignment(Qt::AlignCenter);
  layout->addWidget(label);
  return page;
}
}  // namespace

void App::applyTheme(QApplication& app) {
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  theme::apply(app);
}

MainWindow* App::build() {
  auto* window = new MainWindow;
  window->enterBloc();
  window->navigator()->addRoute(QStringLiteral("/"),
                                [](const QVariant&) { return buildEnterPlaceholder(); });
  window->navigator()->push(QStringLiteral("/"));
  return window;
}
