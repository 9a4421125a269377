/*
 * Draws the telescope tab's home from the state held by one bloc. TelescopeHomePage gets the
 * controller, builds TelescopeHomeView on it and then calls start(), so the view is already
 * connected when the first changes come. A stateChanged signal runs onState, which takes the name,
 * the band and the numbers from the state and hands them to the icon row, the number lines and the
 * menu items; these widgets keep what they are given and know nothing of the bloc. Clicks go the
 * other way: a menu item calls choose, which tells the controller and switches the stacked page.
 */
#include "telescope_home/view/telescope_home_page.h"

#include "telescope_home/bloc/telescope_home_bloc.h"
#include "telescope_home/model/telescope_rules.h"
#include "telescope_home/telescope_home_controller.h"
#include "telescope_home/view/telescope_setting.h"
#include "telescope_home/view/telescope_status_page.h"
#include "widget/elided_label.h"
#include "widget/icons.h"
#include "widget/theme.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QToolTip>
#include <QVBoxLayout>

namespace {
constexpr int kTopBar = 50;
constexpr int kColumnWidth = 260;
constexpr int kIconHeight = 30;
constexpr int kIconGap = 12;
constexpr int kMenuHeight = 50;

// What a status picture shows, in words: "wifi_3_4" reads "Wi-Fi 3 of 4".
QString iconMeaning(const QString& icon) {
  // The number of parts picks the wording: two give a state, four mean no data, three give a
  // level. Thus "storage_2_4" reads "Storage 2 of 4". value() yields an empty string for a part
  // that is not there.
  const QStringList parts = icon.split(QLatin1Char('_'));
  const QString& kind = parts.value(0);
  const QString title = kind == QLatin1String("wifi") ? QStringLiteral("Wi-Fi")
                                                      : kind.left(1).toUpper() + kind.mid(1);
  if (parts.size() == 2) return title + QLatin1Char(' ') + parts.at(1);  // motor_connected
  if (parts.size() == 4) return title + QStringLiteral(" no data");      // battery_0_4_nodata
  return QStringLiteral("%1 %2 of %3").arg(title, parts.value(1), parts.value(2));
}

QWidget* dividerLine(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, QColor(0xe3, 0xcb, 0xaf, 60));
  line->setPalette(pal);
  return line;
}
}  // namespace

// ---------------------------------------------------------------------------------------------

TelescopeStatusIcons::TelescopeStatusIcons(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TelescopeStatusIcons"));
  // The extra 6 px match the y offset in paintEvent and let the band label stick out above the
  // Wi-Fi picture.
  setFixedHeight(kIconHeight + 6);
}

// Turns the info into icon names in a fixed order, Wi-Fi first, which bandRect relies on. No info
// at all leaves the row empty. The tooltips do not follow from this call; they need setNumbers as
// well.
void TelescopeStatusIcons::setValues(const std::optional<MobileInfo>& info, const QString& band) {
  using namespace telescope_rules;
  QStringList shown;
  if (info) {
    for (const auto& icon :
         {getWifiIcon(info->staWifiLinkQuality), getStorageIcon(info->staStorage),
          getMotorIcon(info->staMotor), getBatteryIcon(info->staSysBattery)})
      if (icon) shown << *icon;
  }
  if (shown == _icons && band == _band) return;
  _icons = shown;
  _band = band;
  QStringList meanings;
  for (const QString& icon : std::as_const(_icons)) {
    meanings << iconMeaning(icon);
    // The band is spoken with the Wi-Fi picture alone: "wifi_3_4" with the band "5G" becomes
    // "Wi-Fi 3 of 4 5G".
    if (icon.startsWith(QLatin1String("wifi_")) && !_band.isEmpty())
      meanings.last() += QLatin1Char(' ') + _band;
  }
  setAccessibleName(QStringLiteral("Telescope status: ") + meanings.join(QStringLiteral(", ")));
  // sizeHint depends on the number of pictures and the band's width, so the layout has to ask
  // again.
  updateGeometry();
  update();
}

// No repaint is needed: the numbers are read when a tooltip is asked for, and nothing painted
// depends on them.
void TelescopeStatusIcons::setNumbers(const TelescopeNumbers& numbers) {
  _numbers = numbers;
}

QString TelescopeStatusIcons::toolTipAt(QPoint pos) const {
  // Slots are 42 px wide, with the gap counted to the picture on its left: x = 41 is slot 0 and x
  // = 42 is slot 1. paintEvent steps by the pixmap's own width plus the gap, so both agree for
  // pictures 30 px wide.
  const int slot = pos.x() / (kIconHeight + kIconGap);
  // The sign is tested on x itself, as integer division cuts toward zero and would put x = -5 in
  // slot 0.
  if (pos.x() < 0 || slot >= _icons.size()) return {};
  const QString& icon = _icons.at(slot);
  if (icon.startsWith(QLatin1String("wifi_"))) return _numbers.wifiText();
  if (icon.startsWith(QLatin1String("storage_"))) return _numbers.storageText();
  if (icon.startsWith(QLatin1String("motor_"))) return _numbers.motorText();
  if (icon.startsWith(QLatin1String("battery_"))) return _numbers.batteryText();
  return {};
}

