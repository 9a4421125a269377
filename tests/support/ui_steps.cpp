/*
 * Drives widgets through simulated mouse and key events. A failed check returns from its own
 * helper alone, so a caller goes on after it unless it checks too.
 */
#include "support/ui_steps.h"

#include "enter/view/connect_button.h"
#include "enter/view/device_marker.h"
#include "enter/view/enter_page.h"
#include "enter/view/wifi_radar_view.h"
#include "l10n/l10n.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/unified_text_field.h"

#include <QApplication>
#include <QTest>

void tap(QWidget* w, QPoint at) {
  QVERIFY(w);
  // QPoint(0, 0) counts as null, so a click on the very corner lands in the middle instead.
  QTest::mouseClick(w, Qt::LeftButton, {}, at.isNull() ? w->rect().center() : at);
}

DialogButton* dialogButton(const QString& text) {
  for (QWidget* top : QApplication::topLevelWidgets())
    for (auto* b : top->findChildren<DialogButton*>())
      if (b->isVisible() && b->text() == text) return b;
  return nullptr;
}

void joinFromMarker(EnterPage* page, const QString& telescope, const QString& passphrase) {
  QVERIFY(page);
  // Polls, since the marker may appear some time after the page does.
  QTRY_VERIFY(page->radarView()->marker(telescope));
  tap(page->radarView()->marker(telescope)->connectButton());
  DialogLayer* layer = DialogLayer::of(page);
  QVERIFY(layer && layer->topDialog());
  auto* field = layer->topDialog()->findChild<UnifiedTextField*>();
  QVERIFY(field);
  QTest::keyClicks(field, passphrase);
  tap(dialogButton(AppLocalizations::of().connect()));
}
