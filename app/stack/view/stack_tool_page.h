#pragma once

#include "stack/bloc/stack_tool_state.h"

#include <qcoro/qcorotask.h>
#include <QImage>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class StackToolBloc;

// A picture scaled to fit, keeping its aspect ratio, with a caption under it.
class StackImageView : public QWidget {
  Q_OBJECT
 public:
  explicit StackImageView(QWidget* parent = nullptr);
  void setImage(const QImage& image);
  const QImage& image() const { return _image; }
  void setCaption(const QString& caption);
  QLabel* captionLabel() const { return _caption; }
  QSize sizeHint() const override { return {320, 240}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QRect pictureRect() const;
  int captionHeight() const;
  void placeCaption();
  QImage _image;
  QPixmap _scaled;  // the image at the size shown, made once per size
  QLabel* _caption;
};

// The "Stack Pictures" tool: choose an album on the telescope or files on this PC, follow the
// copy and the stacking (stage, frame n of N, Cancel), then see the stack auto-stretched beside
// the reference frame with the report, save it as FITS or TIFF and show its folder. It draws the
// state of `bloc` (which outlives it) and adds its events; the engine and the copies run off
// this thread.
class StackToolPage : public QWidget {
  Q_OBJECT
 public:
  explicit StackToolPage(StackToolBloc* bloc, QWidget* parent = nullptr);

  StackToolBloc* bloc() const { return _bloc; }
  QWidget* currentView() const;
  QWidget* chooseView() const { return _choose; }
  QWidget* progressView() const { return _progress; }
  QWidget* resultView() const { return _result; }
  QListWidget* albumList() const { return _albums; }
  QPushButton* albumButton() const { return _stackAlbum; }
  QPushButton* refreshButton() const { return _refresh; }
  QPushButton* filesButton() const { return _chooseFiles; }
  QLabel* albumsStatusLabel() const { return _albumsStatus; }
  QLabel* progressLabel() const { return _progressText; }
  QProgressBar* progressBar() const { return _bar; }
  QPushButton* cancelButton() const { return _cancel; }
  QLabel* messageLabel() const { return _message; }
  StackImageView* referenceView() const { return _reference; }
  StackImageView* stackView() const { return _stack; }
  QPlainTextEdit* reportView() const { return _report; }
  QPushButton* saveFitsButton() const { return _saveFits; }
  QPushButton* saveTiffButton() const { return _saveTiff; }
  QPushButton* showFolderButton() const { return _showFolder; }
  QPushButton* newStackButton() const { return _new; }
  QLabel* saveStatusLabel() const { return _saveStatus; }

  // The control the keyboard starts on in the current view.
  QWidget* primaryControl() const;

  // What the buttons do.
  void chooseFiles();
  void stackSelectedAlbum();
  void save(StackFileFormat format);
  void showFolder();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QCoro::Task<> runChooseFiles();
  QCoro::Task<> runSave(StackFileFormat format);
  void render();
  void renderAlbums(const StackToolState& s);
  void renderResult(const StackToolState& s);
  QString suggestedName() const;

  StackToolBloc* _bloc;
  StackToolState _shown;
  bool _first = true;
  bool _dialogOpen = false;
  QStackedWidget* _views;
  QWidget* _choose;
  QWidget* _progress;
  QWidget* _result;
  QListWidget* _albums;
  QLabel* _albumsStatus;
  QPushButton* _refresh;
  QPushButton* _stackAlbum;
  QPushButton* _chooseFiles;
  QLabel* _progressTitle;
  QLabel* _progressText;
  QProgressBar* _bar;
  QPushButton* _cancel;
  QLabel* _message;
  QWidget* _pictures;
  StackImageView* _reference;
  StackImageView* _stack;
  QPlainTextEdit* _report;
  QPushButton* _saveFits;
  QPushButton* _saveTiff;
  QPushButton* _showFolder;
  QPushButton* _new;
  QLabel* _saveStatus;
};
