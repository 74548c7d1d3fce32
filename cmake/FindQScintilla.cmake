# Finds QScintilla for Qt 6 and wraps it in the imported target QScintilla::QScintilla.
# Debian's package ships neither a CMake config nor a pkg-config file: the
# library is libqscintilla2_qt6 and the headers sit in Qsci/ under Qt 6's
# include folder. Needs Qt6::Widgets to be found first.
#
# Result variables: QScintilla_FOUND, QScintilla_INCLUDE_DIR, QScintilla_LIBRARY.

set(_qsci_hints)
if(TARGET Qt6::Core)
  get_target_property(_qsci_qt_includes Qt6::Core INTERFACE_INCLUDE_DIRECTORIES)
  foreach(_dir IN LISTS _qsci_qt_includes)
    list(APPEND _qsci_hints "${_dir}" "${_dir}/..")
  endforeach()
endif()

find_path(QScintilla_INCLUDE_DIR
  NAMES Qsci/qsciscintilla.h
  HINTS ${_qsci_hints}
  PATH_SUFFIXES qt6 ${CMAKE_LIBRARY_ARCHITECTURE}/qt6)
find_library(QScintilla_LIBRARY NAMES qscintilla2_qt6)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(QScintilla
  REQUIRED_VARS QScintilla_LIBRARY QScintilla_INCLUDE_DIR)

if(QScintilla_FOUND AND NOT TARGET QScintilla::QScintilla)
  add_library(QScintilla::QScintilla SHARED IMPORTED)
  set_target_properties(QScintilla::QScintilla PROPERTIES
    IMPORTED_LOCATION "${QScintilla_LIBRARY}"
    # A system include folder, so that warnings in its headers don't fail our
    # -Werror builds.
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${QScintilla_INCLUDE_DIR}"
    INTERFACE_INCLUDE_DIRECTORIES "${QScintilla_INCLUDE_DIR}"
    INTERFACE_COMPILE_DEFINITIONS QSCINTILLA_DLL
    INTERFACE_LINK_LIBRARIES Qt6::Widgets)
endif()
mark_as_advanced(QScintilla_INCLUDE_DIR QScintilla_LIBRARY)
