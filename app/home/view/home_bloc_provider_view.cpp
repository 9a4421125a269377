/*
 * Builds the home state machine first and then the view that reads it, both as children of one
 * widget without margins.
 */
#include "home/view/home_bloc_provider_view.h"

#include "home/bloc/home_bloc.h"
#include "home/view/home_view.h"

#include <QVBoxLayout>

HomeBlocProviderView::HomeBlocProviderView(ScopeLinkClient& files, QWidget* parent)
    : QWidget(parent), _bloc(new HomeBloc(this)) {
  _bloc->add(HomeSubscriptionRequested{});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new HomeView(_bloc, files, this);
  layout->addWidget(_view);
}
