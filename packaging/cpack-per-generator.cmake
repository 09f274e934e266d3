# Read by CPack once for each generator: which components each package carries. Both carry the
# icons. The desktop files that name the program by its system path and Debian's copyright file
# and changelog belong to the .deb; the tarball carries the licences, a note and the script that
# adds it to the menu at the top of its one folder, and a desktop entry for that script instead.
# Also where CPack's archive writer gets the locale it needs.

# The archive writer reads the paths it packs through the locale's character set, and fails on a
# folder whose name has a non-ASCII letter unless that is UTF-8; a bare root, a minimal container
# or a CI runner sets no locale at all. C.UTF-8 is on every Debian system.
execute_process(COMMAND locale charmap OUTPUT_VARIABLE dovrane_charmap OUTPUT_STRIP_TRAILING_WHITESPACE
                ERROR_QUIET)
if(NOT dovrane_charmap STREQUAL "UTF-8")
  set(ENV{LC_ALL} C.UTF-8)
endif()

if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL game icons desktop debian)
  # dpkg-shlibdeps reads the libraries' dependency information for the package's architecture,
  # which a cross build names as dpkg-buildpackage would.
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL game icons archive)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
