/*
 * Shows the page that converts RAW files and steers a batch from the choice of files to the report
 * of its end. A click or a drop leads to the coroutine runBatch, which gets the input files, then
 * the output folder, and hands both to the runner. The runner's signals come back to updateBusy,
 * which derives the veil, the progress panel and the keyboard focus from _preparing and the
 * runner's state. _choosing and _preparing bar a second start while dialogs are open. A batch can
 * outlive the page, so code that resumes after a wait, and the final announcement, must cope with
 * a page that has gone.
 */
#include "raw/view/raw_change.h"

#include "platform/ui/qt_file_dialogs.h"
#include "raw/model/raw_batch_runner.h"
#include "raw/model/raw_conversion.h"
#include "shell/main_window.h"
#include "util/last_folders.h"
#include "util/log.h"
#include "util/timings.h"
#include "widget/confirm_dialog_builder.h"
#include "widget/dialog_layer.h"
#include "widget/icons.h"
#include "widget/loading_veil.h"
#include "widget/media_actions.h"
#include "widget/snack_bar.h"
#include "widget/theme.h"

#include <qcoro/qcorotimer.h>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The local files among dropped data.
QStringList droppedFiles(const QMimeData* mime) {
  QStringList paths;
  // No data gives an empty list, which the drag handlers treat like a drag without RAW files.
  if (!mime) return paths;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  return paths;
}

// Goes by the extension alone: neither the content nor the existence of a file is checked. Order
// and duplicates are kept.
QStringList rawFilesAmong(const QStringList& paths) {
  QStringList raw;
  for (const QString& p : paths)
    if (isRawInputFile(p)) raw << p;
  return raw;
}

// A failure dialog lists at most this many files; the rest are counted.
constexpr int kListedFailures = 8;
}  // namespace

// ---------------------------------------------------------------------------------------------

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  // The base class flips the checked state on a click or Space; paintEvent only reads it.
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Inside a constructor the virtual sizeHint() resolves to this class's own version, so a
  // subclass that overrides it must set its fixed size again.
  setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // At 44 x 24 the track is 42 x 18 and starts at (1, 3), so the 22 px knob stands out 2 px above
  // and below it.
  const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? theme::kAccent : QColor(255, 255, 255, 70));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal d = height() - 2;
  // With a width of 44 and a knob of 22 the left edge is at 21 when on and at 1 when off, which
  // leaves 1 px free on either side.
  const qreal x = isChecked() ? width() - d - 1 : 1;
  p.setBrush(isChecked() ? QColor(Qt::white) : QColor(0xd0, 0xd0, 0xd0));
  p.drawEllipse(QRectF(x, 1, d, d));
  if (hasFocus()) {
    p.setPen(QPen(theme::kAccent, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), height() / 2.0,
                      height() / 2.0);
  }
}

// ---------------------------------------------------------------------------------------------

InfoButton::InfoButton(QWidget* parent) : QAbstractButton(parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
}

void InfoButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (isDown() || hasFocus()) {
    p.setPen(Qt::NoPen);
    p.setBrush(isDown() ? QColor(255, 255, 255, 60) : QColor(255, 255, 255, 30));
    p.drawEllipse(QRectF(rect()));
  }
  // Asked for at the screen's pixel ratio to stay sharp, so the pixmap can hold more pixels than
  // 20 x 20; centring has to use its device-independent size.
  const QPixmap pm = icons::pixmap(QStringLiteral("info"), QSize(20, 20), {}, devicePixelRatioF());
  const QSizeF drawn = pm.deviceIndependentSize();
  p.drawPixmap(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), pm);
}

// ---------------------------------------------------------------------------------------------

RawDropArea::RawDropArea(QWidget* parent) : QAbstractButton(parent) {
  setObjectName(QStringLiteral("RawDropArea"));
  setText(label());
  setAccessibleName(label());
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
}

QString RawDropArea::label() {
  return QStringLiteral("Click here to convert your RAWs");
}

