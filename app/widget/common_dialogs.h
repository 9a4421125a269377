#pragma once

#include "widget/confirm_dialog_builder.h"
#include "widget/input_dialog_builder.h"

#include <QString>

#include <optional>

class QWidget;

// The dialog operations every screen uses to ask the user. Each opens a modal dialog over the
// window that holds `context` and returns at once; the answer arrives only through the
// callbacks, which receive the dialog and must close it (DialogLayer::pop(dialogContext)). A
// click outside the dialog, or Escape, closes it without calling either callback.
//
// (The non-dialog helpers live in util/common_util as CommonUtil.)
class CommonDialogs {
 public:
  // A button is drawn only for a callback that is set: positive (dark), then negative (light,
  // labelled negativeBtnText or "Cancel").
  static void showConfirmDialog(QWidget* context, std::optional<QString> title,
                                std::optional<QString> content,
                                std::optional<QString> positiveBtnText,
                                std::optional<QString> negativeBtnText,
                                DialogCallback onPositiveClick, DialogCallback onNegativeClick);

  // One text field (bullets when `password`); the negative button always reads "Cancel".
  // onPositiveClick gets the text exactly as typed and is not called while it is blank.
  static void showInputDialog(QWidget* context, std::optional<QString> title,
                              std::optional<QString> content,
                              std::optional<QString> positiveBtnText,
                              InputDialogCallback onPositiveClick, DialogCallback onNegativeClick,
                              bool password = false);

  // The about dialog with "v " + version ("v " alone without a version).
  static void showAboutAppDialog(QWidget* context, std::optional<QString> version);
};