// Answers the tooltip event by hand because one widget holds several pictures, each with its own
// text. An empty text hides a tooltip still open from a neighbouring picture.
bool TelescopeStatusIcons::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = toolTipAt(help->pos());
    if (tip.isEmpty())
      QToolTip::hideText();
    else
      QToolTip::showText(help->globalPos(), tip, this);
    return true;
  }
  return QWidget::event(event);
}

// Four pictures ask for 4 * 42 = 168 px. The band label counts when it is wider than the pictures;
// for an empty rectangle right() is -1, so it counts as 0.
QSize TelescopeStatusIcons::sizeHint() const {
  const int icons = static_cast<int>(_icons.size()) * (kIconHeight + kIconGap);
  return {std::max(icons, bandRect().right() + 1), kIconHeight + 6};
}

// Shared by bandRect, which measures the text, and paintEvent, which draws it; with different
// fonts the text would not fit its rectangle.
QFont TelescopeStatusIcons::bandFont() const {
  QFont f = font();
  f.setPixelSize(12);
  f.setBold(true);
  return f;
}

QRect TelescopeStatusIcons::bandRect() const {
  // The Wi-Fi picture comes first; the label sits at its top left, as wide and high as the text.
  if (_band.isEmpty() || _icons.isEmpty() || !_icons.first().startsWith(QLatin1String("wifi_")))
    return {};
  const QFontMetrics fm(bandFont());
  return {0, 0, fm.horizontalAdvance(_band) + 1, fm.height()};
}

void TelescopeStatusIcons::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal dpr = devicePixelRatioF();
  int x = 0;
  for (const QString& name : std::as_const(_icons)) {
    const QPixmap pm = icons::pixmap(name, QSize(kIconHeight, kIconHeight), {}, dpr);
    p.drawPixmap(QPointF(x, 6), pm);
    // The pixmap is made for the screen's pixel ratio, so its width is read in device-independent
    // units: 60 pixels at a ratio of 2 move x on by 30 + 12.
    x += static_cast<int>(pm.deviceIndependentSize().width()) + kIconGap;
  }
  if (const QRect band = bandRect(); !band.isEmpty()) {
    p.setFont(bandFont());
    p.setPen(theme::kAccent);
    p.drawText(band, Qt::AlignLeft | Qt::AlignTop, _band);
  }
}

// ---------------------------------------------------------------------------------------------

namespace {
// The storage in use as a thin bar: accent fill on a faint track.
class StorageBar : public QWidget {
 public:
  explicit StorageBar(QWidget* parent) : QWidget(parent) { setFixedHeight(6); }
  // `used` is a percentage that the caller has to keep within 0..100. paintEvent turns it into a
  // width: 25 on a bar 200 px wide fills 50 px.
  void setUsed(int used) {
    _used = used;
    update();
  }
  int used() const { return _used; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xe3, 0xcb, 0xaf, 60));
    p.drawRoundedRect(QRectF(rect()), 3, 3);
    p.setBrush(theme::kAccent);
    p.drawRoundedRect(QRectF(0, 0, width() * _used / 100.0, height()), 3, 3);
  }

 private:
  int _used = 0;
};
}  // namespace

// Builds the lines in display order, with the bar right under the storage line. addLine also
// appends to _lines, and setNumbers pairs its texts with them by index, so a new line needs a new
// text at the same place there.
TelescopeNumbersView::TelescopeNumbersView(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("TelescopeNumbers"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 0, 16, 0);
  column->setSpacing(4);
  for (const char* name : {"BatteryText", "StorageText"})
    column->addWidget(addLine(QLatin1String(name)));
  auto* bar = new StorageBar(this);
  bar->setObjectName(QStringLiteral("StorageBar"));
  _bar = bar;
  column->addWidget(_bar);
  for (const char* name : {"WifiText", "MotorText", "FirmwareText"})
    column->addWidget(addLine(QLatin1String(name)));
  setNumbers({});
}

QLabel* TelescopeNumbersView::addLine(const QString& objectName) {
  auto* label = new QLabel(this);
  label->setObjectName(objectName);
  // The texts carry values from the telescope, such as firmware versions; as plain text, a
  // character like < is shown instead of being read as markup.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  QFont f = label->font();
  f.setPixelSize(13);
  label->setFont(f);
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  label->setPalette(pal);
  _lines << label;
  return label;
}

