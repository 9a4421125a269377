/*
 * Opens the application's standard dialogs. Each operation copies its arguments into a builder,
 * builds the dialog and passes it to openOver, which looks up the layer belonging to the context.
 * Nothing waits for an answer here.
 */
#include "widget/common_dialogs.h"

#include "widget/about_app_dialog_builder.h"
#include "widget/dialog_layer.h"

namespace {
// Takes over a dialog that is already built, so it has to be deleted when no layer is found; no
// callback runs in that case.
void openOver(QWidget* context, QWidget* dialog) {
  if (DialogLayer* layer = DialogLayer::of(context)) {
    layer->open(dialog, /*barrierDismissible=*/true);
  } else {
    delete dialog;  // no window to show it in
  }
}
}  // namespace

void CommonDialogs::showConfirmDialog(QWidget* context, std::optional<QString> title,
                                      std::optional<QString> content,
                                      std::optional<QString> positiveBtnText,
                                      std::optional<QString> negativeBtnText,
                                      DialogCallback onPositiveClick,
                                      DialogCallback onNegativeClick) {
  // Unset callbacks are passed on as they are, and build() then leaves out their buttons.
  ConfirmDialogBuilder builder;
  builder.title(std::move(title))
      .content(std::move(content))
      .positiveBtnText(std::move(positiveBtnText))
      .onPositiveClick(std::move(onPositiveClick))
      .onNegativeClick(std::move(onNegativeClick));
  // Without a text the builder keeps its default, "Cancel". A text that is present but empty does
  // replace it.
  if (negativeBtnText) builder.negativeBtnText(*negativeBtnText);
  openOver(context, builder.build());
}

void CommonDialogs::showInputDialog(QWidget* context, std::optional<QString> title,
                                    std::optional<QString> content,
                                    std::optional<QString> positiveBtnText,
                                    InputDialogCallback onPositiveClick,
                                    DialogCallback onNegativeClick, bool password) {
  InputDialogBuilder builder;
  // The shared setters return the concrete builder, which is why password() can stand in the
  // middle of the chain.
  builder.title(std::move(title))
      .content(std::move(content))
      .positiveBtnText(std::move(positiveBtnText))
      .onPositiveClick(std::move(onPositiveClick))
      .onNegativeClick(std::move(onNegativeClick))
      .password(password)
      .negativeBtnText(QStringLiteral("Cancel"));
  openOver(context, builder.build());
}

void CommonDialogs::showAboutAppDialog(QWidget* context, std::optional<QString> version) {
  openOver(context, AboutAppDialogBuilder().version(std::move(version)).build());
}
