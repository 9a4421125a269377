#pragma once

#include "raw/model/raw_batch_runner.h"
#include "toolbox_home/view/toolbox_home_page.h"

class Navigator;
class ScopeLinkClient;
class StackToolBloc;

// The Toolbox tab: its own navigator, so a tool opens inside the tab while the home shell's rail
// stays. Routes: "/image" (the tile grid, where it starts) and "/toolbox/raw" (RAW conversion,
// whose batches `runner` converts). The backdrop is drawn once here, behind every page.
class ToolboxFlow : public ToolboxBackdrop {
  Q_OBJECT
 public:
  static QString homeRoute() { return QStringLiteral("/image"); }
  static QString rawRoute() { return QStringLiteral("/toolbox/raw"); }
  static QString stackRoute() { return QStringLiteral("/toolbox/stack"); }

  explicit ToolboxFlow(RawBatchRunner* runner = RawBatchRunner::shared(), QWidget* parent = nullptr,
                       ScopeLinkClient* files = nullptr, StackToolBloc* stackBloc = nullptr);
  Navigator* navigator() const { return _navigator; }
  StackToolBloc* stackBloc() const { return _stackBloc; }

 private:
  Navigator* _navigator;
  StackToolBloc* _stackBloc;
};
