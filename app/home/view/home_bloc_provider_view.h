#pragma once

#include <QWidget>

class HomeBloc;
class HomeView;
class ScopeLinkClient;

// Creates the home state machine (and announces it with HomeSubscriptionRequested), then shows
// HomeView over it. Both live as long as the home page.
class HomeBlocProviderView : public QWidget {
  Q_OBJECT
 public:
  // `files` must outlive the view.
  explicit HomeBlocProviderView(ScopeLinkClient& files, QWidget* parent = nullptr);

  HomeBloc* bloc() const { return _bloc; }
  HomeView* view() const { return _view; }

 private:
  HomeBloc* _bloc;
  HomeView* _view;
};