QLabel* TelescopeNumbersView::line(const QString& objectName) const {
  for (QLabel* l : _lines)
    if (l->objectName() == objectName) return l;
  return nullptr;
}

void TelescopeNumbersView::setNumbers(const TelescopeNumbers& numbers) {
  _numbers = numbers;
  // Same order as the labels made in the constructor. The bar sits between them on screen but is
  // not in _lines, so index 2 is the Wi-Fi text.
  const QStringList texts{numbers.batteryText(), numbers.storageText(), numbers.wifiText(),
                          numbers.motorText(), numbers.firmwareText()};
  for (qsizetype i = 0; i < _lines.size(); ++i) {
    QLabel* label = _lines.at(i);
    label->setText(texts.at(i));
    label->setToolTip(texts.at(i));
    label->setAccessibleName(texts.at(i));
    label->setVisible(!texts.at(i).isEmpty());
  }
  // _bar is declared as QWidget* because StorageBar is local to this file. The constructor sets it
  // to a StorageBar, and a class without Q_OBJECT cannot be the target of qobject_cast, hence the
  // static_cast.
  static_cast<StorageBar*>(_bar)->setUsed(numbers.storageUsed.value_or(0));
  _bar->setVisible(numbers.storageUsed.has_value());
  _bar->setToolTip(numbers.storageText());
  _bar->setAccessibleName(numbers.storageText());
}

// isHidden looks at the label's own flag, so the answer holds even while the window or tab is not
// on screen; isVisible would then be false for all lines.
QStringList TelescopeNumbersView::shownTexts() const {
  QStringList out;
  for (QLabel* l : _lines)
    if (!l->isHidden()) out << l->text();
  return out;
}

std::optional<int> TelescopeNumbersView::storageBar() const {
  if (_bar->isHidden()) return std::nullopt;
  return static_cast<const StorageBar*>(_bar)->used();
}

// ---------------------------------------------------------------------------------------------

TelescopeMenuItem::TelescopeMenuItem(const QString& text, QWidget* parent)
    : QAbstractButton(parent) {
  setText(text);
  setAccessibleName(text);
  setObjectName(QStringLiteral("TelescopeMenu_") + text);
  setFixedHeight(kMenuHeight);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  QFont f = font();
  f.setPixelSize(16);
  setFont(f);
}

// The highlight comes from the bloc's state by way of onState, not from the click, and is separate
// from the button's checked state.
void TelescopeMenuItem::setSelected(bool selected) {
  if (selected == _selected) return;
  _selected = selected;
  update();
}

