#pragma once

#include <QWidget>

class QLabel;
class TapIcon;
class UnifiedBackButton;

// The header bar of the pictures and videos homes: 50 high on a translucent dark strip; at the
// left "Back" (while a folder or album is open) or the product logo, at the right the refresh
// symbol.
class MediaHomeBar : public QWidget {
  Q_OBJECT
 public:
  explicit MediaHomeBar(QWidget* parent = nullptr);

  void setBackVisible(bool visible);
  bool isBackVisible() const;
  UnifiedBackButton* backButton() const { return _back; }
  QLabel* logo() const { return _logo; }
  TapIcon* refreshButton() const { return _refresh; }

 Q_SIGNALS:
  void backTapped();
  void refreshTapped();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UnifiedBackButton* _back;
  QLabel* _logo;
  TapIcon* _refresh;
};
