# Precompiled headers. Qt's and the standard library's headers are most of what every translation
# unit parses (over 100 000 lines each), so each kind of code parses them once per build.
#
# vexo_precompile(<target> KIND core|widgets|app|ui|test): <target> precompiles the set of that kind.
# vexo_precompile(<target> REUSE_FROM <other>): <target> uses <other>'s. That needs the very same
# compile flags and definitions, down to the QT_*_LIB of every linked Qt module and the kind of
# target (a library's -fPIC against an executable's -fPIE); -Winvalid-pch warns about a mismatch.
# Targets of a few files go without: building the header costs what it would save.
# VEXO_PCH=OFF turns them off, for example to check that every file includes what it uses.
option(VEXO_PCH "Use precompiled headers" ON)

set(VEXO_PCH_CORE
    <algorithm> <array> <chrono> <cmath> <functional> <map> <memory> <optional> <utility> <vector>
    <QByteArray> <QCborArray> <QCborMap> <QCborValue> <QCoreApplication> <QDateTime> <QDebug> <QDir>
    <QFile> <QFileInfo> <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QMap>
    <QObject> <QPointer> <QSet> <QString> <QStringList> <QTimer> <QUrl> <QVariant>)
set(vexo_pch_widgets
    <QApplication> <QBoxLayout> <QEvent> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QPainter>
    <QPainterPath> <QPixmap> <QPushButton> <QWidget>)
set(VEXO_PCH_WIDGETS ${VEXO_PCH_CORE} ${vexo_pch_widgets})
# The app's own code also awaits coroutines everywhere.
set(VEXO_PCH_APP ${VEXO_PCH_CORE} <qcoro/qcorotask.h>)
set(VEXO_PCH_UI ${VEXO_PCH_APP} ${vexo_pch_widgets})
set(VEXO_PCH_TEST ${VEXO_PCH_UI} <gtest/gtest.h> <QSignalSpy> <QTemporaryDir> <QTest>)

function(vexo_precompile target)
    cmake_parse_arguments(ARG "" "KIND;REUSE_FROM" "" ${ARGN})
    if(NOT VEXO_PCH)
        return()
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
        return()
    endif()
    if(ARG_REUSE_FROM)
        get_target_property(other_type ${ARG_REUSE_FROM} TYPE)
        if(NOT other_type STREQUAL "INTERFACE_LIBRARY")
            target_precompile_headers(${target} REUSE_FROM ${ARG_REUSE_FROM})
        endif()
        return()
    endif()
    string(TOUPPER "${ARG_KIND}" kind)
    if(NOT DEFINED VEXO_PCH_${kind})
        message(FATAL_ERROR "vexo_precompile: unknown KIND ${ARG_KIND}")
    endif()
    target_precompile_headers(${target} PRIVATE ${VEXO_PCH_${kind}})
endfunction()
