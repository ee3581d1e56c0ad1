# The package check's sources, relative to the project's root: its own files, and the
# updater's rules that it applies (the Dest rule, the profile reader, the SZDD decoder),
# all pure standard C++. tools/package compiles the check into the package tool;
# cmake/QZPackage.cmake compiles it with the build machine's compiler into the checker
# that the build runs before it embeds a package.
set(QZ_PACKAGE_CHECK_SOURCES
  tools/package/package_check.cpp
  tools/package/manifest_check.cpp
  tools/package/payload_check.cpp
  tools/package/chunk_names.cpp
  tools/package/accepted_builds.cpp
)
set(QZ_PACKAGE_CHECK_RULE_SOURCES
  src/apply/dest_rules.cpp
)
# The posix backend's pure parsers; the posix platform library holds them already.
set(QZ_PACKAGE_CHECK_PARSER_SOURCES
  src/platform/posix/parsers/profile_text.cpp
  src/platform/posix/parsers/profile_values.cpp
  src/platform/posix/parsers/szdd_decoder.cpp
)
