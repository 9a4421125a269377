// Every picture the screens name is in the resources and draws.
#include "widget/icons.h"
#include "support/test_main.h"

#include <QGuiApplication>
#include <QImage>
#include <QTest>

// Checks icon lookup by name through three calls: an existence test, a load, and a rendering to a
// pixmap of a given size, tint and pixel ratio. A data table supplies the names, and one test body
// runs once per row, first resolving the name and then counting visible pixels in the rendering.
// Two further tests cover recolouring and the results for a name that is not there. The tests
// share no state, so they can run singly or in any order.
class IconsTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Qt Test pairs this table with draws() through the _data suffix. A picture is covered only if
  // its name is listed here.
  void draws_data() {
    QTest::addColumn<QString>("name");
    const char* names[] = {"close",
                           "telvane_logo",
                           "icon_right_arrow",
                           "ic_right_arrow",
                           "ic_exclamation_mark",
                           "ic_popup",
                           "ic_gallery",
                           "ic_snap",
                           "ic_toolbox",
                           "ic_tab_telescope",
                           "ic_tab_indicator",
                           "ic_telescope",
                           "icon_image",
                           "icon_video",
                           "icon_refresh",
                           "icon_upgrade",
                           "icon_usb_cable",
                           "icon_wifi_discover",
                           "intro_radar",
                           "intro_nonetwork",
                           "search_no_results_telvane",
                           "telescope_connected",
                           "folder_selected",
                           "divider",
                           "arrow",
                           "icon_raw_change",
                           "icon_image_pre_normal",
                           "icon_image_next_normal",
                           "icon_image_size_minus_normal",
                           "icon_image_size_plus_normal",
                           "motor_connected",
                           "motor_disconnected",
                           "lock",
                           "background",
                           "background_1",
                           "battery_0_4_nodata",
                           "battery_1_4",
                           "battery_2_4",
                           "battery_3_4",
                           "battery_4_4",
                           "wifi_0_4",
                           "wifi_1_4",
                           "wifi_2_4",
                           "wifi_3_4",
                           "wifi_4_4",
                           "storage_1_8",
                           "storage_2_8",
                           "storage_3_8",
                           "storage_4_8",
                           "storage_5_8",
                           "storage_6_8",
                           "storage_7_8"};
    // The name doubles as the row tag, so a failure report says which picture broke.
    for (const char* n : names) QTest::newRow(n) << QString::fromLatin1(n);
  }

  // Drawn at 48 logical pixels on a 2× screen: a pixmap of that size with visible pixels.
  void draws() {
    QFETCH(QString, name);
    QVERIFY(icons::exists(name));
    QVERIFY(!icons::load(name).isNull());
    const QPixmap pm = icons::pixmap(name, QSize(48, 48), {}, 2.0);
    QVERIFY(!pm.isNull());
    // QPixmap sizes are in device pixels: 48 logical at ratio 2.0 gives 96. A picture twice as
    // wide as high would pass as 96 by 48.
    QVERIFY(pm.width() <= 96 && pm.height() <= 96);
    QVERIFY(pm.width() == 96 || pm.height() == 96);  // fills the box on its longer side
    const QImage img = pm.toImage();
    // A pixmap can have the right size and still be fully transparent, so size checks alone would
    // miss an empty drawing.
    int drawn = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) drawn += qAlpha(img.pixel(x, y)) > 0;
    QVERIFY2(drawn > 0, "nothing drawn");
  }

  // A tint recolours every drawn pixel and keeps the transparent ones.
  void tint() {
    const QImage img =
        icons::pixmap(QStringLiteral("close"), QSize(24, 24), Qt::red, 1.0).toImage();
    bool sawInk = false;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x) {
        const QRgb px = img.pixel(x, y);
        // Colour means nothing at zero alpha. Partly transparent edge pixels are still checked,
        // since pure red has no green or blue at any opacity.
        if (qAlpha(px) == 0) continue;
        sawInk = true;
        QCOMPARE(qGreen(px), 0);
        QCOMPARE(qBlue(px), 0);
      }
    // Without this, a blank image would pass by skipping the whole loop body.
    QVERIFY(sawInk);
    // The middle of the left edge lies outside the drawn shape; a tint that flooded the whole
    // square would show here.
    QVERIFY(qAlpha(img.pixel(0, 12)) == 0);
  }

  void unknownName() {
    QVERIFY(!icons::exists(QStringLiteral("no_such_icon")));
    // An unknown name yields a null result that callers can test with isNull().
    QVERIFY(icons::pixmap(QStringLiteral("no_such_icon"), QSize(10, 10)).isNull());
    QVERIFY(icons::load(QStringLiteral("no_such_icon")).isNull());
  }
};

TELVANE_TEST_MAIN(IconsTest)
#include "icons_test.moc"
