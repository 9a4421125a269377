// The header state machines of the pictures and videos homes: visibility, and taps as pulses
// that listeners see once per tap, also twice in a row.
#include "media/bloc/home_image_bloc.h"
#include "media/bloc/video_home_bloc.h"
#include "support/test_main.h"

#include <QTest>

// Feeds tap and visibility events to the two home blocs and counts the state changes in which a
// tap status reads tap, so a lost or doubled pulse shifts the count. The counts are compared
// straight after the events, with no event loop in between, so a bloc must handle an event and
// notify its listeners within add.
class HomeBlocsTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void picturesHomePulses() {
    HomeImageBloc bloc;
    int backTaps = 0;
    int refreshTaps = 0;
    connect(&bloc, &BlocBase::stateChanged, this, [&] {
      backTaps += bloc.state().backTapStatus == HomeImageBackTapStatus::tap;
      refreshTaps += bloc.state().refreshTapStatus == HomeImageRefreshTapStatus::tap;
    });
    bloc.add(HomeImageRefreshTapStatusChanged{});
    bloc.add(HomeImageRefreshTapStatusChanged{});
    bloc.add(HomeImageBackTapStatusChanged{});
    // Stays at 2 only if the refresh status has left tap before the back tap's change arrives;
    // otherwise that change would count as a third.
    QCOMPARE(refreshTaps, 2);
    QCOMPARE(backTaps, 1);
    QCOMPARE(bloc.state(), HomeImageState{});
    bloc.add(HomeImageBackVisibilityChanged{true});
    QVERIFY(bloc.state().isBackBtnVisible);
  }

  void videosHomePulses() {
    VideoHomeBloc bloc;
    int backTaps = 0;
    int refreshTaps = 0;
    connect(&bloc, &BlocBase::stateChanged, this, [&] {
      backTaps += bloc.state().backTapStatus == VideoHomeBackTapStatus::tap;
      refreshTaps += bloc.state().refreshTapStatus == VideoHomeRefreshTapStatus::tap;
    });
    bloc.add(VideoHomeBackTapStatusChanged{});
    bloc.add(VideoHomeBackTapStatusChanged{});
    bloc.add(VideoHomeRefreshTapStatusChanged{});
    QCOMPARE(backTaps, 2);
    QCOMPARE(refreshTaps, 1);
    QCOMPARE(bloc.state(), VideoHomeState{});
    bloc.add(VideoHomeBackVisibilityChanged{true});
    QVERIFY(bloc.state().isBackVisible);
  }
};

TELVANE_GUILESS_TEST_MAIN(HomeBlocsTest)
#include "home_blocs_test.moc"