void TelescopeMenuItem::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (_selected) p.fillRect(rect(), QColor(255, 255, 255, 30));
  if (hasFocus()) {
    p.setPen(QPen(QColor(0xe3, 0xcb, 0xaf, 120), 1, Qt::DotLine));
    p.drawRect(rect().adjusted(1, 1, -2, -2));
  }
  p.setPen(theme::kAccent);
  p.drawText(rect().adjusted(20, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
  const qreal dpr = devicePixelRatioF();
  const QPixmap arrow = icons::pixmap(QStringLiteral("ic_right_arrow"), QSize(16, 16), {}, dpr);
  p.drawPixmap(QPointF(width() - 32, (height() - 16) / 2.0), arrow);
}

// ---------------------------------------------------------------------------------------------

TelescopeHomeView::TelescopeHomeView(TelescopeHomeController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("TelescopeHomeView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* topBar = new QLabel(this);
  topBar->setObjectName(QStringLiteral("TelescopeTopBar"));
  topBar->setFixedHeight(kTopBar);
  topBar->setAccessibleName(QStringLiteral("Telvane"));
  topBar->setContentsMargins(20, 0, 0, 0);
  topBar->setPixmap(
      icons::pixmap(QStringLiteral("telvane_logo"), QSize(120, 20), {}, devicePixelRatioF()));
  outer->addWidget(topBar);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  auto* column = new QWidget(this);
  column->setObjectName(QStringLiteral("TelescopeLeftColumn"));
  column->setFixedWidth(kColumnWidth);
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 20, 0, 0);
  columnLayout->setSpacing(10);
  // A long name is cut with an ellipsis; the whole name is the tooltip and the accessible name.
  _name = new ElidedLabel(column);
  _name->setObjectName(QStringLiteral("TelescopeName"));
  _name->setContentsMargins(20, 0, 10, 0);
  QFont nf = _name->font();
  nf.setPixelSize(16);
  _name->setFont(nf);
  QPalette pal = _name->palette();
  pal.setColor(QPalette::WindowText, theme::kAccent);
  _name->setPalette(pal);
  columnLayout->addWidget(_name);
  _icons = new TelescopeStatusIcons(column);
  auto* iconRow = new QHBoxLayout;
  iconRow->setContentsMargins(20, 0, 10, 0);
  iconRow->addWidget(_icons);
  iconRow->addStretch(1);
  columnLayout->addLayout(iconRow);
  _numbers = new TelescopeNumbersView(column);
  columnLayout->addWidget(_numbers);
  columnLayout->addSpacing(10);
  columnLayout->addWidget(dividerLine(column));
  auto* menu = new QVBoxLayout;
  menu->setSpacing(0);
  _statusItem = new TelescopeMenuItem(QStringLiteral("Status"), column);
  _settingItem = new TelescopeMenuItem(QStringLiteral("Telescope Setting"), column);
  menu->addWidget(_statusItem);
  menu->addWidget(dividerLine(column));
  menu->addWidget(_settingItem);
  menu->addWidget(dividerLine(column));
  columnLayout->addLayout(menu);
  columnLayout->addStretch(1);
  body->addWidget(column);

  _pages = new QStackedWidget(this);
  _pages->setObjectName(QStringLiteral("TelescopePages"));
  _statusPage = new TelescopeStatusPage(_controller, _pages);
  _settingPage = new TelescopeSettingPage(_controller, _pages);
  // The order fixes the page indexes: choose counts on the status page being 0 and the settings
  // page 1.
  _pages->addWidget(_statusPage);
  _pages->addWidget(_settingPage);
  body->addWidget(_pages, 1);
  outer->addLayout(body, 1);

  connect(_statusItem, &QAbstractButton::clicked, this, [this] { choose(TelescopeTab::status); });
  connect(_settingItem, &QAbstractButton::clicked, this, [this] { choose(TelescopeTab::setting); });
  connect(_controller->bloc(), &BlocBase::stateChanged, this, &TelescopeHomeView::onState);
  // stateChanged reports later changes; this call fills the widgets from the state that is already
  // there.
  onState();
}

TelescopeMenuItem* TelescopeHomeView::menuItem(TelescopeTab tab) const {
  return tab == TelescopeTab::status ? _statusItem : _settingItem;
}

int TelescopeHomeView::currentPage() const {
  return _pages->currentIndex();
}

QString TelescopeHomeView::shownName() const {
  return _name->fullText();
}

// The page is switched here and not in onState, which moves the highlight alone.
void TelescopeHomeView::choose(TelescopeTab tab) {
  _controller->selectTab(tab);
  _pages->setCurrentIndex(tab == TelescopeTab::status ? 0 : 1);
}

// Works the band out once, so that the label on the picture and the number lines agree. Without
// status info the name is empty. The icon row and the menu items ignore values they already show,
// so calling this for unrelated changes costs little.
void TelescopeHomeView::onState() {
  const TelescopeHomeState& s = _controller->bloc()->state();
  const QString name = s.statusInfo ? s.statusInfo->deviceName : QString();
  _name->setFullText(name);
  _name->setAccessibleName(QStringLiteral("Telescope name: ") + name);
  const QString band = telescope_rules::getWifiFreq(s.wifiFreqMode);
  _icons->setValues(s.mobileInfo, band);
  const TelescopeNumbers numbers = telescopeNumbers(s.mobileInfo, band, s.statusInfo);
  _icons->setNumbers(numbers);
  _numbers->setNumbers(numbers);
  _statusItem->setSelected(s.tab == TelescopeTab::status);
  _settingItem->setSelected(s.tab == TelescopeTab::setting);
}

void TelescopeHomeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // The top bar over the backdrop, the left column a shade darker than the pages.
  const QPixmap backdrop = icons::pixmap(QStringLiteral("background"), QSize(width(), kTopBar * 4),
                                         {}, devicePixelRatioF());
  // The source rectangle is in the pixmap's own pixels. At a pixel ratio of 2 a backdrop 200 px
  // high has 400 pixels, and its top quarter of 100 pixels lands on the 50 px bar unscaled.
  p.drawPixmap(QRectF(0, 0, width(), kTopBar), backdrop,
               QRectF(0, 0, backdrop.width(), backdrop.height() / 4.0));
  p.fillRect(QRect(0, kTopBar, kColumnWidth, height() - kTopBar), QColor(0, 0, 0, 60));
}

// ---------------------------------------------------------------------------------------------

TelescopeHomePage::TelescopeHomePage(QWidget* parent)
    : QWidget(parent), _controller(TelescopeHomeController::forCurrentDevice(this)) {
  setObjectName(QStringLiteral("TelescopeHomePage"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _view = new TelescopeHomeView(_controller, this);
  layout->addWidget(_view);
  _controller->start();
}
