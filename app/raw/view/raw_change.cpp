#include "raw/view/raw_change.h"

#include "platform/ui/qt_file_dialogs.h"
#include "raw/model/raw_conversion.h"
#include "shell/main_window.h"
#include "util/log.h"
#include "util/timings.h"
#include "widget/confirm_dialog_builder.h"
#include "widget/dialog_layer.h"
#include "widget/icons.h"
#include "widget/loading_veil.h"
#include "widget/snack_bar.h"
#include "widget/theme.h"

#include <qcoro/qcorotimer.h>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

// ---------------------------------------------------------------------------------------------

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedSize(sizeHint());
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
  p.setPen(Qt::NoPen);
  p.setBrush(isChecked() ? theme::kAccent : QColor(255, 255, 255, 70));
  p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const qreal d = height() - 2;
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
  QPen pen(hasFocus() ? theme::kAccent : theme::kAccent.darker(120), kPen);
  // Dashes of 10 px and gaps of 6 px (a dash pattern is in pen widths).
  pen.setDashPattern({10 / kPen, 6 / kPen});
  p.setPen(pen);
  p.setBrush(isDown() ? QBrush(QColor(0, 0, 0, 60)) : QBrush(Qt::NoBrush));
  p.drawRoundedRect(QRectF(rect()).adjusted(kPen / 2, kPen / 2, -kPen / 2, -kPen / 2), 8, 8);

  QFont f = font();
  f.setPixelSize(20);
  f.setBold(true);
  const QFontMetrics fm(f);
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

// ---------------------------------------------------------------------------------------------

RawChangePage::RawChangePage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("RawChangePage"));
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
  for (const QString& format : rawOutputFormats()) _formats->addItem(format.toUpper(), format);
  _formats->setMinimumWidth(90);
  top->addWidget(_formats);
  column->addLayout(top);

  column->addStretch(1);
  _drop = new RawDropArea(this);
  column->addWidget(_drop, 0, Qt::AlignHCenter);
  column->addStretch(1);
  column->addSpacing(100);

  _veil = new LoadingVeil(this);

  connect(_info, &QAbstractButton::clicked, this, &RawChangePage::showInfoDialog);
  connect(_formats, &QComboBox::currentIndexChanged, this,
          [this](int) { _format = _formats->currentData().toString(); });
  connect(_drop, &QAbstractButton::clicked, this, &RawChangePage::startBatch);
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

void RawChangePage::showInfoDialog() {
  DialogLayer* layer = DialogLayer::of(this);
  if (!layer) return;
  ConfirmDialog* dialog = ConfirmDialogBuilder()
                              .content(infoText())
                              .positiveBtnText(QStringLiteral("OK"))
                              .onPositiveClick([](QWidget* ctx) { DialogLayer::pop(ctx); })
                              .build();
  dialog->setObjectName(QStringLiteral("IspInfoDialog"));
  layer->open(dialog);
}

void RawChangePage::setConverting(bool converting) {
  if (_converting == converting) return;
  _converting = converting;
  if (converting) {
    _veil->start();
  } else {
    _veil->stop();
  }
}

void RawChangePage::endBatch(const QString& message) {
  setConverting(false);
  SnackBar::show(this, message);
  Q_EMIT batchEnded(message);
}

void RawChangePage::startBatch() {
  if (_converting || _choosing) return;
  runBatch();
}

QCoro::Task<> RawChangePage::runBatch() {
  QPointer<RawChangePage> self(this);
  std::shared_ptr<FileDialogs> dialogs = QtFileDialogs::current();
  _choosing = true;
  LoadingVeil* windowVeil = MainWindow::current() ? MainWindow::current()->loadingVeil() : nullptr;
  QPointer<LoadingVeil> windowVeilGuard(windowVeil);
  if (windowVeil) windowVeil->start();
  auto picking =
      dialogs->openFiles(QString::fromLatin1("Open"), QStringList() << QString::fromLatin1("raw"));
  const QStringList files = co_await picking;
  if (windowVeilGuard) windowVeilGuard->stop();
  if (!self) co_return;
  _choosing = false;
  if (files.isEmpty()) co_return;  // cancelled: nothing else happens

  setConverting(true);
  auto settle = QCoro::sleepFor(Timings::current().rawConvertSettle);
  co_await settle;
  if (!self) co_return;

  auto choosing = dialogs->chooseFolder(QString::fromLatin1("Save"));
  const QString folder = co_await choosing;
  if (!self) co_return;
  if (folder.isEmpty()) {
    endBatch(QString::fromLatin1("User canceled!"));
    co_return;
  }

  auto batch = convertRawFiles(files, folder, _format, enableISP());
  const RawBatchResult result = co_await batch;
  if (!self) co_return;
  auto settleAgain = QCoro::sleepFor(Timings::current().rawConvertSettle);
  co_await settleAgain;
  if (!self) co_return;
  if (!result.unavailable.isEmpty()) {
    endBatch(result.unavailable + QString::fromLatin1(" Nothing was converted."));
    co_return;
  }
  endBatch(rawConversionSummary(result.successes, result.failures));
}
