/*
 * Builds the upgrade page and translates state changes of the bloc into widget changes. Everything
 * after construction passes through onStateChanged, which compares the new state with _shown and
 * calls only the reactions whose part differs. An "Update" click asks the bloc for the latest
 * version; a successful answer makes onLatestVersion either request a download or report that
 * nothing is newer, and onDownload then follows that download in one reusable progress dialog. The
 * text in _downloading links the two steps: it is written before the download is requested and
 * read while it runs and when it ends.
 */
#include "upgrade/view/upgrade_view.h"

#include "l10n/l10n.h"
#include "shell/navigator.h"
#include "upgrade/bloc/upgrade_bloc.h"
#include "upgrade/model/upgrade_plan.h"
#include "util/common_util.h"
#include "widget/accent_label.h"
#include "widget/backdrop.h"
#include "widget/common_dialogs.h"
#include "widget/dialog_layer.h"
#include "widget/icons.h"
#include "widget/loading_veil.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/snack_bar.h"
#include "widget/theme.h"
#include "widget/unified_back_button.h"

#include <QApplication>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

constexpr int kUpgradeViewBarHeight = 50;

QFrame* accentDivider() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  // A child widget does not paint its palette's Window colour unless it fills its own background,
  // so without this the line would be invisible.
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, theme::kAccent);
  line->setPalette(pal);
  return line;
}

// The "Update" button: 80 × 25, accent-filled pill, black 12 px text.
QPushButton* updateButton() {
  auto* button = new QPushButton(UpgradeView::kUpdate);
  button->setAccessibleName(UpgradeView::kUpdate);
  button->setFixedSize(80, 25);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(QStringLiteral(
      "QPushButton { background: #E3CBAF; color: black; border: none; border-radius: 12px;"
      " font-size: 12px; }"
      "QPushButton:pressed { background: #C9B093; }"
      "QPushButton:focus { border: 1px solid white; }"));
  return button;
}

}  // namespace

