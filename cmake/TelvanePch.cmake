# Precompiled headers: the standard, Qt and library headers that most units include, parsed once
# per target instead of once per unit (parsing them is most of a unit's compile time).
#   core: app_core (JSON, QCoro and Qt Core make up most of what its units parse)
#   test: core + the Widgets headers + Qt Test, built once in test_support and reused by every
#         test program
# `app` has none: loading a ~230 MB header (with debug information) cost its small widget units
# more than parsing their headers did (docs/PERFORMANCE.md, "Test command").
# A unit never relies on them: every source still includes what it uses.
set(TELVANE_PCH_CORE
  <algorithm> <chrono> <functional> <memory> <optional> <string> <utility> <variant> <vector>
  <QByteArray> <QCoreApplication> <QDir> <QFile> <QFileInfo> <QList> <QObject> <QPointer>
  <QString> <QStringList> <QTimer> <QUrl> <nlohmann/json.hpp> <qcoro/qcorotask.h>)
set(TELVANE_PCH_UI
  <QAbstractButton> <QColor> <QHBoxLayout> <QKeyEvent> <QLabel> <QMouseEvent> <QPainter>
  <QPainterPath> <QVBoxLayout> <QWidget>)
set(TELVANE_PCH_TEST <QSignalSpy> <QTemporaryDir> <QTest>)

# The file AUTOMOC makes for a target; empty when every Q_OBJECT sits in an included .moc.
function(_telvane_pch_mocs target)
  get_target_property(_dir ${target} BINARY_DIR)
  set_source_files_properties("${_dir}/${target}_autogen/mocs_compilation.cpp"
    PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endfunction()

# telvane_precompile(<target> core|test): gives <target> its own precompiled header.
function(telvane_precompile target kind)
  set(_headers ${TELVANE_PCH_CORE})
  if(kind STREQUAL "test")
    list(APPEND _headers ${TELVANE_PCH_UI} ${TELVANE_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${_headers})
endfunction()

# telvane_reuse_pch(<target> <from>): <target> uses the precompiled header of <from>; both must
# be compiled with the same Qt modules and definitions (GCC rejects the header otherwise, and
# -Winvalid-pch with -Werror makes that an error).
function(telvane_reuse_pch target from)
  target_precompile_headers(${target} REUSE_FROM ${from})
  # Test programs keep their Q_OBJECT classes in the .cpp: the AUTOMOC unit is empty and
  # loading the header would cost more than it saves.
  _telvane_pch_mocs(${target})
endfunction()
