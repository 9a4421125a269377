// The four dialogs as a user meets them: opened over the main window, clicked, typed into.
#include "l10n/l10n.h"
#include "platform/platform_services.h"
#include "platform/ui/qt_file_dialogs.h"
#include "shell/main_window.h"
#include "shell/navigator.h"
#include "support/fake_raw_tools.h"
#include "support/test_env.h"
#include "support/test_main.h"
#include "util/last_folders.h"
#include "util/preferences.h"
#include "util/timings.h"
#include "widget/about_app_dialog_builder.h"
#include "widget/common_dialogs.h"
#include "widget/context_menu_helper.h"
#include "widget/dialog_button.h"
#include "widget/dialog_layer.h"
#include "widget/elided_label.h"
#include "widget/media_actions.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/theme.h"
#include "widget/transfer_report_dialog.h"
#include "widget/unified_text_field.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <memory>

namespace {

enum class Kind { Confirm, Input, About, Progress };

// The test environment silences debug lines; the button lines of the UI category are part of
// what is checked here.
QLoggingCategory::CategoryFilter g_previousFilter = nullptr;
void enableUiDebug(QLoggingCategory* category) {
  if (g_previousFilter) g_previousFilter(category);
  if (qstrcmp(category->categoryName(), "telvane.ui") == 0) category->setEnabled(QtDebugMsg, true);
}

QString shownText(const QLabel* label) {
  if (label->textFormat() != Qt::RichText) return label->text();
  QTextDocument doc;
  doc.setHtml(label->text());
  return doc.toPlainText();
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<MainWindow> _window;
  QWidget* _page = nullptr;

  DialogLayer* layer() const { return _window->dialogLayer(); }
  // A click on the barrier, far from the centred dialog, delivered as the window system would.
  void clickBarrier() {
    QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, QPoint(8, 8));
  }

 private Q_SLOTS:
  void initTestCase() {
    useTestEnvironment();
    Timings t;
    t.dialogTransition = std::chrono::milliseconds(1);
    Timings::set(t);
  }

  void init() {
    _window = std::make_unique<MainWindow>();
    _page = new QWidget;
    _window->navigator()->pushPage(QStringLiteral("/"), _page);
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
  }

  void cleanup() {
    _window.reset();
    _page = nullptr;
  }

  // Every dialog, the context menu and the report lists are opaque and keep their contrast: a
  // bright page behind never shows through the box, and a list inside a box is dark text on
  // white (not the app's light-on-dark palette).
  void opaqueAndReadable_data() {
    QTest::addColumn<int>("which");
    QTest::newRow("confirmation") << 0;
    QTest::newRow("about") << 1;
    QTest::newRow("report with a list") << 2;
    QTest::newRow("context menu") << 3;
  }
  void opaqueAndReadable() {
    QFETCH(int, which);
    _window->resize(1100, 700);
    _page->setAutoFillBackground(true);
    QPalette red = _page->palette();
    red.setColor(QPalette::Window, Qt::red);
    _page->setPalette(red);
    QWidget* box = nullptr;
    switch (which) {
      case 0:
        CommonDialogs::showConfirmDialog(_page, QStringLiteral("Upgrade?"), QStringLiteral("Sure?"),
                                         QStringLiteral("OK"), std::nullopt,
                                         [](QWidget* d) { DialogLayer::pop(d); }, {});
        box = layer()->topDialog();
        break;
      case 1:
        CommonDialogs::showAboutAppDialog(_page, QStringLiteral("1.0"));
        box = layer()->topDialog();
        break;
      case 2: {
        auto* report = TransferReportDialog::open(
            _page, {.title = QStringLiteral("Deleted 3 files"),
                    .text = {},
                    .lines = {{QStringLiteral("Album 1/IMG_1.jpeg"), QStringLiteral("deleted")}},
                    .listName = QStringLiteral("Files deleted and kept"),
                    .actionText = {},
                    .onAction = {}});
        QVERIFY(report && report->list());
        const QPalette pal = report->list()->palette();
        QCOMPARE(pal.color(QPalette::Base), QColor(Qt::white));
        QVERIFY(pal.color(QPalette::Text).lightness() < 60);
        box = report;
        break;
      }
      case 3: {
        ContextMenuHelper::instance().showContextMenu(
            _page->mapToGlobal(QPoint(100, 100)), {ContextMenuItem{QStringLiteral("Open"), [] {}}},
            _page);
        box = _window->findChild<QWidget*>(QStringLiteral("ContextMenuBox"));
        break;
      }
    }
    QVERIFY(box);
    QTRY_VERIFY(box->isVisible());
    QTest::qWait(0);
    const QImage shot = _window->grab().toImage();
    // Inside the box, away from its text and its rounded corners.
    const QPoint inside = box->mapTo(_window.get(), QPoint(box->width() - 12, 12));
    const QColor seen = shot.pixelColor(inside * shot.devicePixelRatio());
    ContextMenuHelper::instance().hideContextMenu();
    QVERIFY2(seen.red() < 250 || seen.green() > 200,
             qPrintable(QStringLiteral("the page shows through: %1").arg(seen.name())));
    QCOMPARE(seen, theme::kDialogBox);
  }

