#pragma once

#include "widget/dialog_box.h"

#include <QString>

#include <functional>
#include <optional>

class DialogButton;
class QLabel;

// What a dialog button does. It receives the dialog (the dialog context): the dialog never closes
// itself, so the callback closes it (DialogLayer::pop(context)) and then acts.
using DialogCallback = std::function<void(QWidget* dialogContext)>;

// A question with up to two buttons, in a translucent light grey box: the title (if any), the
// content (if any), then the buttons aligned right: positive (only with onPositiveClick), then
// negative (only with onNegativeClick). Built by ConfirmDialogBuilder.
class ConfirmDialog : public DialogBox {
  Q_OBJECT
 public:
  QLabel* titleLabel() const { return _title; }
  QLabel* contentLabel() const { return _content; }
  DialogButton* positiveButton() const { return _positive; }
  DialogButton* negativeButton() const { return _negative; }

 private:
  friend class ConfirmDialogBuilder;
  ConfirmDialog();

  QLabel* _title = nullptr;
  QLabel* _content = nullptr;
  DialogButton* _positive = nullptr;
  DialogButton* _negative = nullptr;
};

class ConfirmDialogBuilder {
 public:
  ConfirmDialogBuilder& title(std::optional<QString> text);
  ConfirmDialogBuilder& content(std::optional<QString> text);
  ConfirmDialogBuilder& negativeBtnText(QString text);
  ConfirmDialogBuilder& positiveBtnText(std::optional<QString> text);
  ConfirmDialogBuilder& buttonHeight(qreal height);
  ConfirmDialogBuilder& buttonWidth(qreal width);
  ConfirmDialogBuilder& onPositiveClick(DialogCallback callback);
  ConfirmDialogBuilder& onNegativeClick(DialogCallback callback);

  // A new dialog; open it with DialogLayer::open.
  ConfirmDialog* build() const;

 private:
  std::optional<QString> _title;
  std::optional<QString> _content;
  QString _negativeBtnText = QStringLiteral("Cancel");
  std::optional<QString> _positiveBtnText;
  qreal _buttonHeight = 30;
  qreal _buttonWidth = 80;
  DialogCallback _onPositiveClick;
  DialogCallback _onNegativeClick;
};

namespace dialog_parts {
// Body text of a dialog: 14 px, line height 1.5, aligned to the start. The text is shown as
// written: markup in it is not interpreted.
QLabel* makeBodyLabel(QWidget* parent, const QString& objectName, const QString& text);
}  // namespace dialog_parts
