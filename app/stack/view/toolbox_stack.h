#pragma once

#include <QWidget>

class Navigator;
class StackToolBloc;
class StackToolPage;
class UnifiedBackButton;

// The "Stack Pictures" tool inside the toolbox: a bar with "Back" over the tool's page, both
// shaded black 38 % over the toolbox's backdrop. Escape cancels a copy or stack in progress,
// otherwise it goes back. `bloc` (the toolbox's) outlives the page: a stack goes on when the
// page is left.
class ToolboxStack : public QWidget {
  Q_OBJECT
 public:
  ToolboxStack(Navigator* navigator, StackToolBloc* bloc, QWidget* parent = nullptr);
  UnifiedBackButton* backButton() const { return _back; }
  StackToolPage* page() const { return _page; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  StackToolBloc* _bloc;
  UnifiedBackButton* _back;
  StackToolPage* _page;
};
