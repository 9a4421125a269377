#pragma once

#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;
class UnifiedBackButton;

// A tool's frame inside the toolbox, laid out in `owner`: a bar with the back button (named
// `backText`, calling `onBack`) over an area for the tool's page, both shaded black 38 % over the
// toolbox's backdrop, which the toolbox draws behind its pages.
struct ToolFrame {
  UnifiedBackButton* back;
  QWidget* area;
  QVBoxLayout* areaLayout;  // the tool's page goes here
};
ToolFrame buildToolFrame(QWidget* owner, const QString& backText, std::function<void()> onBack);
