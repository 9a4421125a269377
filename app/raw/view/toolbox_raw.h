#pragma once

#include "toolbox_home/view/toolbox_home_page.h"

class Navigator;
class RawChangePage;
class UnifiedBackButton;

// The RAW conversion tool inside the toolbox: a bar with "Back" (pops the toolbox navigator)
// over the conversion page.
class ToolboxRaw : public ToolboxBackdrop {
  Q_OBJECT
 public:
  explicit ToolboxRaw(Navigator* navigator, QWidget* parent = nullptr);
  UnifiedBackButton* backButton() const { return _back; }
  RawChangePage* page() const { return _page; }

 private:
  UnifiedBackButton* _back;
  RawChangePage* _page;
};
