#pragma once

#include <QWidget>

class Navigator;
class RawBatchRunner;
class RawChangePage;
class UnifiedBackButton;

// The RAW conversion tool inside the toolbox: a bar with "Back" (or Escape: pops the toolbox
// navigator) over the conversion page, both shaded black 38 % over the toolbox's backdrop, which
// the toolbox draws behind its pages. `runner` converts the batches and outlives the page.
class ToolboxRaw : public QWidget {
  Q_OBJECT
 public:
  ToolboxRaw(Navigator* navigator, RawBatchRunner* runner, QWidget* parent = nullptr);
  UnifiedBackButton* backButton() const { return _back; }
  RawChangePage* page() const { return _page; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  UnifiedBackButton* _back;
  RawChangePage* _page;
};