UpgradeView::UpgradeView(UpgradeBloc* bloc, QWidget* parent) : QWidget(parent), _bloc(bloc) {
  setObjectName(QStringLiteral("UpgradeView"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // The bar: "Back" at the left, the logo in the centre, on a translucent dark strip.
  auto* bar = new QWidget;
  bar->setObjectName(QStringLiteral("UpgradeBar"));
  bar->setFixedHeight(kUpgradeViewBarHeight);
  bar->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the dark strip on the bar itself; a bare background rule would also
  // reach the button and the logo inside it.
  bar->setStyleSheet(QStringLiteral("#UpgradeBar { background: rgba(0, 0, 0, 140); }"));
  auto* barGrid = new QGridLayout(bar);
  barGrid->setContentsMargins(15, 0, 15, 0);
  const QString backText = AppLocalizations::of().back();
  _back = new UnifiedBackButton(backText, [this] {
    // The navigator is looked up at the click, not during construction, and without one the click
    // does nothing.
    if (Navigator* nav = Navigator::of(this)) nav->pop();
  });
  _back->setAccessibleName(backText);
  barGrid->addWidget(_back, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
  auto* logo = new QLabel;
  logo->setPixmap(icons::pixmap(QStringLiteral("telvane_logo"), QSize(200, 20)));
  logo->setAccessibleName(QStringLiteral("Telvane"));
  // The logo shares cell 0,0 with the button, so it is centred on the whole bar and not on the
  // space left beside "Back".
  barGrid->addWidget(logo, 0, 0, Qt::AlignCenter);
  column->addWidget(bar);
  column->addWidget(accentDivider());

  // The list of cached telescopes, with the veil over it while a query runs.
  _listArea = new QWidget;
  auto* listLayout = new QVBoxLayout(_listArea);
  listLayout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  // The page's picture is painted by paintEvent on the view itself, beneath these children, so
  // they must not fill their own background.
  scroll->setStyleSheet(QStringLiteral("QScrollArea, #UpgradeRows { background: transparent; }"));
  auto* rowsHolder = new QWidget;
  rowsHolder->setObjectName(QStringLiteral("UpgradeRows"));
  _rows = new QVBoxLayout(rowsHolder);
  _rows->setContentsMargins(0, 0, 0, 0);
  _rows->setSpacing(0);
  // This stretch pushes the rows to the top and must stay the last item: rebuildRows inserts
  // before it and spares it when clearing.
  _rows->addStretch(1);
  scroll->setWidget(rowsHolder);
  listLayout->addWidget(scroll);
  column->addWidget(_listArea, 1);
  _veil = new LoadingVeil(_listArea);

  // Escape goes back like "Back" (a dialog above the page takes its own keys first).
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // The shortcut fires only while the focus is in this view or one of its children, which is why
  // showEvent makes sure that it is.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, _back, &QAbstractButton::click);

  connect(_bloc, &BlocBase::stateChanged, this, &UpgradeView::onStateChanged);
  // The state may already hold devices or a running query, so it is applied once by hand. This has
  // to come last because it uses _rows and _veil. _shown is still a default state here, so
  // whatever differs from the defaults counts as a change.
  onStateChanged();
}

void UpgradeView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A focus already inside the page is kept. With no focus widget at all isAncestorOf gets null
  // and returns false, so "Back" takes the focus then too.
  if (!isAncestorOf(QApplication::focusWidget())) _back->setFocus();
}

void UpgradeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawPixmap(0, 0,
               coverBackdrop(QStringLiteral("background"), size(), devicePixelRatioF(), Qt::black));
}

void UpgradeView::onStateChanged() {
  if (!_bloc) return;
  // The state is copied and _shown replaced before any reaction runs, because a reaction can add
  // an event whose handler changes the state and re-enters this method. The inner call then
  // compares with the newest state, and the outer one goes on with its own unchanged copy.
  const UpgradeState state = _bloc->state();
  const UpgradeState before = std::exchange(_shown, state);

  // Rows are rebuilt only for a different list, so progress updates leave the buttons and their
  // focus alone.
  if (state.cachedDevices != before.cachedDevices) rebuildRows(state.cachedDevices);
  const bool querying = state.loadCachedDevicesStatus == LoadCachedDevicesStatus::loading ||
                        state.getLatestVersionStatus == GetLatestVersionStatus::loading;
  if (querying != _veil->isActive()) querying ? _veil->start() : _veil->stop();

  // Reacting to the change of status, not to its value, keeps later states that still say success
  // from requesting the download again.
  if (state.getLatestVersionStatus != before.getLatestVersionStatus) onLatestVersion(state);
  // During a download the status stays the same and only the byte count moves, so the count has to
  // trigger the reaction as well.
  if (state.downloadUpgradeFilesStatus != before.downloadUpgradeFilesStatus ||
      state.current != before.current)
    onDownload(state);
}

void UpgradeView::rebuildRows(const QList<StatusInfo>& devices) {
  while (_rows->count() > 1) {  // everything but the closing stretch
    // takeAt only detaches the item; the item and its widget are both still ours to delete.
    QLayoutItem* item = _rows->takeAt(0);
    delete item->widget();
    delete item;
  }
  // The list holds plain pointers to the buttons just deleted, so it is emptied before it is
  // filled again.
  _updateButtons.clear();
  int at = 0;
  for (const StatusInfo& device : devices) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(20, 12, 20, 12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(accentLabel(device.deviceName, 16));
    texts->addWidget(accentLabel(device.sn, 14));
    line->addLayout(texts, 1);
    QPushButton* button = updateButton();
    button->setAccessibleDescription(device.deviceName);
    // The device is captured by value because the button outlives both the loop and the list
    // passed in.
    connect(button, &QPushButton::clicked, this, [this, device] {
      if (_bloc)
        _bloc->add(GetLatestVersionRequested{device.cameraName, device.motorName,
                                             device.firmwareVer, device.motorVer});
    });
    line->addWidget(button, 0, Qt::AlignVCenter);
    _updateButtons << button;
    // Each device takes two places, its row and its divider: the first gets 0 and 1, the second 2
    // and 3, and the stretch moves down behind them.
    _rows->insertWidget(at++, row);
    _rows->insertWidget(at++, accentDivider());
  }
}

void UpgradeView::onLatestVersion(const UpgradeState& state) {
  if (state.getLatestVersionStatus == GetLatestVersionStatus::failure) {
    SnackBar::hideCurrent(this);
    SnackBar::show(this, state.message.isEmpty()
                             ? QStringLiteral("The update server could not be asked.")
                             : state.message);
    return;
  }
  // The loading status ends here too, as does a success without version data, so the dereference
  // below always has a value.
  if (state.getLatestVersionStatus != GetLatestVersionStatus::success || !state.versionInfo) return;
  // The update decision. The machine has already refused versions that cannot be compared.
  const std::optional<DownloadUpgradeFiles> download =
      upgrade_plan::downloadFor(*state.versionInfo);
  if (download) {
    QStringList what;
    const AppLocalizations& l = AppLocalizations::of();
    if (download->cameraPackage)
      what << l.firmwareDownloadOf(true, upgrade_plan::serverVersion(download->cameraPackage));
    if (download->motorPackage)
      what << l.firmwareDownloadOf(false, upgrade_plan::serverVersion(download->motorPackage));
    // This must be set before the event is added: add can run the handler at once, and onDownload
    // reads the text.
    _downloading = what.join(QStringLiteral(", "));
    _bloc->add(*download);
  } else {
    SnackBar::show(this, kLatestVersion);
  }
}

void UpgradeView::onDownload(const UpgradeState& state) {
  switch (state.downloadUpgradeFilesStatus) {
    case DownloadUpgradeFilesStatus::start:
      // The dialog and its cancel callback are made once and reused by later downloads.
      if (!_progress) {
        _progress = new ProgressIndicatorDialog(this);
        _progress->setShowCancelButton(true);
        _progress->setCancelButtonText(AppLocalizations::of().cancel());
        QPointer<UpgradeView> self(this);
        _progress->setOnCancel([self] {
          if (!self) return;
          // The dialog goes away first, without waiting for the bloc to confirm the cancellation.
          self->_progress->dismiss();
          if (self->_bloc) self->_bloc->add(CancelDownloadSubmitted{});
        });
      }
      _progress->setTitle(AppLocalizations::of().inPreparation());
      if (!_progress->isShowing()) _progress->show();
      // The bar and the sizes of an earlier download are not shown again.
      _progress->updateProgress(0);
      _progress->setSubtitle(QString());
      break;
    case DownloadUpgradeFilesStatus::downloading:
      // Progress can still arrive after Cancel has dismissed the dialog; it is ignored and does
      // not bring the dialog back.
      if (!_progress || !_progress->isShowing()) break;
      // With 524288 of 1048576 bytes fetched, the subtitle ends in "512.0 KB/1.0 MB" and the bar
      // stands at 0.5. The clamp below keeps the bar within its range if more bytes arrive than
      // the total announced.
      _progress->setTitle(kDownloading);
      // What is fetched, beside how much of it.
      _progress->setSubtitle(
          (_downloading.isEmpty() ? QString() : _downloading + QStringLiteral("  ")) +
          CommonUtil::convertToReadableSize(state.current) + QLatin1Char('/') +
          CommonUtil::convertToReadableSize(state.total));
      // A total of 0 (the server gave no sizes) shows an empty bar.
      _progress->updateProgress(state.total > 0 ? std::clamp(static_cast<qreal>(state.current) /
                                                                 static_cast<qreal>(state.total),
                                                             0.0, 1.0)
                                                : 0.0);
      break;
    case DownloadUpgradeFilesStatus::success:
      if (_progress) _progress->dismiss();
      SnackBar::hideCurrent(this);
      SnackBar::show(this, kDownloadSuccessful);
      // Which versions are now here and what comes next, until the user closes it.
      if (!_downloading.isEmpty())
        CommonDialogs::showConfirmDialog(this, kDownloadSuccessful,
                                         AppLocalizations::of().firmwareDownloaded(_downloading),
                                         QStringLiteral("OK"), std::nullopt,
                                         [](QWidget* dialog) { DialogLayer::pop(dialog); }, {});
      break;
    case DownloadUpgradeFilesStatus::failure:
      if (_progress) _progress->dismiss();
      SnackBar::show(this, state.message.isEmpty() ? kDownloadFailed : state.message);
      break;
    // Returning to the initial status does not close an open dialog; only Cancel, success and
    // failure do.
    case DownloadUpgradeFilesStatus::initial:
      break;
  }
}
