/*
 * Shows the telescope's settings and drives its commands in a loop through the bloc: a button adds
 * an event, the bloc changes its state, and onState compares the new state with the last one and
 * reacts. A status of prepare opens a question, whose buttons add the next event or go back to
 * initial. Results come out as snack bars, while upgrade and export report into progress dialogs
 * that are made on first use and kept. A finished export leads on to a report from which the
 * copied files can be deleted from the telescope. Commands without a progress dialog raise the
 * busy veil.
 */
#include "telescope_home/view/telescope_setting.h"

#include "l10n/l10n.h"
#include "telescope_home/bloc/telescope_home_bloc.h"
#include "telescope_home/model/telescope_rules.h"
#include "telescope_home/telescope_home_controller.h"
#include "transfer/copy_run.h"
#include "util/common_util.h"
#include "util/timings.h"
#include "widget/accent_label.h"
#include "widget/common_dialogs.h"
#include "widget/dialog_layer.h"
#include "widget/loading_veil.h"
#include "widget/media_actions.h"
#include "widget/progress_indicator_dialog.h"
#include "widget/snack_bar.h"
#include "widget/theme.h"
#include "widget/transfer_report_dialog.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tr = telescope_rules;

namespace {
const QString kDeleteCopied = QStringLiteral("Delete copied files from the telescope");
constexpr int kRowHeight = 45;
constexpr int kTelescopeSettingMargin = 30;

const QString kPreparing = QStringLiteral("In preparation, please wait...");

QWidget* divider(QWidget* parent) {
  auto* line = new QWidget(parent);
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, QColor(0xe3, 0xcb, 0xaf, 50));
  line->setPalette(pal);
  return line;
}

const QString kButtonStyle = QStringLiteral(
    "QPushButton { color: #e3cbaf; background: transparent; border: 1px solid #e3cbaf;"
    " border-radius: 3px; padding: 0 12px; }"
    "QPushButton:hover { background: rgba(227,203,175,30); }"
    "QPushButton:pressed { background: rgba(227,203,175,70); }"
    "QPushButton:focus { border: 2px solid #e3cbaf; }");

QPushButton* actionButton(const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  // The object name and the accessible name come from the first text and stay when the text
  // changes later, as it does for the Verify Copies button.
  button->setObjectName(QStringLiteral("SettingButton_") + text);
  button->setAccessibleName(text);
  button->setFixedSize(110, 30);
  button->setCursor(Qt::PointingHandCursor);
  button->setStyleSheet(kButtonStyle);
  return button;
}

QString segmentStyle(bool filled, bool left) {
  const QString corners = left ? QStringLiteral(
                                     "border-top-left-radius: 3px; "
                                     "border-bottom-left-radius: 3px;")
                               : QStringLiteral(
                                     "border-top-right-radius: 3px; "
                                     "border-bottom-right-radius: 3px;");
  return QStringLiteral(
             "QPushButton { border: 1px solid #e3cbaf; %1 %2 }"
             "QPushButton:focus { border: 2px solid #e3cbaf; }")
      .arg(corners, filled ? QStringLiteral("background: #e3cbaf; color: #1c1c1c;")
                           : QStringLiteral("background: transparent; color: #e3cbaf;"));
}

// The statuses during which the veil covers the page. Upgrade and export are left out because they
// have progress dialogs of their own. Statuses that wait for the user, such as prepare and
// confirm, must stay out too, or the veil would run while a question is open.
bool busy(const TelescopeHomeState& s) {
  return s.startHttpdStatus == StartHttpdStatus::loading ||
         s.shutDownStatus == ShutDownStatus::shuttingDown ||
         s.shutDownStatus == ShutDownStatus::shuttingDownSecondTime ||
         s.wifiFreqStatus == WifiFreqStatus::loading ||
         s.modifyPasswordStatus == ModifyPasswordStatus::modifyingPassword ||
         s.resetPasswordStatus == ResetPasswordStatus::resetingPassword ||
         s.deleteAllDataStatus == DeleteAllDataStatus::deleting ||
         s.deleteCopiedStatus.status == free_space::Status::deleting;
}
}  // namespace