  // What an ending says is on this PC: counts by kind with their nouns, the size, and how many
  // were already there or not copied; and the common folder of the copies.
  void copyTotals_data() {
    QTest::addColumn<int>("pictures");
    QTest::addColumn<int>("raws");
    QTest::addColumn<int>("videos");
    QTest::addColumn<int>("already");
    QTest::addColumn<int>("failed");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("pictures with RAWs")
        << 3 << 3 << 0 << 0 << 0 << qint64(3879731) << QStringLiteral("3 pictures, 3 RAWs, 3.7 MB");
    QTest::newRow("one picture") << 1 << 0 << 0 << 0 << 0 << qint64(2048)
                                 << QStringLiteral("1 picture, 2.0 KB");
    QTest::newRow("videos only") << 0 << 0 << 2 << 1 << 0 << qint64(500)
                                 << QStringLiteral("2 videos, 500 bytes (1 already on this PC)");
    QTest::newRow("export of all")
        << 2 << 1 << 1 << 0 << 2 << qint64(0)
        << QStringLiteral("2 pictures, 1 RAW, 1 video, 0 bytes; 2 not copied");
  }
  void copyTotals() {
    QFETCH(int, pictures);
    QFETCH(int, raws);
    QFETCH(int, videos);
    QFETCH(int, already);
    QFETCH(int, failed);
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    const CopyTotals t{.pictures = pictures,
                       .raws = raws,
                       .videos = videos,
                       .alreadyThere = already,
                       .failed = failed,
                       .bytes = bytes};
    QCOMPARE(copyTotalsText(t), text);
    CopyTotals folders;
    folders.add(&CopyTotals::pictures, QStringLiteral("/d/TELVANE/Pictures/Album 1/a.jpeg"), 1,
                false);
    folders.add(&CopyTotals::videos, QStringLiteral("/d/TELVANE/Videos/V1/b.mp4"), 1, true);
    QCOMPARE(folders.folder, QStringLiteral("/d/TELVANE"));
    QCOMPARE(folders.alreadyThere, 1);
    QCOMPARE(AppLocalizations::forLocale(QStringLiteral("zh_CN"))->picturesCount(3),
             QStringLiteral("3 张图片"));
  }

  // The folder picker goes through the platform's dialogs: it opens in the user's Pictures (or
  // Videos) folder, then in the folder last chosen for the same action while it exists.
  void folderPickerStartsWhereTheUserWas() {
    auto dialogs = std::make_shared<FakeFileDialogs>();
    PlatformServices services = PlatformServices::current();
    services.fileDialogs = dialogs;
    PlatformServices::install(services);
    QtFileDialogs::installFolderPicker();
    for (const char* action : {"test.pictures", "test.videos"})
      Preferences::instance().remove(last_folders::key(QString::fromLatin1(action)));
    const auto standard = [](QStandardPaths::StandardLocation where) {
      const QString folder = QStandardPaths::writableLocation(where);
      return QFileInfo(folder).isDir() ? folder : QDir::homePath();
    };
    auto chosen = std::make_unique<QTemporaryDir>();
    QStringList answers;
    const auto pick = [&](const char* action, last_folders::Kind kind) {
      const int before = int(answers.size());
      FolderPicker::openFilePicker(
          _page, QStringLiteral("Choose directory"), [&](const QString& path) { answers << path; },
          [&](const QString& error) { answers << error; },
          FolderPicker::Purpose{QString::fromLatin1(action), kind});
      QTRY_COMPARE(int(answers.size()), before + 1);
    };
    dialogs->folderAnswers << chosen->path();
    pick("test.pictures", last_folders::Kind::pictures);
    QCOMPARE(answers.last(), chosen->path());
    pick("test.videos", last_folders::Kind::videos);  // no answer left: cancelled
    QCOMPARE(answers.last(), QStringLiteral("Dir is null"));
    pick("test.pictures", last_folders::Kind::pictures);
    const QString gone = chosen->path();
    chosen.reset();  // the remembered folder is removed
    pick("test.pictures", last_folders::Kind::pictures);
    QCOMPARE(dialogs->startFolders, (QStringList{standard(QStandardPaths::PicturesLocation),
                                                 standard(QStandardPaths::MoviesLocation), gone,
                                                 standard(QStandardPaths::PicturesLocation)}));
    QCOMPARE(dialogs->calls.first(), QStringLiteral("folder Choose directory"));
    FolderPicker::setDialog({});
    services.fileDialogs = nullptr;
    PlatformServices::install(services);
  }

