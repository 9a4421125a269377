#pragma once

#include "widget/dialog_box.h"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class DialogButton;
class QLabel;
class QVBoxLayout;

// What a dialog button does. It receives the dialog (the dialog context): the dialog never closes
// itself, so the callback closes it (DialogLayer::pop(context)) and then acts.
using DialogCallback = std::function<void(QWidget* dialogContext)>;

// The question dialogs' common form, in a translucent light grey box: the title (if any), the
// content (if any), what the dialog adds below them, then the buttons aligned right: positive,
// then negative, each only when its builder was given a callback. Enter presses the positive
// button (DialogRoute forwards it); Escape, like a click outside, closes without a callback.
class ButtonDialog : public DialogBox {
  Q_OBJECT
 public:
  QLabel* titleLabel() const { return _title; }
  QLabel* contentLabel() const { return _content; }
  DialogButton* positiveButton() const { return _positive; }
  DialogButton* negativeButton() const { return _negative; }

  // What Enter does: clicks the positive button when there is one. False when there is none.
  bool pressPositive();

 protected:
  explicit ButtonDialog(const QString& objectName);

 private:
  friend struct ButtonDialogParts;

  QVBoxLayout* _column = nullptr;
  QLabel* _title = nullptr;
  QLabel* _content = nullptr;
  DialogButton* _positive = nullptr;
  DialogButton* _negative = nullptr;
};

// The pieces the builders put together (not templates, so they live in the .cpp).
struct ButtonDialogParts {
  static void addTitle(ButtonDialog* dialog, const QString& text);
  static void addContent(ButtonDialog* dialog, const QString& text);
  static QVBoxLayout* column(ButtonDialog* dialog);
  // The button row; a button only for an action that is set. `logClicks` writes "Positive button
  // clicked" / "Negative button clicked" to the debug log.
  static void addButtons(ButtonDialog* dialog, QSize size, const QString& positiveText,
                         std::function<void()> onPositive, const QString& negativeText,
                         std::function<void()> onNegative, bool logClicks);
};

// The fields and setters both question builders share, in this order: title, content,
// negativeBtnText, positiveBtnText, buttonHeight, buttonWidth, onPositiveClick, onNegativeClick.
// `Self` is the builder (the setters return it), `PositiveCallback` what its positive button
// hands over.
template <class Self, class PositiveCallback>
class ButtonDialogBuilder {
 public:
  Self& title(std::optional<QString> text) { return set(_title, std::move(text)); }
  Self& content(std::optional<QString> text) { return set(_content, std::move(text)); }
  Self& negativeBtnText(QString text) { return set(_negativeBtnText, std::move(text)); }
  Self& positiveBtnText(std::optional<QString> text) {
    return set(_positiveBtnText, std::move(text));
  }
  Self& buttonHeight(qreal height) { return set(_buttonHeight, height); }
  Self& buttonWidth(qreal width) { return set(_buttonWidth, width); }
  Self& onPositiveClick(PositiveCallback callback) {
    return set(_onPositiveClick, std::move(callback));
  }
  Self& onNegativeClick(DialogCallback callback) {
    return set(_onNegativeClick, std::move(callback));
  }

 protected:
  QSize buttonSize() const { return QSize(qRound(_buttonWidth), qRound(_buttonHeight)); }

  std::optional<QString> _title;
  std::optional<QString> _content;
  QString _negativeBtnText = QStringLiteral("Cancel");
  std::optional<QString> _positiveBtnText;
  qreal _buttonHeight = 30;
  qreal _buttonWidth = 80;
  PositiveCallback _onPositiveClick;
  DialogCallback _onNegativeClick;

 private:
  Self& self() { return static_cast<Self&>(*this); }
  template <class Field, class Value>
  Self& set(Field& field, Value&& value) {
    field = std::forward<Value>(value);
    return self();
  }
};

namespace dialog_parts {
// Body text of a dialog: 14 px, line height 1.5, aligned to the start. The text is shown as
// written: markup in it is not interpreted.
QLabel* makeBodyLabel(QWidget* parent, const QString& objectName, const QString& text);
}  // namespace dialog_parts
