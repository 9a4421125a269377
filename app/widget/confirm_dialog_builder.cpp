/*
 * Turns the builder's fields into a dialog, adding the pieces from top to bottom and skipping
 * unset ones.
 */
#include "widget/confirm_dialog_builder.h"

ConfirmDialog::ConfirmDialog() : ButtonDialog(QStringLiteral("ConfirmDialog")) {}

ConfirmDialog* ConfirmDialogBuilder::build() const {
  auto* dialog = new ConfirmDialog;
  if (_title) ButtonDialogParts::addTitle(dialog, *_title);
  if (_content) ButtonDialogParts::addContent(dialog, *_content);
  std::function<void()> positive, negative;
  // The wrapper copies the callback, so the dialog does not depend on the builder staying alive.
  // An unset callback leaves an empty function, which addButtons skips.
  if (_onPositiveClick) positive = [dialog, cb = _onPositiveClick] { cb(dialog); };
  if (_onNegativeClick) negative = [dialog, cb = _onNegativeClick] { cb(dialog); };
  ButtonDialogParts::addButtons(dialog, buttonSize(), _positiveBtnText.value_or(QString()),
                                std::move(positive), _negativeBtnText, std::move(negative),
                                /*logClicks=*/true);
  return dialog;
}