  void barrierClick_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("closes");
    QTest::newRow("confirm") << Kind::Confirm << true;
    QTest::newRow("input") << Kind::Input << true;
    QTest::newRow("about") << Kind::About << true;
    QTest::newRow("progress") << Kind::Progress << false;
  }

  // A click outside closes the question dialogs without running a callback; the progress
  // dialog stays.
  void barrierClick() {
    QFETCH(Kind, kind);
    QFETCH(bool, closes);
    int callbacks = 0;
    auto count = [&](QWidget*) { ++callbacks; };
    ProgressIndicatorDialog progress(_page);
    progress.setOnCancel([&] { ++callbacks; });
    switch (kind) {
      case Kind::Confirm:
        CommonDialogs::showConfirmDialog(_page, QStringLiteral("Delete?"), QStringLiteral("Sure?"),
                                         QStringLiteral("OK"), QStringLiteral("Cancel"), count,
                                         count);
        break;
      case Kind::Input:
        CommonDialogs::showInputDialog(
            _page, QStringLiteral("Name"), std::nullopt, QStringLiteral("OK"),
            [&](QWidget*, const QString&) { ++callbacks; }, count);
        break;
      case Kind::About:
        CommonDialogs::showAboutAppDialog(_page, QStringLiteral("1.0"));
        break;
      case Kind::Progress:
        progress.show();
        break;
    }
    QCOMPARE(layer()->count(), 1);
    clickBarrier();
    QCOMPARE(layer()->count(), closes ? 0 : 1);
    QCOMPARE(callbacks, 0);
    QCOMPARE(progress.isShowing(), kind == Kind::Progress);
    // Escape is the keyboard's click outside.
    if (!closes) {
      QTest::keyClick(_window.get(), Qt::Key_Escape);
      QCOMPARE(layer()->count(), 1);
    }
  }

  // The barrier takes the clicks: nothing below a dialog can be pressed while it is open.
  void barrierShieldsThePage() {
    auto* button = new QPushButton(QStringLiteral("below"), _page);
    button->setGeometry(2, 2, 60, 30);
    button->show();
    QSignalSpy clicked(button, &QPushButton::clicked);
    ProgressIndicatorDialog progress(_page);
    progress.show();
    QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, QPoint(20, 15));
    QCOMPARE(clicked.count(), 0);
    progress.dismiss();
    QTest::mouseClick(_window->windowHandle(), Qt::LeftButton, {}, QPoint(20, 15));
    QCOMPARE(clicked.count(), 1);
  }

  void confirmButtons_data() {
    QTest::addColumn<bool>("withPositive");
    QTest::addColumn<bool>("withNegative");
    QTest::newRow("both") << true << true;
    QTest::newRow("positive only") << true << false;
    QTest::newRow("negative only") << false << true;
    QTest::newRow("none") << false << false;
  }

  // A button is drawn only for a callback that is set; the row is aligned right with the
  // positive button first.
  void confirmButtons() {
    QFETCH(bool, withPositive);
    QFETCH(bool, withNegative);
    DialogCallback pop = [](QWidget* ctx) { DialogLayer::pop(ctx); };
    CommonDialogs::showConfirmDialog(
        _page, std::nullopt, QStringLiteral("Body"), QStringLiteral("Yes"), std::nullopt,
        withPositive ? pop : DialogCallback{}, withNegative ? pop : DialogCallback{});
    auto* dialog = qobject_cast<ConfirmDialog*>(layer()->topDialog());
    QVERIFY(dialog);
    QCOMPARE(dialog->positiveButton() != nullptr, withPositive);
    QCOMPARE(dialog->negativeButton() != nullptr, withNegative);
    QVERIFY(!dialog->findChild<QLabel*>(QStringLiteral("title")));  // absent title: no line
    QCOMPARE(dialog->width(), 500);
    QWidget* rightmost =
        withNegative ? static_cast<QWidget*>(dialog->negativeButton()) : dialog->positiveButton();
    if (rightmost) {
      QCOMPARE(rightmost->size(), QSize(80, 30));
      QCOMPARE(dialog->width() - rightmost->geometry().right() - 1,
               dialog->layout()->contentsMargins().right());
    }
    if (withPositive && withNegative) {
      QVERIFY(dialog->positiveButton()->x() < dialog->negativeButton()->x());
      QCOMPARE(dialog->positiveButton()->text(), QStringLiteral("Yes"));
      QCOMPARE(dialog->negativeButton()->text(), QStringLiteral("Cancel"));
    }
  }

  // Each button hands the dialog to its callback, logs its line, and the dialog closes only
  // when the callback closes it.
  void confirmCallbacks() {
    g_previousFilter = QLoggingCategory::installFilter(enableUiDebug);
    QWidget* positiveContext = nullptr;
    int negative = 0;
    CommonDialogs::showConfirmDialog(
        _page, QStringLiteral("Title"), QStringLiteral("Content"), QStringLiteral("Yes"),
        QStringLiteral("No"), [&](QWidget* ctx) { positiveContext = ctx; },
        [&](QWidget* ctx) {
          ++negative;
          DialogLayer::pop(ctx);
        });
    QWidget* dialog = layer()->topDialog();
    auto* confirm = qobject_cast<ConfirmDialog*>(dialog);
    QCOMPARE(confirm->negativeButton()->text(), QStringLiteral("No"));
    QTest::ignoreMessage(QtDebugMsg, "Positive button clicked");
    QTest::mouseClick(confirm->positiveButton(), Qt::LeftButton);
    QCOMPARE(positiveContext, dialog);
    QCOMPARE(layer()->count(), 1);  // the callback did not close it
    QTest::ignoreMessage(QtDebugMsg, "Negative button clicked");
    QTest::mouseClick(confirm->negativeButton(), Qt::LeftButton);
    QCOMPARE(negative, 1);
    QCOMPARE(layer()->count(), 0);
    QLoggingCategory::installFilter(g_previousFilter);
  }

  // The pressed look lasts from pointer down to pointer up.
  void pressedLook() {
    CommonDialogs::showConfirmDialog(
        _page, std::nullopt, std::nullopt, QStringLiteral("OK"), std::nullopt, [](QWidget*) {},
        [](QWidget*) {});
    auto* confirm = qobject_cast<ConfirmDialog*>(layer()->topDialog());
    DialogButton* ok = confirm->positiveButton();
    const QImage normal = ok->grab().toImage();
    QTest::mousePress(ok, Qt::LeftButton);
    QVERIFY(ok->isPressed());
    QVERIFY(ok->grab().toImage() != normal);
    QTest::mouseRelease(ok, Qt::LeftButton);
    QVERIFY(!ok->isPressed());
    QCOMPARE(ok->grab().toImage(), normal);
  }

  // Texts are shown as written, never read as markup.
  void textsAreNotMarkup() {
    const QString title = QStringLiteral("<i>album</i>");
    const QString content = QStringLiteral("Delete <b>IMG_0001.jpg</b> & more?\nSecond line");
    CommonDialogs::showConfirmDialog(_page, title, content, QStringLiteral("OK"), std::nullopt,
                                     [](QWidget*) {}, {});
    auto* confirm = qobject_cast<ConfirmDialog*>(layer()->topDialog());
    QCOMPARE(confirm->titleLabel()->textFormat(), Qt::PlainText);
    QCOMPARE(confirm->titleLabel()->text(), title);
    QCOMPARE(shownText(confirm->contentLabel()), content);
  }

  void inputPositive_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks") << QStringLiteral("   ") << false;
    QTest::newRow("tab") << QStringLiteral("\t") << false;
    QTest::newRow("word") << QStringLiteral("secret") << true;
    QTest::newRow("surrounding blanks kept") << QStringLiteral("  pass word ") << true;
  }

  // Blank input is ignored with the dialog left open; anything else is handed over as typed.
  void inputPositive() {
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QStringList received;
    CommonDialogs::showInputDialog(
        _page, QStringLiteral("Password"), QStringLiteral("Enter the Wi-Fi password"),
        QStringLiteral("Join"),
        [&](QWidget* ctx, const QString& text) {
          received << text;
          DialogLayer::pop(ctx);
        },
        [](QWidget* ctx) { DialogLayer::pop(ctx); });
    auto* input = qobject_cast<InputDialog*>(layer()->topDialog());
    QVERIFY(input);
    QVERIFY(input->textField()->hasFocus() || _window->focusWidget() == input->textField());
    QTest::keyClicks(input->textField(), typed);
    QTest::mouseClick(input->positiveButton(), Qt::LeftButton);
    if (accepted) {
      QCOMPARE(received, QStringList{typed});
      QCOMPARE(layer()->count(), 0);
    } else {
      QVERIFY(received.isEmpty());
      QCOMPARE(layer()->count(), 1);
    }
  }

  // Enter answers a question: the focused button when there is one, else the positive button.
  void confirmEnter() {
    QStringList pressed;
    const auto open = [&] {
      CommonDialogs::showConfirmDialog(
          _page, QStringLiteral("Delete?"), std::nullopt, QStringLiteral("OK"),
          QStringLiteral("Cancel"),
          [&](QWidget* ctx) {
            pressed << QStringLiteral("positive");
            DialogLayer::pop(ctx);
          },
          [&](QWidget* ctx) {
            pressed << QStringLiteral("negative");
            DialogLayer::pop(ctx);
          });
      return qobject_cast<ConfirmDialog*>(layer()->topDialog());
    };
    QVERIFY(open());
    QTest::keyClick(layer()->topRoute(), Qt::Key_Return);
    QCOMPARE(pressed, QStringList{QStringLiteral("positive")});
    QCOMPARE(layer()->count(), 0);

    ConfirmDialog* confirm = open();
    QVERIFY(confirm);
    confirm->negativeButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(confirm->negativeButton(), Qt::Key_Enter);
    QCOMPARE(pressed, (QStringList{QStringLiteral("positive"), QStringLiteral("negative")}));
    QCOMPARE(layer()->count(), 0);
  }

  // Password mode shows bullets; the negative button reads "Cancel" and hands over the dialog.
  void inputPasswordAndCancel() {
    QWidget* cancelled = nullptr;
    CommonDialogs::showInputDialog(
        _page, std::nullopt, QString(), QStringLiteral("OK"), [](QWidget*, const QString&) {},
        [&](QWidget* ctx) { cancelled = ctx; }, /*password=*/true);
    auto* input = qobject_cast<InputDialog*>(layer()->topDialog());
    QVERIFY(!input->titleLabel());
    QVERIFY(!input->contentLabel());  // an empty prompt is not drawn
    UnifiedTextField* field = input->textField();
    QVERIFY(field->isPassword());
    QCOMPARE(field->height(), 40);
    QTest::keyClicks(field, QStringLiteral("abc"));
    QCOMPARE(field->text(), QStringLiteral("abc"));
    QVERIFY(!field->displayText().contains(QLatin1Char('a')));
    QCOMPARE(field->displayText().size(), 3);
    QCOMPARE(input->negativeButton()->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(input->negativeButton(), Qt::LeftButton);
    QCOMPARE(cancelled, input);
  }

  void aboutVersion_data() {
    QTest::addColumn<std::optional<QString>>("version");
    QTest::addColumn<QString>("shown");
    QTest::newRow("absent") << std::optional<QString>() << QStringLiteral("v ");
    QTest::newRow("given") << std::optional<QString>(QStringLiteral("0.9.6+1"))
                           << QStringLiteral("v 0.9.6+1");
  }

  void aboutVersion() {
    QFETCH(std::optional<QString>, version);
    QFETCH(QString, shown);
    CommonDialogs::showAboutAppDialog(_page, version);
    auto* about = qobject_cast<AboutAppDialog*>(layer()->topDialog());
    QVERIFY(about);
    // The English catalogue has no Chinese text; the Chinese one keeps the product's Chinese title.
    QCOMPARE(about->titleLabel()->text(), QStringLiteral("Telvane Desktop"));
    QCOMPARE(AppLocalizations::forLocale(QStringLiteral("zh_CN"))->aboutTitle(),
             QStringLiteral("Telvane桌面客户端"));
    QCOMPARE(about->versionLabel()->text(), shown);
    QVERIFY(about->findChild<QLabel*>(QStringLiteral("legalNotice")));
    QVERIFY(!about->findChild<QLabel*>(QStringLiteral("logo"))->pixmap().isNull());
    QTest::mousePress(about->closeButton(), Qt::LeftButton);
    QVERIFY(about->closeButton()->isPressed());
    QTest::mouseRelease(about->closeButton(), Qt::LeftButton);
    QCOMPARE(layer()->count(), 0);
  }

  // Before show(): progress and subtitle are dropped, the title is kept. While shown all three
  // are drawn. Values survive dismiss and show.
  void progressUpdateRules() {
    ProgressIndicatorDialog progress(_page);
    progress.updateProgress(0.5);
    progress.setSubtitle(QStringLiteral("lost"));
    progress.setTitle(QStringLiteral("In preparation, please wait..."));
    QCOMPARE(progress.progress(), 0.0);
    QCOMPARE(progress.subtitle(), QString());
    QVERIFY(!progress.isShowing());

    progress.show();
    QVERIFY(progress.isShowing());
    ProgressDialogView* view = progress.view();
    QVERIFY(view);
    QCOMPARE(layer()->topDialog(), view);
    QCOMPARE(view->titleLabel()->text(), QStringLiteral("In preparation, please wait..."));
    QCOMPARE(view->progressBar()->value(), 0.0);
    QCOMPARE(view->subtitleLabel()->fullText(), QString());

    progress.updateProgress(0.25);
    progress.setSubtitle(QStringLiteral("IMG_0001.jpg 1.0 MB / 4.0 MB"));
    progress.setTitle(QStringLiteral("Copying"));
    QCOMPARE(view->progressBar()->value(), 0.25);
    QCOMPARE(view->subtitleLabel()->fullText(), QStringLiteral("IMG_0001.jpg 1.0 MB / 4.0 MB"));
    QCOMPARE(view->titleLabel()->text(), QStringLiteral("Copying"));

    progress.dismiss();
    QVERIFY(!progress.isShowing());
    QVERIFY(!progress.view());
    QCOMPARE(layer()->count(), 0);
    progress.updateProgress(0.9);  // dropped
    progress.setSubtitle(QStringLiteral("dropped"));
    progress.setTitle(QStringLiteral("Next"));  // kept for the next show
    progress.dismiss();                         // hidden: nothing happens

    progress.show();
    view = progress.view();
    QCOMPARE(view->progressBar()->value(), 0.25);
    QCOMPARE(view->subtitleLabel()->fullText(), QStringLiteral("IMG_0001.jpg 1.0 MB / 4.0 MB"));
    QCOMPARE(view->titleLabel()->text(), QStringLiteral("Next"));
  }

  // show() on a showing dialog opens no second one; dismiss() closes this dialog, not whatever
  // is on top.
  void progressOwnRouteOnly() {
    ProgressIndicatorDialog progress(_page);
    progress.show();
    progress.show();
    QCOMPARE(layer()->count(), 1);
    CommonDialogs::showConfirmDialog(_page, QStringLiteral("Over it"), std::nullopt,
                                     QStringLiteral("OK"), std::nullopt, [](QWidget*) {}, {});
    QWidget* confirm = layer()->topDialog();
    progress.dismiss();
    QCOMPARE(layer()->count(), 1);
    QCOMPARE(layer()->topDialog(), confirm);
    QVERIFY(!progress.isShowing());
  }

  // Showing again right after a dismiss: the first dialog's deferred deletion must not touch
  // the second.
  void progressShowAfterDismiss() {
    ProgressIndicatorDialog progress(_page);
    progress.show();
    progress.dismiss();
    progress.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(progress.isShowing());
    QVERIFY(progress.view());
    progress.updateProgress(0.5);
    QCOMPARE(progress.view()->progressBar()->value(), 0.5);
    progress.dismiss();
    QVERIFY(!progress.isShowing());
    QCOMPARE(layer()->count(), 0);
  }

  void progressCancel_data() {
    QTest::addColumn<bool>("withOnCancel");
    QTest::newRow("onCancel set") << true;
    QTest::newRow("no onCancel") << false;
  }

  // The cancel button runs onCancel (which dismisses and cancels), or else dismisses.
  void progressCancel() {
    QFETCH(bool, withOnCancel);
    ProgressIndicatorDialog progress(_page);
    int cancelled = 0;
    if (withOnCancel) progress.setOnCancel([&] { ++cancelled; });
    progress.show();
    DialogButton* cancel = progress.view()->cancelButton();
    QVERIFY(cancel);
    QCOMPARE(cancel->text(), QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    QCOMPARE(cancelled, withOnCancel ? 1 : 0);
    QCOMPARE(progress.isShowing(), withOnCancel);
  }

  // Long names from the telescope never push anything out of the 500-wide boxes: the subtitle
  // is cut in the middle, keeping both ends; a long title or content wraps inside the box.
  void longTextsStayInTheBox() {
    const QString name = QStringLiteral("IMG_") + QString(120, QLatin1Char('x')) +
                         QStringLiteral(".jpg  3.1 MB / 7.4 MB");
    ProgressIndicatorDialog progress(_page);
    progress.setTitle(QStringLiteral("Copying ") + name);
    progress.show();
    progress.setSubtitle(name);
    ProgressDialogView* view = progress.view();
    const QRect inside = view->rect().marginsRemoved(view->layout()->contentsMargins());
    QTRY_VERIFY(view->subtitleLabel()->isElided());
    QVERIFY(view->subtitleLabel()->text().startsWith(QStringLiteral("IMG_")));
    QVERIFY(view->subtitleLabel()->text().endsWith(QStringLiteral("7.4 MB")));
    QCOMPARE(view->width(), 500);
    QVERIFY(inside.contains(view->cancelButton()->geometry()));
    QVERIFY(inside.contains(view->subtitleLabel()->geometry()));

    CommonDialogs::showConfirmDialog(_page, name,
                                     QStringLiteral("Delete ") + name + QLatin1Char('?'),
                                     QStringLiteral("OK"), std::nullopt, [](QWidget*) {}, {});
    auto* confirm = qobject_cast<ConfirmDialog*>(layer()->topDialog());
    QCOMPARE(confirm->width(), 500);
    QVERIFY(confirm->rect().contains(confirm->contentLabel()->geometry()));
    QVERIFY(confirm->rect().contains(confirm->positiveButton()->geometry()));
  }

  void progressWithoutCancelButton() {
    ProgressIndicatorDialog progress(_page);
    progress.setShowCancelButton(false);
    progress.show();
    QVERIFY(!progress.view()->cancelButton());
  }

  // The screen that owns the dialog takes it off the window when it goes; the route ending on
  // its own (window closing) leaves the dialog hidden.
  void progressLifetime() {
    auto* owner = new QWidget(_page);
    auto* progress = new ProgressIndicatorDialog(owner);
    progress->show();
    QCOMPARE(layer()->count(), 1);
    delete owner;
    QCOMPARE(layer()->count(), 0);

    ProgressIndicatorDialog second(_page);
    second.show();
    layer()->closeTop();
    QVERIFY(!second.isShowing());
    QVERIFY(!second.view());
  }

  // The window closing with dialogs open, one of them owned by a page.
  void windowClosesWithDialogsOpen() {
    auto* field = new QLineEdit(_page);
    field->setFocus();
    (new ProgressIndicatorDialog(field))->show();
    CommonDialogs::showAboutAppDialog(_page, std::nullopt);
    QCOMPARE(layer()->count(), 2);
    _window.reset();
  }

  // Without a main window nothing opens and nothing breaks.
  void noWindow() {
    _window.reset();
    QWidget orphan;
    ProgressIndicatorDialog progress(&orphan);
    progress.show();
    QVERIFY(!progress.isShowing());
    CommonDialogs::showConfirmDialog(&orphan, QStringLiteral("t"), std::nullopt, std::nullopt,
                                     std::nullopt, {}, {});
  }
};

TELVANE_TEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
