# The sources of the checks of two installation trees (tree_check.h): standard C++ over
# the format library, nothing of the updater's platform. The
# package tool's library and the tree checker (tree_checker/, a project of its own that
# make-update builds first, in seconds) both compile this one list.
set(QZ_TREE_CHECK_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/command_line.cpp
  ${CMAKE_CURRENT_LIST_DIR}/installation_tree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_executable_checks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_arguments.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tree_comparison.cpp
)
