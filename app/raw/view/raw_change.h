#pragma once

#include <qcoro/qcorotask.h>
#include <QAbstractButton>
#include <QString>
#include <QWidget>

class LoadingVeil;
class QComboBox;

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
class RawDropArea : public QAbstractButton {
  Q_OBJECT
 public:
  explicit RawDropArea(QWidget* parent = nullptr);
  static QString label();
  QSize sizeHint() const override { return {480, 280}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The RAW conversion tool: the ISP switch with its information dialog, the output format, and
// the drop area that runs a batch: choose files, choose a folder, convert them one after
// another on a worker thread under the busy overlay, then tell how many converted.
class RawChangePage : public QWidget {
  Q_OBJECT
 public:
  explicit RawChangePage(QWidget* parent = nullptr);
  ~RawChangePage() override;

  static QString infoText();

  bool enableISP() const;
  bool converting() const { return _converting; }
  QString format() const { return _format; }

  ToggleSwitch* ispSwitch() const { return _isp; }
  InfoButton* infoButton() const { return _info; }
  QComboBox* formatBox() const { return _formats; }
  RawDropArea* dropArea() const { return _drop; }
  LoadingVeil* busyVeil() const { return _veil; }

  // What a tap on the drop area does.
  void startBatch();
  void showInfoDialog();

 Q_SIGNALS:
  // The batch is over (also when the user cancelled the folder dialog), with the message shown.
  void batchEnded(const QString& message);

 private:
  QCoro::Task<> runBatch();
  void setConverting(bool converting);
  void endBatch(const QString& message);

  ToggleSwitch* _isp;
  InfoButton* _info;
  QComboBox* _formats;
  RawDropArea* _drop;
  LoadingVeil* _veil;
  bool _converting = false;
  bool _choosing = false;
  QString _format = QStringLiteral("tiff");
};