void RawDropArea::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  constexpr qreal kPen = 1.5;
  QPen pen(hasFocus() || _dragHover ? theme::kAccent : theme::kAccent.darker(120), kPen);
  // Dashes of 10 px and gaps of 6 px (a dash pattern is in pen widths).
  pen.setDashPattern({10 / kPen, 6 / kPen});
  p.setPen(pen);
  QColor accentWash = theme::kAccent;
  accentWash.setAlpha(40);
  // Pressed wins over drag hover; otherwise the area has no fill and the backdrop shows through.
  p.setBrush(isDown()     ? QBrush(QColor(0, 0, 0, 60))
             : _dragHover ? QBrush(accentWash)
                          : QBrush(Qt::NoBrush));
  // Moved inwards by half the pen width, because a stroke is centred on its path and its outer
  // half would be clipped at the widget's edge.
  p.drawRoundedRect(QRectF(rect()).adjusted(kPen / 2, kPen / 2, -kPen / 2, -kPen / 2), 8, 8);

  QFont f = font();
  f.setPixelSize(20);
  f.setBold(true);
  const QFontMetrics fm(f);
  // Arrow (100), gap (30) and one text line are centred as one block. With a line height of 24 the
  // block is 154, so in the 280 px area the arrow starts at 63 and the text at 193.
  const int block = 100 + 30 + fm.height();
  const int top = (height() - block) / 2;
  const QPixmap arrow =
      icons::pixmap(QStringLiteral("arrow"), QSize(100, 100), {}, devicePixelRatioF());
  const QSizeF logical = arrow.deviceIndependentSize();
  p.drawPixmap(QPointF((width() - logical.width()) / 2, top + (100 - logical.height()) / 2), arrow);
  p.setFont(f);
  p.setPen(theme::kAccent);
  p.drawText(QRect(0, top + 130, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, text());
}

void RawDropArea::setDragHover(bool hover) {
  // Repaints only on a real change, so callers may clear the hover without checking it first.
  if (_dragHover == hover) return;
  _dragHover = hover;
  update();
}

void RawDropArea::keyPressEvent(QKeyEvent* event) {
  // The base class presses the button on Space by default but not on Enter, so Enter is turned
  // into a click here.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

// ---------------------------------------------------------------------------------------------

RawBusyPanel::RawBusyPanel(QWidget* veil) : QWidget(veil) {
  setObjectName(QStringLiteral("RawBusyPanel"));
  setFixedWidth(360);
  setFocusPolicy(Qt::ClickFocus);  // holds the focus while "Cancel" is disabled
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 14);
  column->setSpacing(10);
  _label = new QLabel(this);
  _label->setObjectName(QStringLiteral("RawBusyProgress"));
  _label->setTextFormat(Qt::PlainText);
  _label->setAlignment(Qt::AlignHCenter);
  _label->setWordWrap(true);
  QFont f = _label->font();
  f.setPixelSize(14);
  _label->setFont(f);
  QPalette pal = _label->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  _label->setPalette(pal);
  column->addWidget(_label);
  _cancel = new QPushButton(QStringLiteral("Cancel"), this);
  _cancel->setObjectName(QStringLiteral("RawCancelButton"));
  _cancel->setAccessibleName(QStringLiteral("Cancel the RAW conversion"));
  _cancel->setCursor(Qt::PointingHandCursor);
  _cancel->setMinimumWidth(110);
  column->addWidget(_cancel, 0, Qt::AlignHCenter);
  connect(_cancel, &QPushButton::clicked, this, &RawBusyPanel::cancelRequested);
  // The panel is in no layout of the veil, so it watches the veil's events to keep its own
  // position.
  veil->installEventFilter(this);
}

void RawBusyPanel::showProgress(const QString& text, bool canCancel) {
  _label->setText(text);
  setAccessibleName(text);
  // A disabled button loses the focus to the next control, outside the page: keep it here.
  if (!canCancel && window()->focusWidget() == _cancel) setFocus(Qt::OtherFocusReason);
  // Disabled only after the focus has been moved above; the other way round Qt would already have
  // passed it on.
  _cancel->setEnabled(canCancel);
  // A longer file name can wrap onto more lines and change the panel's height.
  place();
}

void RawBusyPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 0, 0, 150));
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void RawBusyPanel::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  // Gets the keys that the focused Cancel button leaves unused, and those pressed while the panel
  // itself has the focus. Once cancelling has begun the button is disabled, so the key goes to the
  // base class, which leaves it to the parent widgets.
  if ((key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) &&
      _cancel->isEnabled()) {
    Q_EMIT cancelRequested();
    return;
  }
  QWidget::keyPressEvent(event);
}

bool RawBusyPanel::eventFilter(QObject* watched, QEvent* event) {
  // Only reacts to the event and does not consume it, so the veil still handles its own resize and
  // show.
  if (watched == parentWidget() &&
      (event->type() == QEvent::Resize || event->type() == QEvent::Show))
    place();
  return QWidget::eventFilter(watched, event);
}

// Under the veil's spinner (60 px, centred), with a gap.
void RawBusyPanel::place() {
  const QWidget* veil = parentWidget();
  // The label wraps, so the height depends on the fixed width; the plain size hint is only the
  // fallback.
  const int h = hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height();
  // 30 is half the spinner and 24 the gap. In a veil of 800 x 600 the 360 px panel is placed at x
  // = 220, y = 354.
  setGeometry((veil->width() - width()) / 2, veil->height() / 2 + 30 + 24, width(), h);
}

// ---------------------------------------------------------------------------------------------

RawChangePage::RawChangePage(RawBatchRunner* runner, QWidget* parent)
    : QWidget(parent), _runner(runner) {
  setObjectName(QStringLiteral("RawChangePage"));
  // The whole page takes drops, not just the dashed area, which only shows the highlight.
  setAcceptDrops(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 15, 20, 0);
  column->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setSpacing(8);
  top->addStretch(1);
  _isp = new ToggleSwitch(this);
  _isp->setObjectName(QStringLiteral("EnableIspSwitch"));
  _isp->setAccessibleName(QStringLiteral("Enable ISP"));
  top->addWidget(_isp);
  auto* ispLabel = new QLabel(QStringLiteral("Enable ISP"), this);
  ispLabel->setTextFormat(Qt::PlainText);
  QFont f = ispLabel->font();
  f.setPixelSize(16);
  ispLabel->setFont(f);
  QPalette pal = ispLabel->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  ispLabel->setPalette(pal);
  ispLabel->setBuddy(_isp);
  top->addWidget(ispLabel);
  _info = new InfoButton(this);
  _info->setObjectName(QStringLiteral("IspInfoButton"));
  _info->setAccessibleName(QStringLiteral("About Enable ISP"));
  top->addWidget(_info);
  top->addSpacing(20);
  _formats = new QComboBox(this);
  _formats->setObjectName(QStringLiteral("FormatBox"));
  _formats->setAccessibleName(QStringLiteral("Output format"));
  // Shows the format in upper case and keeps the original string as item data ("TIFF" shown,
  // "tiff" stored); the data is what reaches the runner as the format.
  for (const QString& format : rawOutputFormats()) _formats->addItem(format.toUpper(), format);
  _formats->setMinimumWidth(90);
  top->addWidget(_formats);
  column->addLayout(top);

  column->addStretch(1);
  _drop = new RawDropArea(this);
  column->addWidget(_drop, 0, Qt::AlignHCenter);
  column->addStretch(1);
  // Below two equal stretches this fixed space lifts the drop area 50 px above the middle of the
  // free height.
  column->addSpacing(100);

  // Created after the other children, so it is stacked above them and can cover them.
  _veil = new LoadingVeil(this);
  _busy = new RawBusyPanel(_veil);

  connect(_info, &QAbstractButton::clicked, this, &RawChangePage::showInfoDialog);
  // Connected after the items were added, so the initial selection does not pass through here:
  // _format keeps its default "tiff" until the selection changes. The first format offered has to
  // be that one for the box and _format to agree.
  connect(_formats, &QComboBox::currentIndexChanged, this,
          [this](int) { _format = _formats->currentData().toString(); });
  connect(_drop, &QAbstractButton::clicked, this, &RawChangePage::startBatch);
  // Goes straight to the runner, so a page opened during a batch can cancel it although it did not
  // start it.
  connect(_busy, &RawBusyPanel::cancelRequested, _runner, &RawBatchRunner::cancel);
  connect(_runner, &RawBatchRunner::runningChanged, this, &RawChangePage::updateBusy);
  connect(_runner, &RawBatchRunner::progressChanged, this, &RawChangePage::updateBusy);
  // Opened again while a batch converts: covered until it ends.
  updateBusy();
}

