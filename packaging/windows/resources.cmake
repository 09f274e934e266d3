# The resources that every Windows build of dovrane.exe carries (dovrane.rc.in): the icon, drawn
# at build time in every size by packaging/icons/make-icons.py, the version information from
# this project's version, and the application manifest (dovrane.exe.manifest.in). Nothing in
# them depends on the time of the build, so the same sources make the same resources.

enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(dovrane_resources ${PROJECT_BINARY_DIR}/resources)
set(dovrane_icon ${dovrane_resources}/dovrane.ico)
set(dovrane_manifest ${dovrane_resources}/dovrane.exe.manifest)
set(dovrane_vendor "The Dovrane developers")
# The licence's name and the copyright line, as LICENSE gives them.
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE dovrane_licence LIMIT_COUNT 1)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE dovrane_copyright REGEX "^Copyright " LIMIT_COUNT 1)

add_custom_command(OUTPUT ${dovrane_icon}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/icons/make-icons.py --ico ${dovrane_icon}
  DEPENDS ${PROJECT_SOURCE_DIR}/packaging/icons/make-icons.py
  COMMENT "Drawing the program's icon"
  VERBATIM)
configure_file(${CMAKE_CURRENT_LIST_DIR}/dovrane.exe.manifest.in ${dovrane_manifest} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/dovrane.rc.in ${dovrane_resources}/dovrane.rc @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)

target_sources(dovrane PRIVATE ${dovrane_resources}/dovrane.rc)
set_source_files_properties(${dovrane_resources}/dovrane.rc PROPERTIES OBJECT_DEPENDS "${dovrane_icon};${dovrane_manifest}")
