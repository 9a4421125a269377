#pragma once

#include "widget/button_dialog.h"

// A question with up to two buttons (see ButtonDialog). Built by ConfirmDialogBuilder. A tap on a
// button writes "Positive button clicked" / "Negative button clicked" to the debug log.
class ConfirmDialog : public ButtonDialog {
  Q_OBJECT

 private:
  friend class ConfirmDialogBuilder;
  ConfirmDialog();
};

class ConfirmDialogBuilder : public ButtonDialogBuilder<ConfirmDialogBuilder, DialogCallback> {
 public:
  // A new dialog; open it with DialogLayer::open.
  ConfirmDialog* build() const;
};