RawChangePage::~RawChangePage() = default;

QString RawChangePage::infoText() {
  return QStringLiteral(
             "When Enable ISP is enabled, it is suitable for preview and light editing scenarios. "
             "The image data is processed with the default white balance and gamma curve "
             "applied.") +
         QLatin1Char('\n') +
         QStringLiteral(
             "When Enable ISP is disabled, it is suitable for deep editing scenarios. The image "
             "data is in RAW RGB format without applying white balance, gamma, and other "
             "parameters.");
}

bool RawChangePage::enableISP() const {
  return _isp->isChecked();
}

bool RawChangePage::converting() const {
  // _preparing covers the time from the chosen files to the hand-over, the runner the time after
  // that. The file dialog counts as neither: _choosing stands for it, which is why the entry
  // points test both.
  return _preparing || _runner->isRunning();
}

void RawChangePage::showInfoDialog() {
  DialogLayer* layer = DialogLayer::of(this);
  // Without a dialog layer around the page the click does nothing.
  if (!layer) return;
  ConfirmDialog* dialog = ConfirmDialogBuilder()
                              .content(infoText())
                              .positiveBtnText(QStringLiteral("OK"))
                              .onPositiveClick([](QWidget* ctx) { DialogLayer::pop(ctx); })
                              .build();
  dialog->setObjectName(QStringLiteral("IspInfoDialog"));
  layer->open(dialog);
}

void RawChangePage::setPreparing(bool preparing) {
  _preparing = preparing;
  updateBusy();
}

void RawChangePage::updateBusy() {
  const bool running = _runner->isRunning();
  // A reference to the runner's own progress, read afresh on each call; the page keeps no copy
  // that could go stale.
  const RawBatchRunner::Progress& p = _runner->progress();
  if (running) {
    QString text;
    if (p.cancelling) {
      text = p.fileName.isEmpty() ? QStringLiteral("Cancelling...")
                                  : QStringLiteral("Cancelling: finishing %1...").arg(p.fileName);
    } else if (p.position > 0) {
      // The file name is inserted last, so a name that contains "%1" is not taken for a
      // placeholder. Example: "Converting 2 of 5: a.raw".
      text = QStringLiteral("Converting %1 of %2: %3").arg(p.position).arg(p.total).arg(p.fileName);
    } else {
      text = QStringLiteral("Converting...");
    }
    // Once cancelling, the button is disabled, so a second request cannot be sent from the panel.
    _busy->showProgress(text, !p.cancelling);
  }
  // The window's focus child, also while the window is not the active one.
  QWidget* focused = window()->focusWidget();
  // Focus, panel and veil states are read before anything below changes them: hiding the panel
  // makes Qt move the focus off Cancel, and the page could no longer tell that it had it.
  const bool focusHere = focused && isAncestorOf(focused);
  // isHidden() tells whether the panel itself was hidden; isVisible() would also be false whenever
  // a parent is not shown.
  const bool panelShown = !_busy->isHidden();
  const bool wasBusy = _veil->isActive();
  if (converting()) {
    _veil->start();
  } else {
    _veil->stop();
  }
  _busy->setVisible(running);
  // The keyboard follows what can be used: Cancel while covered, the drop area after.
  if (running && !panelShown && focusHere) _busy->cancelButton()->setFocus(Qt::OtherFocusReason);
  // Needs wasBusy so that a call on an idle page does not pull the focus to the drop area, and
  // focusHere so that it is not taken from another part of the window.
  if (!converting() && wasBusy && focusHere) _drop->setFocus(Qt::OtherFocusReason);
}

