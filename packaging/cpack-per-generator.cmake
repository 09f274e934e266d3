# Read by CPack once for each generator: which components each package carries. The desktop
# files name the program by its system path and Debian's copyright file and changelog belong to
# the .deb; the tarball carries the licences and a note at the top of its one folder instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL game desktop debian)
  # dpkg-shlibdeps reads the libraries' dependency information for the package's architecture,
  # which a cross build names as dpkg-buildpackage would.
  set(ENV{DEB_HOST_ARCH} ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE})
elseif(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_COMPONENTS_ALL game archive)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
endif()
