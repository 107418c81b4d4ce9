# The two wings of a folder and the rule that keeps them apart.
#
#   ravelmon_wings(NAME [LOGIC_LINKS libs...] [UI_LINKS libs...])
#
# makes ravelmon_NAME from the folder's own *.cpp/*.h (linking the platform core) and, when
# the folder has a ui/ subfolder, ravelmon_NAME_ui from ui/*.cpp/*.h (linking the logic wing
# and the platform's ui library).

set_property(GLOBAL PROPERTY RAVELMON_LOGIC_TARGETS "")

# Precompiled headers: the Qt headers nearly every source reaches are parsed once per wing
# instead of once per file. One set for the logic (Core, Gui, Sql: never Widgets), one for
# the windows; the platform's libraries build them and the other libraries of the same wing
# reuse them (their compile flags match). On: -DRAVELMON_PCH=ON (see README: slower here).
option(RAVELMON_PCH "Precompile the common Qt headers" OFF)
set(RAVELMON_PCH_LOGIC
  <QByteArray> <QDate> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QImage> <QList> <QLocale>
  <QMap> <QObject> <QPointer> <QRegularExpression> <QSet> <QSqlDatabase> <QSqlError> <QSqlQuery>
  <QSqlRecord> <QString> <QStringList> <QTime> <QTimer> <QVariant> <QVariantMap>
  <algorithm> <array> <functional> <map> <memory> <optional> <set> <vector>)
set(RAVELMON_PCH_WINDOWS ${RAVELMON_PCH_LOGIC}
  <QAction> <QCheckBox> <QComboBox> <QDialog> <QFileDialog> <QFormLayout> <QGridLayout>
  <QGroupBox> <QHBoxLayout> <QHeaderView> <QLabel> <QLineEdit> <QMainWindow> <QMenu>
  <QPainter> <QPlainTextEdit> <QPrinter> <QPushButton> <QSpinBox> <QTabWidget> <QTableView>
  <QToolButton> <QVBoxLayout> <QWidget>)

#   ravelmon_precompile(target HEADERS headers...)   builds a precompiled header for target
#   ravelmon_precompile(target REUSE owner)          uses owner's
function(ravelmon_precompile target)
  cmake_parse_arguments(P "" "REUSE" "HEADERS" ${ARGN})
  if(NOT RAVELMON_PCH)
    return()
  endif()
  if(P_REUSE)
    target_precompile_headers(${target} REUSE_FROM ${P_REUSE})
  else()
    target_precompile_headers(${target} PRIVATE ${P_HEADERS})
  endif()
endfunction()

function(ravelmon_wings name)
  cmake_parse_arguments(W "" "" "LOGIC_LINKS;UI_LINKS;EXTRA_SOURCES" ${ARGN})
  file(GLOB logic_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(ravelmon_${name} STATIC ${logic_sources} ${W_EXTRA_SOURCES})
  target_link_libraries(ravelmon_${name} PUBLIC ravelmon_platform ${W_LOGIC_LINKS})
  ravelmon_logic_target(ravelmon_${name})
  ravelmon_precompile(ravelmon_${name} REUSE ravelmon_platform)
  file(GLOB ui_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/ui/*.h)
  if(ui_sources)
    add_library(ravelmon_${name}_ui STATIC ${ui_sources})
    target_link_libraries(ravelmon_${name}_ui PUBLIC ravelmon_${name} ravelmon_platform_ui ${W_UI_LINKS})
    ravelmon_precompile(ravelmon_${name}_ui REUSE ravelmon_platform_ui)
  endif()
endfunction()

function(ravelmon_logic_target target)
  set_property(GLOBAL APPEND PROPERTY RAVELMON_LOGIC_TARGETS ${target})
endfunction()

# Everything a target links, directly or through other targets of ours.
function(_ravelmon_reach target out)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(TARGET ${t})
      get_target_property(libs ${t} LINK_LIBRARIES)
      if(libs)
        foreach(l ${libs})
          if(NOT l IN_LIST seen)
            list(APPEND todo ${l})
          endif()
        endforeach()
      endif()
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(ravelmon_check_logic_wings)
  get_property(targets GLOBAL PROPERTY RAVELMON_LOGIC_TARGETS)
  foreach(t ${targets})
    _ravelmon_reach(${t} reach)
    foreach(l ${reach})
      if(l MATCHES "^Qt6::(Widgets|PrintSupport|Charts)$" OR l MATCHES "^ravelmon_.*_ui$")
        message(FATAL_ERROR "${t} is a logic library but links ${l}: windows belong in a ui/ folder")
      endif()
    endforeach()
  endforeach()
endfunction()