// For ends that come before the runner accepts the batch: no folder chosen, or the runner busy.
// Batches that ran end through announceBatchEnd instead.
void RawChangePage::endBatch(const QString& message) {
  SnackBar::show(this, message);
  Q_EMIT batchEnded(message);
}

// Static because the page may be gone by now: `page` is then null, and nothing below may use it
// unchecked.
void RawChangePage::announceBatchEnd(RawChangePage* page, const RawBatchResult& result) {
  const QString message = rawBatchMessage(result);
  SnackBar::show(page, message);
  QStringList sentences;
  int failed = 0;
  for (const RawFileResult& file : result.files) {
    if (file.ok) continue;
    // Counts every failure but words only the first 8. With 11 failures the text has 8 sentences
    // and then "3 more files could not be converted."
    if (++failed <= kListedFailures) sentences << rawFailureSentence(file);
  }
  if (failed > kListedFailures)
    sentences
        << QStringLiteral("%1 more files could not be converted.").arg(failed - kListedFailures);
  // The ending with "Show in folder" needs a page and at least one converted file. Otherwise, also
  // when files were converted but the page has gone, failures go into a plain dialog.
  if (page && result.successes > 0) {
    // What was converted and where, with "Show in folder"; the failures listed below it.
    CopyTotals totals;
    QList<QPair<QString, QString>> lines;
    for (const RawFileResult& file : result.files) {
      if (!file.ok) {
        lines.append({rawFailureSentence(file), QString()});
        continue;
      }
      totals.add(&CopyTotals::pictures, file.output, QFileInfo(file.output).size(), false);
    }
    // Cuts the list to the same limit, but without the line that counts the rest.
    if (failed > kListedFailures) lines.resize(kListedFailures);
    showCopyEnding(page, message, totals, lines, EndingOf::conversion);
  } else if (!sentences.isEmpty()) {
    if (DialogLayer* layer = DialogLayer::of(page)) {
      ConfirmDialog* dialog = ConfirmDialogBuilder()
                                  .title(message)
                                  .content(sentences.join(QLatin1Char('\n')))
                                  .positiveBtnText(QStringLiteral("OK"))
                                  .onPositiveClick([](QWidget* ctx) { DialogLayer::pop(ctx); })
                                  .build();
      dialog->setObjectName(QStringLiteral("RawFailuresDialog"));
      layer->open(dialog);
    }
  }
  // Sent last, after the snack bar and any dialog have been requested.
  if (page) Q_EMIT page->batchEnded(message);
}

void RawChangePage::startBatch() {
  if (converting() || _choosing) return;
  // An empty list makes runBatch ask for the files.
  runBatch({});
}

void RawChangePage::startBatchWith(const QStringList& paths) {
  if (converting() || _choosing) return;
  const QStringList raw = rawFilesAmong(paths);
  if (raw.isEmpty()) {
    SnackBar::show(this, QStringLiteral("None of the dropped files is a RAW picture this converter "
                                        "reads: drop RAW files such as .raw or .dng."));
    return;
  }
  // Counts against the local files only: links to remote places were removed before this call.
  // Five paths with three RAW files give 2 left out.
  const qsizetype leftOut = paths.size() - raw.size();
  if (leftOut == 1)
    SnackBar::show(this, QStringLiteral("1 of the dropped files is not a RAW picture and was left "
                                        "out."));
  else if (leftOut > 1)
    SnackBar::show(this, QStringLiteral("%1 of the dropped files are not RAW pictures and were "
                                        "left out.")
                             .arg(leftOut));
  runBatch(raw);
}

