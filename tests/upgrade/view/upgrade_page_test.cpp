// The upgrade page in the whole window, from the enter screen's upgrade symbol, against the
// simulator's update server on loopback: the list, the veil, the progress dialog with cancel,
// the download recorded in "upgradeInfoList", and every ending snack bar.
#include "upgrade/view/upgrade_page.h"
#include "enter/view/enter_page.h"
#include "model/upgrade_info.h"
#include "network/dev_info_cache.h"
#include "repository/update_server_client.h"
#include "shell/app_routes.h"
#include "sim/sim_update_server.h"
#include "support/app_fixture.h"
#include "support/await_task.h"
#include "support/sim_media.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "upgrade/bloc/upgrade_bloc.h"
#include "upgrade/view/upgrade_view.h"
#include "util/common_util.h"
#include "util/preferences.h"
#include "util/timings.h"
#include "widget/button_dialog.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/loading_veil.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/snack_bar.h"
#include "widget/tap_icon.h"

#include <QAbstractButton>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const StatusInfo kUpgradePageScope{.deviceName = u"STL_ONE"_s,
                                   .cameraName = u"Ravaz Idavo"_s,
                                   .motorName = u"Ravaz Motor"_s,
                                   .firmwareVer = u"1.2.3"_s,
                                   .motorVer = u"1.0.0"_s,
                                   .sn = u"SN000001"_s};

// With TELVANE_SCREENSHOTS set, the window is saved there as <name>.png.
void screenshot(QWidget* window, const QString& name) {
  const QString dir = qEnvironmentVariable("TELVANE_SCREENSHOTS");
  if (dir.isEmpty()) return;
  QDir().mkpath(dir);
  window->grab().save(dir + u'/' + name + u".png"_s);
}
}  // namespace

class UpgradePageTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    // Dialogs open without their fade, so a screenshot shows the dialog as it stays.
    Timings t;
    t.dialogTransition = std::chrono::milliseconds(0);
    Timings::set(t);
  }
  void cleanupTestCase() { Timings::reset(); }

  void updateFromTheEnterScreen() {
    Preferences::instance().setString(
        DevInfoCache::key(),
        DevInfoCache::merge(DevInfoCache::merge({}, kUpgradePageScope),
                            StatusInfo{.deviceName = u"STL_TWO"_s, .sn = u"SN000002"_s}));
    Preferences::instance().remove(QString::fromLatin1(UpgradeInfo::kPreferencesKey));
    QDir(UpdateServerClient::upgradeFolder()).removeRecursively();
    QTemporaryDir packages;
    SimUpdateServer server(packages.path());
    QVERIFY(server.start());
    server.publishRelease(kUpgradePageScope.cameraName, kUpgradePageScope.motorName, u"1.2.10"_s);
    const std::string cameraPackage = "/firmware/Ravaz_Idavo_1.2.10.bin";

    AppFixture f;
    EndpointOverride o = Endpoints::override_();
    o.updateServerBase = QString::fromStdString(server.baseUrl());
    Endpoints::setOverride(o);
    f.build();
    auto* enter = f.find<EnterPage>();
    QVERIFY(enter);
    QTRY_VERIFY(enter->upgradeSymbol()->isVisible());
    QCOMPARE(enter->upgradeSymbol()->geometry().topRight(), QPoint(enter->width() - 1 - 15, 15));
    screenshot(f.window.get(), u"enter_upgrade_symbol"_s);
    QTest::mouseClick(enter->upgradeSymbol(), Qt::LeftButton);
    QCOMPARE(f.nav()->currentRouteName(), routes::upgrade);
    auto* page = f.find<UpgradePage>();
    UpgradeView* view = page->view();
    QCOMPARE(view->updateButtons().size(), 2);
    QTRY_VERIFY(!view->veil()->isActive());
    screenshot(f.window.get(), u"upgrade_list"_s);

    // While the query runs the veil covers the list and takes the clicks meant for it.
    QAbstractButton* update = view->updateButtons().first();
    QTest::mouseClick(update, Qt::LeftButton);
    QVERIFY(view->veil()->isActive());
    const QPoint onButton = update->mapTo(f.window.get(), update->rect().center());
    QCOMPARE(f.window->childAt(onButton), view->veil());
    screenshot(f.window.get(), u"upgrade_veil"_s);

    // The first download stalls in the camera package: the dialog shows the progress, and its
    // cancel ends the download with the snack bar.
    server.addFault({.path = cameraPackage, .stallAfter = size_t(300000), .times = 1});
    QTRY_VERIFY(view->progressDialog() && view->progressDialog()->isShowing());
    ProgressIndicatorDialog* dialog = view->progressDialog();
    QTRY_COMPARE(dialog->title(), UpgradeView::kDownloading);
    QTRY_VERIFY(dialog->progress() > 0);
    QVERIFY(dialog->subtitle().endsWith(
        u'/' + CommonUtil::convertToReadableSize((1 << 20) + (256 << 10))));
    // What is downloaded, with its versions, beside the sizes.
    QVERIFY2(dialog->subtitle().startsWith(u"camera firmware 1.2.10, motor firmware "_s),
             qPrintable(dialog->subtitle()));
    screenshot(f.window.get(), u"upgrade_progress"_s);
    QVERIFY(dialog->view()->cancelButton());
    QCOMPARE(dialog->view()->cancelButton()->text(), u"Cancel"_s);
    QTest::mouseClick(dialog->view()->cancelButton(), Qt::LeftButton);
    QVERIFY(!dialog->isShowing());
    QTRY_COMPARE(SnackBar::currentText(view), UpdateServerClient::kDownloadCanceled);

    // Again, to the end: both packages downloaded, verified and recorded.
    QTest::mouseClick(update, Qt::LeftButton);
    QTRY_COMPARE(SnackBar::currentText(view), UpgradeView::kDownloadSuccessful);
    QVERIFY(!dialog->isShowing());
    // The ending names the versions now on this PC and what to do next; OK closes it.
    auto* notice = qobject_cast<ButtonDialog*>(f.window->dialogLayer()->topDialog());
    QVERIFY(notice);
    QCOMPARE(notice->titleLabel()->text(), UpgradeView::kDownloadSuccessful);
    QVERIFY(notice->contentLabel()->text().contains(u"Now on this PC: camera firmware 1.2.10"_s));
    QTest::keyClick(notice, Qt::Key_Return);
    QTRY_VERIFY(!f.window->dialogLayer()->topDialog());
    screenshot(f.window.get(), u"upgrade_snack_bar"_s);
    const auto records = UpgradeInfo::listFromText(
        Preferences::instance().getString(QString::fromLatin1(UpgradeInfo::kPreferencesKey)));
    QCOMPARE(records.size(), 2);
    for (const UpgradeInfo& r : records) {
      QVERIFY(r.path.startsWith(UpdateServerClient::upgradeFolder() + u'/' + r.name + u'/'));
      QCOMPARE(test_support::awaitTask(CommonUtil::calculateMd5(r.path)), r.md5);
    }
    QCOMPARE(records[0].name, u"Ravaz_Idavo"_s);
    QCOMPARE(records[1].name, u"Ravaz_Motor"_s);

    // Nothing newer on the server now: no download, the "latest version" snack bar.
    server.publishRelease(kUpgradePageScope.cameraName, kUpgradePageScope.motorName, u"1.0.0"_s);
    SnackBar::hideCurrent(view);
    QTest::mouseClick(update, Qt::LeftButton);
    QTRY_COMPARE(SnackBar::currentText(view), UpgradeView::kLatestVersion);
    QVERIFY(!dialog->isShowing());

    // An error status of the update server: its reason phrase.
    server.failVersionFiles(503);
    QTest::mouseClick(update, Qt::LeftButton);
    QTRY_COMPARE(SnackBar::currentText(view), u"Service Unavailable"_s);

    QTest::mouseClick(view->backButton(), Qt::LeftButton);
    QCOMPARE(f.nav()->currentRouteName(), routes::enter);
  }

  // Leaving the page while a download runs ends it: the transfer stops, the dialog goes with the
  // page, and nothing is recorded.
  void leavingDuringADownload() {
    Preferences::instance().setString(DevInfoCache::key(),
                                      DevInfoCache::merge({}, kUpgradePageScope));
    Preferences::instance().remove(QString::fromLatin1(UpgradeInfo::kPreferencesKey));
    QTemporaryDir packages;
    SimUpdateServer server(packages.path());
    QVERIFY(server.start());
    server.publishRelease(kUpgradePageScope.cameraName, kUpgradePageScope.motorName, u"1.2.10"_s);
    server.addFault({.stallAfter = size_t(300000)});

    AppFixture f;
    EndpointOverride o = Endpoints::override_();
    o.updateServerBase = QString::fromStdString(server.baseUrl());
    Endpoints::setOverride(o);
    f.build();
    f.nav()->push(routes::upgrade);
    QPointer<UpgradePage> page = f.find<UpgradePage>();
    QTest::mouseClick(page->view()->updateButtons().first(), Qt::LeftButton);
    QTRY_VERIFY(page->view()->progressDialog() && page->view()->progressDialog()->progress() > 0);
    f.nav()->pop();
    QTRY_VERIFY(!page);
    QTRY_VERIFY(f.window->dialogLayer()->findChildren<ProgressDialogView*>().isEmpty());
    QCoreApplication::processEvents();
    QVERIFY(Preferences::instance()
                .getString(QString::fromLatin1(UpgradeInfo::kPreferencesKey))
                .isEmpty());
  }
};

TELVANE_TEST_MAIN(UpgradePageTest)
#include "upgrade_page_test.moc"
