#pragma once

#include "widget/dialog_box.h"

#include <QAbstractButton>
#include <QString>

#include <optional>

class QLabel;

// A square button showing only an icon, with a grey pressed look (pointer down until pointer up
// or cancel).
class IconButton : public QAbstractButton {
  Q_OBJECT
 public:
  IconButton(const QString& iconName, QSize iconSize, QWidget* parent = nullptr);
  bool isPressed() const { return isDown(); }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _iconName;
  QSize _iconSize;
};

// The about dialog: close button, product logo, the product's title in the active language
// ("Telvane Desktop"), "v " + version and the legal notice.
class AboutAppDialog : public DialogBox {
  Q_OBJECT
 public:
  static QString legalNotice();

  IconButton* closeButton() const { return _close; }
  QLabel* titleLabel() const { return _title; }
  QLabel* versionLabel() const { return _version; }

 private:
  friend class AboutAppDialogBuilder;
  explicit AboutAppDialog(const std::optional<QString>& version);

  IconButton* _close;
  QLabel* _title;
  QLabel* _version;
};

class AboutAppDialogBuilder {
 public:
  AboutAppDialogBuilder& version(std::optional<QString> version);
  AboutAppDialog* build() const;

 private:
  std::optional<QString> _version;
};
