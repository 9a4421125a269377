// What only the videos tab has, against the simulator's file service on loopback: the message of
// a failed listing; and the accessibility tree of both media tabs. What it shares with the
// pictures tab is tested over both in tests/media/view/media_browsers_test.cpp.
#include "media/bloc/video_folders_bloc.h"
#include "media/bloc/video_home_bloc.h"
#include "media/view/home_image_flow.h"
#include "media/view/video_folders_page.h"
#include "media/view/video_home_page.h"
#include "repository/scopelink_client.h"
#include "shell/navigator.h"
#include "support/accessibility_walk.h"
#include "support/media_tab_fixture.h"
#include "support/media_ui.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "widget/media_actions.h"
#include "widget/media_home_bar.h"
#include "widget/snack_bar.h"
#include "widget/tap_icon.h"
#include "widget/unified_back_button.h"

#include <QAccessible>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace media_ui;

namespace {
// The videos tab (see MediaTabFixture) with its typed parts.
struct VideoFoldersViewFixture : MediaTabFixture {
  VideoFoldersViewFixture() : MediaTabFixture(Tab::videos) {}

  VideoHomePage* page() const { return videoTab; }
};

using accessibility_walk::unnamedControls;
}  // namespace

class VideoFoldersViewTest : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { useTestEnvironment(); }

  // A failed folder listing says so in a snack bar.
  void failedListingShowsMessage() {
    VideoFoldersViewFixture f;
    QTRY_COMPARE(f.grid()->items()->rowCount(), 2);
    f.media.server().addFault(SimHttpFault{.path = "/fm.cgi",
                                           .params = {{"op", "video"}, {"obj", "folders"}},
                                           .body = R"({"status":"fail","msg":"Storage busy"})"});
    QTest::mouseClick(f.bar->refreshButton(), Qt::LeftButton);
    QTRY_VERIFY(!SnackBar::currentText(&f.window).isEmpty());
    QCOMPARE(f.grid()->items()->rowCount(), 2);
  }

  // Every control, tile and row of both media tabs, and of their open album or folder and menus,
  // has a name.
  void accessibilityTreeOfBothTabs() {
    VideoFoldersViewFixture f;
    f.openFolder(0);
    click(f.list(), 0);
    QTRY_COMPARE(checkedRows(f.list()), u"0"_s);
    QStringList missing;
    unnamedControls(QAccessible::queryAccessibleInterface(f.page()), &missing);
    rightClick(f.list(), 0);
    QTRY_VERIFY(ContextMenuHelper::instance().isShowing());
    unnamedControls(QAccessible::queryAccessibleInterface(ContextMenuHelper::instance().overlay()),
                    &missing);
    ContextMenuHelper::instance().hideContextMenu();

    auto* pictures = new HomeImageFlow(*f.client);
    f.window.navigator()->pushPage(u"/pictures"_s, pictures);
    auto* grid = pictures->findChild<MediaItemView*>(u"AlbumGrid"_s);
    QTRY_COMPARE(grid->items()->rowCount(), 2);
    unnamedControls(QAccessible::queryAccessibleInterface(pictures), &missing);
    doubleClick(grid, 0);
    auto* list = pictures->findChild<MediaItemView*>(u"PictureList"_s);
    QTRY_COMPARE(list->items()->rowCount(), 5);
    click(list, 0);
    QTRY_COMPARE(checkedRows(list), u"0"_s);
    unnamedControls(QAccessible::queryAccessibleInterface(pictures), &missing);
    doubleClick(list, 0);
    QTRY_COMPARE(pictures->navigator()->currentRouteName(), u"/image/detail"_s);
    unnamedControls(QAccessible::queryAccessibleInterface(pictures->navigator()->currentWidget()),
                    &missing);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(u"; "_s)));
  }
};

TELVANE_TEST_MAIN(VideoFoldersViewTest)
#include "video_folders_view_test.moc"