// Returns a reference to one static picker, so assigning to it replaces the folder dialog for
// every page. A replacement must return an empty string for a cancelled choice, as
// getExistingDirectory does; pickExportDirectory stops on that.
TelescopeSettingPage::DirectoryPicker& TelescopeSettingPage::directoryPicker() {
  static DirectoryPicker picker = [](QWidget* context, const QString& title) {
    return QFileDialog::getExistingDirectory(context, title);
  };
  return picker;
}

TelescopeSettingPage::TelescopeSettingPage(TelescopeHomeController* controller, QWidget* parent)
    : QWidget(parent), _controller(controller) {
  setObjectName(QStringLiteral("TelescopeSettingPage"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("TelescopeSettingScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  outer->addWidget(scroll);
  // Must come before the onState call below: it creates the value labels, the band segments and
  // the upgrade row that onState writes to. The scroll area takes ownership of the content.
  scroll->setWidget(buildContent());

  _veil = new LoadingVeil(this);
  _veil->setObjectName(QStringLiteral("TelescopeSettingBusy"));
  _veil->setAccessibleName(QStringLiteral("Busy"));

  followController();
  // Comparing the first state with a default one means that a status already set when the page is
  // built, such as prepare, still gets its reaction.
  _last = TelescopeHomeState{};
  onState();
}

TelescopeSettingPage::~TelescopeSettingPage() = default;

// Creates the rows from top to bottom. The layout is installed on `content` at once, because
// addRow and addValueRow find their parent widget through layout->parentWidget().
QWidget* TelescopeSettingPage::buildContent() {
  auto* content = new QWidget;
  content->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(kTelescopeSettingMargin, 10, kTelescopeSettingMargin,
                             kTelescopeSettingMargin);
  layout->setSpacing(0);

  auto* title = accentLabel(QStringLiteral("Telescope Settings"), 30, true, content);
  title->setFixedHeight(60);
  layout->addWidget(title);
  layout->addWidget(divider(content));

  addValueRow(layout, QStringLiteral("Telescope Name"));
  addValueRow(layout, QStringLiteral("Serial Number"));
  addValueRow(layout, QStringLiteral("Firmware"));
  addValueRow(layout, QStringLiteral("Motor"));
  addRow(layout, QStringLiteral("WIFI Frequency"), bandSegments(content));
  addCommandRows(layout, content);
  layout->addStretch(1);
  return content;
}

// Puts the label on the left and `right` at the other end, with the divider inside the row itself.
// Hiding the returned widget therefore removes the line, the divider and their space together,
// which is how the upgrade row disappears. `right` may come with another parent, as it is moved
// into the row.
QWidget* TelescopeSettingPage::addRow(QVBoxLayout* layout, const QString& label, QWidget* right) {
  QWidget* content = layout->parentWidget();
  auto* row = new QWidget(content);
  row->setObjectName(QStringLiteral("SettingRow_") + label);
  auto* rowLayout = new QVBoxLayout(row);
  rowLayout->setContentsMargins(0, 0, 0, 0);
  rowLayout->setSpacing(0);
  auto* line = new QWidget(row);
  line->setFixedHeight(kRowHeight);
  auto* h = new QHBoxLayout(line);
  h->setContentsMargins(0, 0, 0, 0);
  h->addWidget(accentLabel(label, 16, false, line));
  h->addStretch(1);
  right->setParent(line);
  // A row's button ("Modify", "Reset") is described by its row ("Modify Password").
  if (qobject_cast<QPushButton*>(right)) right->setAccessibleDescription(label);
  h->addWidget(right, 0, Qt::AlignVCenter);
  rowLayout->addWidget(line);
  rowLayout->addWidget(divider(row));
  layout->addWidget(row);
  return row;
}

// Registers the value label under the row's label text. onState looks it up by that very string
// and uses the pointer directly, so a renamed row has to be renamed there as well.
void TelescopeSettingPage::addValueRow(QVBoxLayout* layout, const QString& label) {
  auto* value = accentLabel(QString(), 16, false, layout->parentWidget());
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  _values.insert(label, value);
  addRow(layout, label, value);
}

// Builds the two-way band switch, in which "1" stands for 2.4G and "2" for 5G, the same codes
// onState compares with wifiFreqMode. A click just passes the code to the controller; the filled
// segment moves when the state brings the new mode.
QWidget* TelescopeSettingPage::bandSegments(QWidget* parent) {
  auto* segments = new QWidget(parent);
  auto* segLayout = new QHBoxLayout(segments);
  segLayout->setContentsMargins(0, 0, 0, 0);
  segLayout->setSpacing(0);
  _band24 = new QPushButton(QStringLiteral("2.4G"), segments);
  _band5 = new QPushButton(QStringLiteral("5G"), segments);
  for (QPushButton* b : {_band24, _band5}) {
    b->setObjectName(QStringLiteral("BandSegment_") + b->text());
    b->setFixedSize(70, 30);
    b->setCursor(Qt::PointingHandCursor);
    segLayout->addWidget(b);
  }
  _band24->setAccessibleName(QStringLiteral("WIFI Frequency 2.4G"));
  _band5->setAccessibleName(QStringLiteral("WIFI Frequency 5G"));
  connect(_band24, &QPushButton::clicked, this,
          [this] { _controller->chooseBand(QStringLiteral("1")); });
  connect(_band5, &QPushButton::clicked, this,
          [this] { _controller->chooseBand(QStringLiteral("2")); });
  return segments;
}

void TelescopeSettingPage::addCommandRows(QVBoxLayout* layout, QWidget* content) {
  TelescopeHomeBloc* bloc = _controller->bloc();
  // One row per command: its button adds `event` to the state machine.
  const auto commandRow = [&](const QString& label, const QString& button, auto event) {
    auto* b = actionButton(button, content);
    // The bloc is the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards. The event is stored by value and added again with each
    // click.
    connect(b, &QPushButton::clicked, bloc, [bloc, event] { bloc->add(event); });
    return addRow(layout, label, b);
  };
  // prepare just asks for the question; the shutdown itself begins with shuttingDown, which the
  // dialog's Yes button adds.
  commandRow(QStringLiteral("Shut Down"), QStringLiteral("Shut Down"),
             ShutDownStatusChanged{ShutDownStatus::prepare});
  // The row is kept because it is shown or hidden as a whole. Its button adds StartHttpd; the
  // upgrade question comes later, when upgradeStatus turns to prepare.
  _upgradeRow = commandRow(QStringLiteral("Upgrade"), QStringLiteral("Upgrade"), StartHttpd{});
  commandRow(QStringLiteral("Modify Password"), QStringLiteral("Modify"),
             ModifyPasswordStatusChanged{ModifyPasswordStatus::prepare, std::nullopt});
  commandRow(QStringLiteral("Reset Password"), QStringLiteral("Reset"),
             ResetPasswordStatusChanged{ResetPasswordStatus::prepare});
  commandRow(QStringLiteral("Export All Data"), QStringLiteral("Export"),
             ExportAllDataStatusChanged{ExportAllDataStatus::prepare, std::nullopt, std::nullopt, 0,
                                        0, QString()});
  commandRow(QStringLiteral("Delete All Data"), QStringLiteral("Delete"),
             DeleteAllDataStatusChanged{DeleteAllDataStatus::prepare, QString()});
  // A setting of this computer: copies are read back and compared before they count.
  auto* verify = actionButton(QStringLiteral("Verify Copies"), content);
  verify->setCheckable(true);
  // Set before the connection below is made, so that showing the current choice does not write it
  // back through setVerifyCopies.
  verify->setChecked(CopyRun::verifyCopies());
  verify->setText(verify->isChecked() ? QStringLiteral("On") : QStringLiteral("Off"));
  connect(verify, &QPushButton::toggled, verify, [verify](bool on) {
    CopyRun::setVerifyCopies(on);
    verify->setText(on ? QStringLiteral("On") : QStringLiteral("Off"));
  });
  addRow(layout, QStringLiteral("Verify Copies"), verify);
}

void TelescopeSettingPage::followController() {
  connect(_controller->bloc(), &BlocBase::stateChanged, this, &TelescopeSettingPage::onState);
  connect(_controller, &TelescopeHomeController::messageRequested, this,
          [this](const QString& text) { SnackBar::show(this, text); });
  connect(_controller, &TelescopeHomeController::shutDownAgainRequested, this,
          &TelescopeSettingPage::askShutDownAgain);
  // The upgrade choice belongs to the controller and is announced by a signal of its own, so the
  // row follows this signal as well as onState.
  connect(_controller, &TelescopeHomeController::upgradeChoiceChanged, this,
          [this] { _upgradeRow->setVisible(upgradeOffered()); });
}

// Runs when the controller asks for it, not from a status change seen by react. Yes adds
// shuttingDownSecondTime and Cancel returns to initial. The bloc is held by QPointer because the
// callbacks run later, when it may be gone.
void TelescopeSettingPage::askShutDownAgain() {
  QPointer<TelescopeHomeBloc> bloc(_controller->bloc());
  CommonDialogs::showConfirmDialog(
      this, QStringLiteral("There are unfinished processes,continue shutting down?"), std::nullopt,
      QStringLiteral("Yes"), QStringLiteral("Cancel"),
      [bloc](QWidget* dialog) {
        DialogLayer::pop(dialog);
        if (bloc) bloc->add(ShutDownStatusChanged{ShutDownStatus::shuttingDownSecondTime});
      },
      [bloc](QWidget* dialog) {
        DialogLayer::pop(dialog);
        if (bloc) bloc->add(ShutDownStatusChanged{ShutDownStatus::initial});
      });
}

TelescopeHomeBloc* TelescopeSettingPage::bloc() const {
  return _controller->bloc();
}

bool TelescopeSettingPage::upgradeOffered() const {
  return _controller->upgradeChoice().offered();
}

bool TelescopeSettingPage::isBusy() const {
  return _veil->isActive();
}

// An unknown label gives an empty string, the same as a row without a value.
QString TelescopeSettingPage::rowValue(const QString& label) const {
  const QLabel* value = _values.value(label);
  return value ? value->text() : QString();
}

void TelescopeSettingPage::onState() {
  // Both states are copied, and _last is moved on before anything reacts. If a reaction brings
  // about another state change before it returns, the nested call then compares with `now` and
  // does not open the same dialog twice.
  const TelescopeHomeState now = _controller->bloc()->state();
  const TelescopeHomeState before = _last;
  _last = now;

  const auto info = now.statusInfo.value_or(StatusInfo{});
  const auto setValue = [this](const QString& label, const QString& text) {
    QLabel* value = _values.value(label);
    value->setText(text);
    value->setAccessibleName(label + QStringLiteral(": ") + text);
  };
  setValue(QStringLiteral("Telescope Name"), info.deviceName);
  setValue(QStringLiteral("Serial Number"), info.sn);
  setValue(QStringLiteral("Firmware"), info.firmwareVer);
  setValue(QStringLiteral("Motor"), info.motorVer);
  // A mode other than "1" or "2" leaves both segments unfilled.
  _band24->setStyleSheet(segmentStyle(now.wifiFreqMode == QStringLiteral("1"), true));
  _band5->setStyleSheet(segmentStyle(now.wifiFreqMode == QStringLiteral("2"), false));
  // The veil is started or stopped just when busy changes, so going straight from one busy status
  // to another leaves it running.
  if (busy(now) != _veil->isActive()) {
    if (busy(now))
      _veil->start();
    else
      _veil->stop();
  }
  _upgradeRow->setVisible(upgradeOffered());
  react(before, now);
}

namespace {
// A dialog button's action: closes the dialog, then adds `event` to the state machine.
template <class Event>
auto popThen(QPointer<TelescopeHomeBloc> bloc, Event event) {
  // Copies of the guarded bloc and the event live in the returned callback, which may run after
  // the calling function has ended. If the bloc is gone by then, the dialog is still closed.
  return [bloc, event](QWidget* dialog) {
    DialogLayer::pop(dialog);
    if (bloc) bloc->add(event);
  };
}
}  // namespace

// Sends the change to one handler per topic. Shutting down and deleting all data are filtered here
// by their status; the password, upgrade, export and delete-copied handlers get both states
// because they compare their own fields. The tests do not exclude each other, so one change can
// set off several handlers.
void TelescopeSettingPage::react(const TelescopeHomeState& before, const TelescopeHomeState& now) {
  if (now.shutDownStatus != before.shutDownStatus) reactToShutDown(now);
  reactToPassword(before, now);
  if (now.deleteAllDataStatus != before.deleteAllDataStatus) reactToDeleteAll(now);
  if (now.startHttpdStatus != before.startHttpdStatus &&
      now.startHttpdStatus == StartHttpdStatus::failure && !now.message.isEmpty())
    SnackBar::show(this, now.message);
  reactToUpgrade(before, now);
  reactToExport(before, now);
  reactToDeleteCopied(before, now);
}

// Expects to be called on a change of status. Cancel has to add initial: if the status stayed at
// prepare, the next click on the button would be no change, and react would show no question.
// While the shutdown runs nothing is shown here, as the veil covers that time.
void TelescopeSettingPage::reactToShutDown(const TelescopeHomeState& now) {
  const QPointer<TelescopeHomeBloc> bloc(_controller->bloc());
  if (now.shutDownStatus == ShutDownStatus::prepare)
    CommonDialogs::showConfirmDialog(
        this, QStringLiteral("Do you want to shut down now?"), std::nullopt, QStringLiteral("Yes"),
        QStringLiteral("Cancel"),
        popThen(bloc, ShutDownStatusChanged{ShutDownStatus::shuttingDown}),
        popThen(bloc, ShutDownStatusChanged{ShutDownStatus::initial}));
  else if (now.shutDownStatus == ShutDownStatus::success)
    SnackBar::show(this, QStringLiteral("Shut down success!"));
  else if (now.shutDownStatus == ShutDownStatus::failure)
    SnackBar::show(this, QStringLiteral("Shut down failed!"));
}

// Handles two separate statuses, each against its own earlier value, so a step in one does not
// repeat the other's message. A new password travels inside the modifyingPassword event; a reset
// needs no input and uses a plain question.
void TelescopeSettingPage::reactToPassword(const TelescopeHomeState& before,
                                           const TelescopeHomeState& now) {
  const QPointer<TelescopeHomeBloc> bloc(_controller->bloc());
  if (now.modifyPasswordStatus != before.modifyPasswordStatus) {
    if (now.modifyPasswordStatus == ModifyPasswordStatus::prepare)
      CommonDialogs::showInputDialog(
          this, QStringLiteral("Modify Password"), std::nullopt, QStringLiteral("Modify"),
          [bloc](QWidget* dialog, const QString& password) {
            DialogLayer::pop(dialog);
            if (bloc)
              bloc->add(
                  ModifyPasswordStatusChanged{ModifyPasswordStatus::modifyingPassword, password});
          },
          popThen(bloc, ModifyPasswordStatusChanged{ModifyPasswordStatus::initial, std::nullopt}),
          true);
    else if (now.modifyPasswordStatus == ModifyPasswordStatus::success)
      SnackBar::show(this, QStringLiteral("Modify password success!"));
    else if (now.modifyPasswordStatus == ModifyPasswordStatus::failure)
      SnackBar::show(this, QStringLiteral("Modify password failed!"));
  }

  if (now.resetPasswordStatus != before.resetPasswordStatus) {
    if (now.resetPasswordStatus == ResetPasswordStatus::prepare)
      CommonDialogs::showConfirmDialog(
          this, QStringLiteral("Do you want to reset password?"), std::nullopt,
          QStringLiteral("Yes"), QStringLiteral("Cancel"),
          popThen(bloc, ResetPasswordStatusChanged{ResetPasswordStatus::resetingPassword}),
          popThen(bloc, ResetPasswordStatusChanged{ResetPasswordStatus::initial}));
    else if (now.resetPasswordStatus == ResetPasswordStatus::success)
      SnackBar::show(this, QStringLiteral("Reset password success!"));
    else if (now.resetPasswordStatus == ResetPasswordStatus::failure)
      SnackBar::show(this, QStringLiteral("Reset password failed!"));
  }
}

// Asks twice. prepare shows a warning whose Delete button moves on to confirm; confirm asks for a
// typed phrase, and the right phrase adds delete_. Cancel in either dialog returns to initial, so
// the next attempt starts with the first question again.
void TelescopeSettingPage::reactToDeleteAll(const TelescopeHomeState& now) {
  const QPointer<TelescopeHomeBloc> bloc(_controller->bloc());
  switch (now.deleteAllDataStatus) {
    case DeleteAllDataStatus::prepare:
      CommonDialogs::showConfirmDialog(
          this, QStringLiteral("Delete All Data"),
          QStringLiteral("Warning: This operation will permanently delete all pictures and "
                         "videos on the device. Once deleted, the files cannot be recovered. "
                         "Are you sure you want to delete them?"),
          QStringLiteral("Delete"), QStringLiteral("Cancel"),
          popThen(bloc, DeleteAllDataStatusChanged{DeleteAllDataStatus::confirm, std::nullopt}),
          popThen(bloc, DeleteAllDataStatusChanged{DeleteAllDataStatus::initial, std::nullopt}));
      break;
    case DeleteAllDataStatus::confirm:
      CommonDialogs::showInputDialog(
          this, QStringLiteral("Delete All Data"),
          QStringLiteral("If you confirm that you want to delete all pictures and videos on "
                         "the device, please enter 'delete all data' and then click 'Delete'. "
                         "This operation will delete all files on the device and cannot be "
                         "undone."),
          QStringLiteral("Delete"),
          [bloc](QWidget* dialog, const QString& text) {
            DialogLayer::pop(dialog);
            if (!bloc) return;
            // The text must match exactly, capitals and spaces included. A wrong phrase adds
            // failure with its message, which comes back through the state and is shown by the
            // failure case below.
            if (text == tr::kDeletePhrase)
              bloc->add(DeleteAllDataStatusChanged{DeleteAllDataStatus::delete_, std::nullopt});
            else
              bloc->add(
                  DeleteAllDataStatusChanged{DeleteAllDataStatus::failure, tr::kDeletePhraseWrong});
          },
          popThen(bloc, DeleteAllDataStatusChanged{DeleteAllDataStatus::initial, std::nullopt}));
      break;
    case DeleteAllDataStatus::success:  // the owner tells the media views (AllDataDeleted)
    case DeleteAllDataStatus::failure:
      if (now.deleteAllDataMessage) SnackBar::show(this, *now.deleteAllDataMessage);
      break;
    default:
      break;
  }
}

// Progress counts as a change too, since the dialog must follow it while the status stays the
// same: mainUpgrading going from 0.4 to 0.5 passes the first test. The question and the messages
// depend on statusChanged, so a change of progress alone neither asks again nor repeats a message.
void TelescopeSettingPage::reactToUpgrade(const TelescopeHomeState& before,
                                          const TelescopeHomeState& now) {
  const bool statusChanged = now.upgradeStatus != before.upgradeStatus;
  if (!statusChanged && now.progress == before.progress) return;
  switch (now.upgradeStatus) {
    case UpgradeStatus::prepare:
      if (statusChanged) confirmUpgrade();
      break;
    case UpgradeStatus::mcuUpgrading:
    case UpgradeStatus::mainUpgrading:
      // confirmUpgrade has shown the dialog; if it is missing or closed, the progress is dropped
      // rather than reopening it. One dialog serves both stages, and the title tells them apart.
      if (_upgradeDialog && _upgradeDialog->isShowing()) {
        _upgradeDialog->setTitle(now.upgradeStatus == UpgradeStatus::mcuUpgrading
                                     ? QStringLiteral("Upgrading motor, please wait...")
                                     : QStringLiteral("Upgrading camera, please wait..."));
        _upgradeDialog->updateProgress(now.progress);
      }
      break;
    case UpgradeStatus::success:
      if (!statusChanged) break;
      if (_upgradeDialog) _upgradeDialog->dismiss();
      SnackBar::show(this, tr::kUpgradeSuccess);
      break;
    case UpgradeStatus::failure:
      if (!statusChanged) break;
      if (_upgradeDialog) _upgradeDialog->dismiss();
      SnackBar::show(this, now.message.isEmpty() ? tr::kUpgradeFailed : now.message);
      break;
    case UpgradeStatus::error:
      if (statusChanged) SnackBar::show(this, now.message);
      break;
    case UpgradeStatus::initial:
      break;
  }
}

// The Upgrade button's callback must show the progress dialog before it adds StartUpgrade, because
// reactToUpgrade updates a dialog that is already showing and does not open one.
void TelescopeSettingPage::confirmUpgrade() {
  const QPointer<TelescopeHomeBloc> bloc(_controller->bloc());
  const QPointer<TelescopeSettingPage> self(this);
  CommonDialogs::showConfirmDialog(
      this, QStringLiteral("Do you want to upgrade now?"),
      QStringLiteral("Do not turn off the power during the upgrade process!"),
      QStringLiteral("Upgrade"), QStringLiteral("Cancel"),
      [bloc, self](QWidget* dialog) {
        DialogLayer::pop(dialog);
        if (!bloc || !self) return;
        ProgressIndicatorDialog* progress = self->ensureUpgradeDialog();
        progress->setTitle(kPreparing);
        progress->show();
        // The dialog is reused, so a second run has to clear the bar left by the first.
        progress->updateProgress(0);
        bloc->add(StartUpgrade{UpgradeStatus::mcuUpgrading, 0.0, QString()});
      },
      popThen(bloc, StartUpgrade{UpgradeStatus::initial, 0.0, QString()}));
}

// Status, current size, total and file name are watched together, so the dialog follows the
// progress within exporting. The other cases wait for a real change of status, as in
// reactToUpgrade.
void TelescopeSettingPage::reactToExport(const TelescopeHomeState& before,
                                         const TelescopeHomeState& now) {
  const bool statusChanged = now.exportAllDataStatus != before.exportAllDataStatus;
  if (!statusChanged && now.exportAllDataCurrent == before.exportAllDataCurrent &&
      now.exportAllDataTotal == before.exportAllDataTotal &&
      now.exportAllDataFileName == before.exportAllDataFileName)
    return;
  switch (now.exportAllDataStatus) {
    case ExportAllDataStatus::prepare:
      if (statusChanged) confirmExport();
      break;
    case ExportAllDataStatus::exporting:
      if (_exportDialog && _exportDialog->isShowing()) {
        _exportDialog->setTitle(QStringLiteral("Exporting ") + now.exportAllDataFileName);
        _exportDialog->setSubtitle(CommonUtil::convertToReadableSize(now.exportAllDataCurrent) +
                                   QLatin1Char('/') +
                                   CommonUtil::convertToReadableSize(now.exportAllDataTotal));
        // 50 of 200 gives 0.25; the cast makes this a floating-point division. A total of 0 gives
        // 0.0 instead of dividing by zero.
        _exportDialog->updateProgress(now.exportAllDataTotal > 0
                                          ? static_cast<double>(now.exportAllDataCurrent) /
                                                now.exportAllDataTotal
                                          : 0.0);
      }
      break;
    case ExportAllDataStatus::success:
      if (!statusChanged) break;
      if (_exportDialog) _exportDialog->dismiss();
      SnackBar::show(this, now.exportAllDataMessage.value_or(QString()));
      // A cancelled copy can arrive as success too and is told apart by its message; it gets the
      // snack bar but no report. The directory is tested because reportExport dereferences it.
      if (now.exportAllDataMessage != ScopeLinkClient::kCopyCanceled && now.exportAllDataDir)
        reportExport(now);
      break;
    case ExportAllDataStatus::failure:
      if (statusChanged) SnackBar::show(this, now.exportAllDataMessage.value_or(QString()));
      break;
    default:
      break;
  }
}

void TelescopeSettingPage::reportExport(const TelescopeHomeState& now) {
  // What failed, and the offer to free the telescope's storage of what is now safely here.
  const QPointer<TelescopeSettingPage> self(this);
  // A chosen folder /data/out gives /data/out/TELVANE, the folder handed to the delete step. The
  // action keeps the path by value, as it may run after this function has returned.
  const QString dir = *now.exportAllDataDir + QStringLiteral("/TELVANE");
  // Without failures the text and the list are empty, and the report serves to offer the deletion.
  TransferReportDialog::open(this, {.title = now.exportAllDataMessage.value_or(QString()),
                                    .text = now.exportAllDataFailures.isEmpty()
                                                ? QString()
                                                : QStringLiteral("These files were not exported:"),
                                    .lines = now.exportAllDataFailures,
                                    .listName = QStringLiteral("Files not exported"),
                                    .actionText = kDeleteCopied,
                                    .onAction = [self, dir] {
                                      if (self) self->confirmDeleteCopied(dir);
                                    }});
}

// Escape cancels a running deletion of copied files, and accepting the key keeps it from going on
// to the parent widgets. At other times the key takes its normal way, so Escape keeps its meaning
// elsewhere.
void TelescopeSettingPage::keyPressEvent(QKeyEvent* event) {
  TelescopeHomeBloc* bloc = _controller->bloc();
  if (event->key() == Qt::Key_Escape && bloc &&
      bloc->state().deleteCopiedStatus.status == free_space::Status::deleting) {
    bloc->add(CancelDeleteCopiedFiles{});
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

// DeleteCopiedFilesSubmitted is added from the callback given to confirmDeleteCopiedFiles, not by
// opening the question. The callback holds copies of the folder and the guarded bloc, so it does
// not depend on this page.
void TelescopeSettingPage::confirmDeleteCopied(const QString& dir) {
  const QPointer<TelescopeHomeBloc> bloc(_controller->bloc());
  confirmDeleteCopiedFiles(this, dir, [bloc, dir] {
    if (bloc) bloc->add(DeleteCopiedFilesSubmitted{dir});
  });
}

// A change while the deletion still runs opens nothing; the status has to be done. Later state
// changes that carry the same finished result compare equal and so open no second report.
void TelescopeSettingPage::reactToDeleteCopied(const TelescopeHomeState& before,
                                               const TelescopeHomeState& now) {
  if (now.deleteCopiedStatus == before.deleteCopiedStatus ||
      now.deleteCopiedStatus.status != free_space::Status::done)
    return;
  const free_space::Result& r = now.deleteCopiedStatus.result;
  showDeleteCopiedReport(this, r.summaryText(), free_space::reportLines(r));
}

void TelescopeSettingPage::confirmExport() {
  const QPointer<TelescopeHomeBloc> bloc(_controller->bloc());
  const QPointer<TelescopeSettingPage> self(this);
  const ExportAllDataStatusChanged back{
      ExportAllDataStatus::initial, std::nullopt, std::nullopt, 0, 0, QString()};
  CommonDialogs::showConfirmDialog(
      this, QStringLiteral("Export All Data"),
      QStringLiteral("All pictures and videos in the device will be exported to the local "
                     "computer. The export time will depend on the total size of the "
                     "exported files. Please keep the connection between the computer and "
                     "the device normal during the export process. If you are sure to "
                     "export now, click 'Export'."),
      QStringLiteral("Export"), QStringLiteral("Cancel"),
      [bloc, self, back](QWidget* dialog) {
        DialogLayer::pop(dialog);
        if (!bloc || !self) return;
        // Back to initial before the folder is chosen: if the folder dialog is cancelled,
        // pickExportDirectory simply returns, and the next click on Export is again a change to
        // prepare.
        bloc->add(back);
        // The folder dialog runs its own loop: open it after this click has been handled.
        QTimer::singleShot(0, self, [self] {
          if (self) self->pickExportDirectory();
        });
      },
      popThen(bloc, back));
}

// Last step before the copy is requested. As with the upgrade, the dialog is shown first and the
// event added after it, since reactToExport fills a dialog that is already showing.
void TelescopeSettingPage::pickExportDirectory() {
  const QString dir = directoryPicker()(this, AppLocalizations::of().chooseDirectory());
  if (dir.isEmpty()) return;
  ProgressIndicatorDialog* progress = ensureExportDialog();
  progress->setTitle(kPreparing);
  progress->setSubtitle(QString());
  progress->show();
  progress->updateProgress(0);
  _controller->bloc()->add(
      ExportAllDataStatusChanged{ExportAllDataStatus::export_, std::nullopt, dir, 0, 0, QString()});
}

// Makes the dialog on first use, as a child of this page, and returns the same one later. It has
// no cancel button, so a running upgrade cannot be stopped from it.
ProgressIndicatorDialog* TelescopeSettingPage::ensureUpgradeDialog() {
  if (!_upgradeDialog) {
    _upgradeDialog = new ProgressIndicatorDialog(this);
    _upgradeDialog->setObjectName(QStringLiteral("UpgradeProgress"));
    _upgradeDialog->setShowCancelButton(false);
  }
  return _upgradeDialog;
}

ProgressIndicatorDialog* TelescopeSettingPage::ensureExportDialog() {
  if (!_exportDialog) {
    _exportDialog = new ProgressIndicatorDialog(this);
    _exportDialog->setObjectName(QStringLiteral("ExportProgress"));
    _exportDialog->setCancelButtonText(QStringLiteral("Cancel"));
    // The callback is set once and serves later exports too, so it holds the dialog and the bloc
    // by QPointer. Cancel dismisses the dialog before the bloc hears of it; exporting states that
    // still come in find it not showing and leave it closed.
    QPointer<TelescopeHomeBloc> bloc(_controller->bloc());
    QPointer<ProgressIndicatorDialog> dialog(_exportDialog);
    _exportDialog->setOnCancel([bloc, dialog] {
      if (dialog) dialog->dismiss();
      if (bloc) bloc->add(CancelExportAllData{});
    });
  }
  return _exportDialog;
}
