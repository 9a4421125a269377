#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QString>
#include <QWidget>

class LoadingVeil;
class QComboBox;
class QLabel;
class QPushButton;
class RawBatchRunner;
struct RawBatchResult;

// The "Enable ISP" switch: a pill that turns the accent colour when on.
class ToggleSwitch : public QAbstractButton {
  Q_OBJECT
 public:
  explicit ToggleSwitch(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {44, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The information button: the "info" icon (20 px) in the accent colour.
class InfoButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit InfoButton(QWidget* parent = nullptr);
  QSize sizeHint() const override { return {24, 24}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The dashed area that starts a conversion: the arrow and "Click here to convert your RAWs".
// Enter and Space press it; it lights up while RAW files are dragged over the page.
class RawDropArea : public QAbstractButton {
  Q_OBJECT
 public:
  explicit RawDropArea(QWidget* parent = nullptr);
  static QString label();
  QSize sizeHint() const override { return {480, 280}; }
  void setDragHover(bool hover);
  bool dragHover() const { return _dragHover; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool _dragHover = false;
};

// What the busy overlay shows under its spinner while a batch converts: which file of how many,
// and "Cancel" (Enter or Escape while it has the focus).
class RawBusyPanel : public QWidget {
  Q_OBJECT
 public:
  explicit RawBusyPanel(QWidget* veil);
  QLabel* progressLabel() const { return _label; }
  QPushButton* cancelButton() const { return _cancel; }
  void showProgress(const QString& text, bool canCancel);

 Q_SIGNALS:
  void cancelRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void place();
  QLabel* _label;
  QPushButton* _cancel;
};

// The RAW conversion tool: the ISP switch with its information dialog, the output format, and
// the drop area that runs a batch: choose files (or drop them), choose a folder, and hand them
// to the runner, which converts them on worker threads, two files at a time. The busy overlay
// covers the page while the runner converts, also when the page is opened again during a batch;
// the end message is shown in the window wherever the person is by then.
class RawChangePage : public QWidget {
  Q_OBJECT
 public:
  explicit RawChangePage(RawBatchRunner* runner, QWidget* parent = nullptr);
  ~RawChangePage() override;

  static QString infoText();

  bool enableISP() const;
  // A batch is being prepared on this page or the runner converts one.
  bool converting() const;
  QString format() const { return _format; }

  ToggleSwitch* ispSwitch() const { return _isp; }
  InfoButton* infoButton() const { return _info; }
  QComboBox* formatBox() const { return _formats; }
  RawDropArea* dropArea() const { return _drop; }
  LoadingVeil* busyVeil() const { return _veil; }
  RawBusyPanel* busyPanel() const { return _busy; }

  // What a tap on the drop area does.
  void startBatch();
  // What dropping files does: the RAW files among `paths` go straight to the folder dialog.
  void startBatchWith(const QStringList& paths);
  void showInfoDialog();

  // Tells the person how a batch ended, in the window that holds `page` (or the current window
  // when the page has gone): the snack bar with rawBatchMessage and, when files failed, a dialog
  // with one sentence per failed file.
  static void announceBatchEnd(RawChangePage* page, const RawBatchResult& result);

 Q_SIGNALS:
  // The batch is over (also when the user cancelled the folder dialog), with the message shown.
  void batchEnded(const QString& message);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  QCoro::Task<> runBatch(QStringList dropped);
  void setPreparing(bool preparing);
  void updateBusy();
  void endBatch(const QString& message);

  RawBatchRunner* _runner;
  ToggleSwitch* _isp;
  InfoButton* _info;
  QComboBox* _formats;
  RawDropArea* _drop;
  LoadingVeil* _veil;
  RawBusyPanel* _busy;
  bool _preparing = false;
  bool _choosing = false;
  QString _format = QStringLiteral("tiff");
};