void RawChangePage::dragEnterEvent(QDragEnterEvent* event) {
  // Refusing the enter event makes Qt send this page no move or drop for the drag, so the cursor
  // shows at once that nothing would happen.
  if (converting() || _choosing || rawFilesAmong(droppedFiles(event->mimeData())).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  _drop->setDragHover(true);
}

void RawChangePage::dragMoveEvent(QDragMoveEvent* event) {
  // Needs no test of its own: Qt sends moves only after dragEnterEvent has accepted the drag.
  event->acceptProposedAction();
}

void RawChangePage::dragLeaveEvent(QDragLeaveEvent*) {
  _drop->setDragHover(false);
}

void RawChangePage::dropEvent(QDropEvent* event) {
  // A drop is not followed by a leave event, so the highlight has to be cleared here, before any
  // early return.
  _drop->setDragHover(false);
  const QStringList paths = droppedFiles(event->mimeData());
  // Tested again, because a batch can have started since the drag entered.
  if (converting() || _choosing || rawFilesAmong(paths).isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // Passes the unfiltered paths, so that startBatchWith can say how many were left out.
  startBatchWith(paths);
}

// Takes the list by value: the coroutine goes on after its caller has returned, when a reference
// could dangle.
QCoro::Task<> RawChangePage::runBatch(QStringList dropped) {
  // The page can be deleted during any co_await. After each one `self` is checked before a member
  // is touched.
  QPointer<RawChangePage> self(this);
  // Held by the coroutine, so the dialogs object stays alive across both waits.
  std::shared_ptr<FileDialogs> dialogs = QtFileDialogs::current();
  QStringList files = std::move(dropped);
  if (files.isEmpty()) {
    _choosing = true;
    LoadingVeil* windowVeil =
        MainWindow::current() ? MainWindow::current()->loadingVeil() : nullptr;
    QPointer<LoadingVeil> windowVeilGuard(windowVeil);
    if (windowVeil) windowVeil->start();
    const QString inputStart =
        last_folders::startFolder(QString::fromLatin1("raw.input"), last_folders::Kind::pictures);
    auto picking =
        dialogs->openFiles(QString::fromLatin1("Open"), rawInputExtensions(), inputStart);
    files = co_await picking;
    if (!files.isEmpty())
      last_folders::remember(QString::fromLatin1("raw.input"),
                             QFileInfo(files.first()).absolutePath());
    // Comes before the check of `self`: this veil belongs to the main window and has to be lifted
    // even if the page has gone. It has its own guard, as the window can go too.
    if (windowVeilGuard) windowVeilGuard->stop();
    if (!self) co_return;
    _choosing = false;
    if (files.isEmpty()) co_return;  // cancelled: nothing else happens
  }

  // Covers the page before the wait; the pause lets the event loop run, so the veil can appear
  // before the folder dialog opens.
  setPreparing(true);
  auto settle = QCoro::sleepFor(Timings::current().rawConvertSettle);
  co_await settle;
  if (!self) co_return;

  const QString outputStart =
      last_folders::startFolder(QString::fromLatin1("raw.output"), last_folders::Kind::pictures);
  auto choosing = dialogs->chooseFolder(QString::fromLatin1("Save"), outputStart);
  const QString folder = co_await choosing;
  if (!self) co_return;
  last_folders::remember(QString::fromLatin1("raw.output"), folder);
  // An empty folder means the dialog was cancelled. Unlike a cancelled file dialog, this is
  // reported, and batchEnded is sent.
  if (folder.isEmpty()) {
    setPreparing(false);
    endBatch(QString::fromLatin1("User canceled!"));
    co_return;
  }

  // The runner converts from here on, also when this page is left.
  const bool started = _runner->start(RawBatchRequest{files, folder, _format, enableISP()});
  // Cleared only after start(): before it, updateBusy could find neither the page nor the runner
  // busy, lift the veil and move the focus to the drop area.
  setPreparing(false);
  if (!started) {
    endBatch(
        QStringLiteral("Another RAW conversion is still running: wait for it to end or "
                       "cancel it, then try again."));
    co_return;
  }
  // The runner is the context object, not the page, because Qt would drop the connection along
  // with a deleted page and the end would go unannounced. Connected only after start() has
  // accepted, so a refused request never reports another batch's end; single-shot, so it serves
  // this batch alone.
  connect(
      _runner, &RawBatchRunner::finished, _runner,
      [self](const RawBatchResult& result) { announceBatchEnd(self.data(), result); },
      Qt::SingleShotConnection);
}
