#pragma once

// Helpers for widget tests of the picture and video browsers (link `app`): clicks on gallery
// items, the context menu's entries, dialog buttons, and screenshots. Header-only, because
// test_support itself links no widgets.

#include "shell/main_window.h"
#include "widget/context_menu_helper.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/media_item_view.h"
#include "widget/overlay_menu_item.h"

#include <QDir>
#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include <algorithm>

namespace media_ui {

inline QPoint centre(MediaItemView* view, int row) {
  return view->itemRect(row).center();
}

// A click on row `row`; the view reports the tap once the double-click interval has passed.
inline void click(MediaItemView* view, int row, Qt::KeyboardModifiers modifiers = {}) {
  view->scrollTo(view->items()->index(row));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, centre(view, row));
}

// As the platform delivers it: press, release, then the second press as a double click, release.
inline void doubleClick(MediaItemView* view, int row) {
  view->scrollTo(view->items()->index(row));
  const QPoint at = centre(view, row);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, at);
}

inline void rightClick(MediaItemView* view, int row) {
  view->scrollTo(view->items()->index(row));
  QTest::mousePress(view->viewport(), Qt::RightButton, {}, centre(view, row));
  QTest::mouseRelease(view->viewport(), Qt::RightButton, {}, centre(view, row));
}

inline QString checkedRows(MediaItemView* view) {
  QStringList rows;
  for (int r = 0; r < view->items()->rowCount(); ++r)
    if (view->items()->isChecked(r)) rows << QString::number(r);
  return rows.join(QLatin1Char(','));
}

inline QList<OverlayMenuItem*> menuEntries() {
  ContextMenuOverlay* overlay = ContextMenuHelper::instance().overlay();
  if (!overlay || !ContextMenuHelper::instance().isShowing()) return {};
  return overlay->findChildren<OverlayMenuItem*>();
}

inline QStringList menuTexts() {
  QStringList texts;
  for (OverlayMenuItem* e : menuEntries()) texts << QString(e->text()).remove(QChar(0x200B));
  return texts;
}

// Waits (up to 5 s) for a menu entry whose text starts with `prefix` and taps it once.
inline bool tapMenuEntry(const QString& prefix) {
  const auto find = [&]() -> OverlayMenuItem* {
    for (OverlayMenuItem* e : menuEntries())
      if (QString(e->text()).remove(QChar(0x200B)).startsWith(prefix)) return e;
    return nullptr;
  };
  (void)QTest::qWaitFor([&] { return find() != nullptr; }, 5000);
  for (OverlayMenuItem* e : menuEntries()) {
    if (!QString(e->text()).remove(QChar(0x200B)).startsWith(prefix)) continue;
    QTest::mouseClick(e, Qt::LeftButton, {}, e->rect().center());
    return true;
  }
  return false;
}

// Waits (up to 5 s) for a dialog and taps its button labelled `text` once.
inline bool tapDialogButton(const QString& text) {
  (void)QTest::qWaitFor(
      [] { return MainWindow::current() && MainWindow::current()->dialogLayer()->topDialog(); },
      5000);
  MainWindow* w = MainWindow::current();
  if (!w || !w->dialogLayer()->topDialog()) return false;
  for (auto* b : w->dialogLayer()->topDialog()->findChildren<DialogButton*>()) {
    if (b->text() != text) continue;
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    return true;
  }
  return false;
}

// Writes a PNG of `widget` to $TELVANE_SCREENSHOTS/<name>.png when that variable is set.
inline void screenshot(QWidget* widget, const QString& name) {
  const QString dir = qEnvironmentVariable("TELVANE_SCREENSHOTS");
  if (dir.isEmpty() || !widget) return;
  // Dialogs fade in through an opacity effect that goes once the fade ends.
  (void)QTest::qWaitFor([widget] {
    const auto children = widget->findChildren<QWidget*>();
    return std::none_of(children.begin(), children.end(),
                        [](QWidget* w) { return w->graphicsEffect() != nullptr; });
  });
  QDir().mkpath(dir);
  widget->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace media_ui
