# The Qt headers that most sources of the window include, precompiled once for the libraries of
# the window and once for each of their test programs (with GoogleTest), rather than parsed again
# for every source: parsing them took a third of such a source's time in the sanitizer build. The
# headless test programs precompile GoogleTest's header alone: parsing it took over a second of
# each test source's compile under the sanitizers, a quarter of those programs' compile time.
# The headless libraries have none: their std headers cost too little to pay for loading a
# precompiled header. Every header still compiles on its own (scripts/check-layers);
# KELVO_PCH=OFF builds without them, so that a source that leans on one it does not include shows.
option(KELVO_PCH "Precompile the Qt and GoogleTest headers of the window's libraries and the tests" ON)
set(KELVO_QT_PCH_HEADERS
  <QAction> <QApplication> <QCheckBox> <QComboBox> <QFormLayout> <QGroupBox> <QHBoxLayout>
  <QHeaderView> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMenu> <QPainter> <QPlainTextEdit>
  <QPushButton> <QRadioButton> <QTabWidget> <QTimer> <QTreeWidget> <QVBoxLayout>)

# ccache caches a compilation with a precompiled header only when told that the header's macros
# and the time macros need not be hashed, and that the header's fresh time stamps do not matter.
function(kelvo_pch_launcher target)
  get_target_property(launcher ${target} CXX_COMPILER_LAUNCHER)
  if(launcher MATCHES "ccache")
    set_property(TARGET ${target} PROPERTY CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${launcher})
  endif()
endfunction()

# Gives target the precompiled Qt headers: its own, with EXTRA headers after them, or, with FROM,
# those of another target whose flags and macros are the same. Each test program has its own: Qt's
# test library defines the folders of the program as macros.
function(kelvo_qt_pch target)
  cmake_parse_arguments(ARG "" "FROM" "EXTRA" ${ARGN})
  if(NOT KELVO_PCH OR NOT TARGET ${target})
    return()
  endif()
  if(ARG_FROM)
    target_precompile_headers(${target} REUSE_FROM ${ARG_FROM})
  else()
    target_precompile_headers(${target} PRIVATE ${KELVO_QT_PCH_HEADERS} ${ARG_EXTRA})
  endif()
  kelvo_pch_launcher(${target})
endfunction()

# Gives a headless test program GoogleTest's header precompiled, its own: the programs differ in
# their macros. Only in a build without optimisation: at -O1 (the ThreadSanitizer build) GCC 12
# reports its array-bounds false positive in std::string's copies inlined from the precompiled
# header, which it keeps quiet when the header is parsed with the source.
function(kelvo_gtest_pch target)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(flags "${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${config}}")
  if(NOT KELVO_PCH OR NOT TARGET ${target} OR flags MATCHES "-O([1-9]|s|z|g|fast)")
    return()
  endif()
  target_precompile_headers(${target} PRIVATE <gtest/gtest.h>)
  kelvo_pch_launcher(${target})
endfunction()
