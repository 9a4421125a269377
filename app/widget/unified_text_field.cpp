/*
 * A styled line edit whose clear action is visible just while there is text. Changes to the text
 * arrive through textChanged and end in setHasText, which updates the flag and the action
 * together.
 */
#include "widget/unified_text_field.h"

#include "widget/icons.h"
#include "widget/theme.h"

#include <QAction>
#include <QToolButton>

UnifiedTextField::UnifiedTextField(bool password, QWidget* parent) : QLineEdit(parent) {
  setObjectName(QStringLiteral("UnifiedTextField"));
  setEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
  QFont f = font();
  f.setPixelSize(14);
  setFont(f);
  setStyleSheet(
      QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 0px;"
                     " padding: 5px 15px; background: rgba(255, 255, 255, 200);"
                     " color: %2; selection-background-color: %3;"
                     " selection-color: black; lineedit-password-character: 8226; }")
          .arg(theme::kFieldOutline.name(), theme::kDialogText.name(), theme::kAccent.name()));
  _clear = addAction(
      QIcon(icons::pixmap(QStringLiteral("close"), QSize(15, 15), QColor(0x55, 0x55, 0x55))),
      QLineEdit::TrailingPosition);
  _clear->setObjectName(QStringLiteral("clearAction"));
  _clear->setToolTip(QStringLiteral("Clear"));
  _clear->setVisible(false);
  connect(_clear, &QAction::triggered, this, [this] {
    clear();
    setHasText(false);
  });
  // textChanged also fires for setText() calls from code, unlike textEdited, so the clear button
  // follows those as well.
  connect(this, &QLineEdit::textChanged, this,
          [this](const QString& text) { setHasText(!text.isEmpty()); });
}

QWidget* UnifiedTextField::clearButton() const {
  // QLineEdit creates the tool button itself, so it is found by the action it carries; the result
  // is null if no button matches.
  for (QToolButton* b : findChildren<QToolButton*>())
    if (b->defaultAction() == _clear) return b;
  return nullptr;
}

void UnifiedTextField::showEvent(QShowEvent* event) {
  QLineEdit::showEvent(event);
  // Brings the button in line with the text the field already holds when it appears.
  setHasText(!text().isEmpty());
  // Runs on each show event, so a field that is hidden and shown again takes the focus back.
  setFocus(Qt::OtherFocusReason);
}

void UnifiedTextField::setHasText(bool hasText) {
  _hasText = hasText;
  _clear->setVisible(hasText);
}
