#pragma once

// What a user does on screen, as the widget tests repeat it (link `test_support_ui`).

#include <QPoint>
#include <QString>

class DialogButton;
class EnterPage;
class QWidget;

// A click at `at` (default: the middle) of `w`; fails the test when `w` is null.
void tap(QWidget* w, QPoint at = {});
// The shown dialog button labelled `text` in any open window, or nullptr.
DialogButton* dialogButton(const QString& text);
// On the radar screen of `page`: "Connect" on the marker of `telescope`, the passphrase typed into
// the dialog's field, then the dialog's "Connect". Fails the test when a step finds nothing.
void joinFromMarker(EnterPage* page, const QString& telescope, const QString& passphrase);
