# The game's distribution packages, a relocatable .tar.gz and a .deb, made by CPack from one
# build configured with -DDOVRANE_PACKAGED=ON (see packaging/build-packages).
#
# Both lay the game out as Debian lays out games: the program in games/, its data in
# share/games/dovrane/. The packaged program finds its data from its own location through the
# fixed relative path between the two, so the .deb (/usr/games -> /usr/share/games/dovrane) and
# the unpacked tarball (<folder>/games -> <folder>/share/games/dovrane) work alike, wherever the
# tarball was unpacked. A development build (the default) never looks for a package directory
# and reads its font from the working directory.
#
# The .deb uses Debian's own SDL2 and SDL2_ttf, as Debian expects. The tarball is built in a
# configuration of its own (-DDOVRANE_PACKAGES=TGZ -DDOVRANE_PORTABLE_LIBRARIES=<prefix>)
# against the libraries of packaging/third-party/build-linux, which need nothing but glibc: it
# carries them in lib/ and finds them there through its run path, and has the C++ runtime linked
# in, so that it runs on any current Linux desktop.

set(DOVRANE_INSTALL_GAMESDIR games)
set(DOVRANE_INSTALL_DATADIR share/games/dovrane)
set(DOVRANE_INSTALL_DOCDIR share/doc/dovrane)
# Where the .deb installs; the desktop entry names the program by its installed path, since not
# every session puts /usr/games on the PATH.
set(DOVRANE_SYSTEM_PREFIX /usr)
set(DOVRANE_CONTACT "The Dovrane developers <dovrane@example.org>" CACHE STRING
    "Maintainer of the packages, as Name <address>")

if(NOT DOVRANE_PACKAGED)
  return()
endif()

set(DOVRANE_PACKAGES "TGZ;DEB" CACHE STRING "The packages that a packaged build makes: TGZ, DEB or both")
if(DOVRANE_PORTABLE_LIBRARIES AND "DEB" IN_LIST DOVRANE_PACKAGES)
  message(FATAL_ERROR "The .deb uses Debian's SDL2 and SDL2_ttf: make it in a configuration without "
                      "DOVRANE_PORTABLE_LIBRARIES (-DDOVRANE_PACKAGES=DEB), and the tarball in one with it "
                      "(-DDOVRANE_PACKAGES=TGZ)")
endif()

cmake_path(RELATIVE_PATH DOVRANE_INSTALL_DATADIR BASE_DIRECTORY ${DOVRANE_INSTALL_GAMESDIR}
           OUTPUT_VARIABLE dovrane_data_from_executable)
set_property(SOURCE game/asset_path.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             DOVRANE_PACKAGED DOVRANE_DATA_FROM_EXECUTABLE="${dovrane_data_from_executable}")

# The target's names, by its multiarch triplet (set by the cross toolchains in cmake/toolchains/,
# found from the compiler in a native build): Debian's architecture for the .deb, and the name
# the tarball carries: the processor's, as uname -m gives it, except for 32-bit ARM, where one
# package serves boards that call themselves armv7l, armv8l or aarch64 alike.
set(dovrane_architectures
    "x86_64-linux-gnu amd64 x86_64"
    "aarch64-linux-gnu arm64 aarch64"
    "arm-linux-gnueabihf armhf armhf")
set(DOVRANE_DEB_ARCH)
foreach(entry IN LISTS dovrane_architectures)
  separate_arguments(entry)
  list(GET entry 0 triplet)
  if(triplet STREQUAL "${CMAKE_LIBRARY_ARCHITECTURE}")
    list(GET entry 1 DOVRANE_DEB_ARCH)
    list(GET entry 2 DOVRANE_ARCHIVE_ARCH)
  endif()
endforeach()
if(NOT DOVRANE_DEB_ARCH)
  message(FATAL_ERROR "No packages for the target \"${CMAKE_LIBRARY_ARCHITECTURE}\": "
                      "packaging/packaging.cmake knows amd64, arm64 and armhf")
endif()
# The processor the tarball's note names, in words a player can match to a machine.
set(dovrane_processors
    "amd64=a 64-bit PC: an x86_64 processor (Intel or AMD)"
    "arm64=64-bit ARM: an aarch64 processor (ARMv8 or newer) on 64-bit Linux"
    "armhf=32-bit ARM with hardware floating point (armhf): ARMv7 or newer")
foreach(entry IN LISTS dovrane_processors)
  if(entry MATCHES "^${DOVRANE_DEB_ARCH}=(.*)$")
    set(DOVRANE_ARCHIVE_PROCESSOR "${CMAKE_MATCH_1}")
  endif()
endforeach()

# Built as Debian builds its own packages, hardened (as far as the target supports it).
include(CheckCXXCompilerFlag)
set(dovrane_hardening -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2 -fstack-protector-strong)
foreach(flag IN ITEMS -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "DOVRANE_HAS${flag}" flag_known)
  check_cxx_compiler_flag(${flag} ${flag_known})
  if(${flag_known})
    list(APPEND dovrane_hardening ${flag})
  endif()
endforeach()
foreach(target IN ITEMS dovrane_core dovrane)
  target_compile_options(${target} PRIVATE ${dovrane_hardening})
endforeach()
target_link_options(dovrane PRIVATE -Wl,-z,relro -Wl,-z,now -Wl,--as-needed)
# Reproducible: no trace of the folders it was built in, in the code or in the build ID.
foreach(target IN ITEMS dovrane_core dovrane)
  target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                                           -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endforeach()

# The release: version and date come from the top entry of the changelog, which must match the
# project's version.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog dovrane_changelog_top LIMIT_COUNT 1)
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/changelog dovrane_changelog_trailer REGEX "^ -- " LIMIT_COUNT 1)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/changelog
             ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/assets/OFL.txt)
if(NOT dovrane_changelog_top MATCHES "^dovrane \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog starts with \"${dovrane_changelog_top}\", "
                      "not with an entry for version ${PROJECT_VERSION}")
endif()
if(NOT dovrane_changelog_trailer MATCHES ">  [A-Z][a-z][a-z], ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: cannot read the date of the top entry from \"${dovrane_changelog_trailer}\"")
endif()
set(dovrane_day ${CMAKE_MATCH_1})
set(dovrane_year ${CMAKE_MATCH_3})
set(dovrane_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND dovrane_months ${CMAKE_MATCH_2} dovrane_month)
if(dovrane_month LESS 0)
  message(FATAL_ERROR "packaging/changelog: \"${CMAKE_MATCH_2}\" is no month")
endif()
math(EXPR dovrane_month "${dovrane_month} + 1")
if(dovrane_month LESS 10)
  string(PREPEND dovrane_month 0)
endif()
if(dovrane_day LESS 10)
  string(REGEX REPLACE "^0?" "0" dovrane_day ${dovrane_day})
endif()
set(DOVRANE_RELEASE_DATE ${dovrane_year}-${dovrane_month}-${dovrane_day})

# Indents a licence text as the body of a paragraph of a Debian copyright file.
function(dovrane_copyright_body text out_var)
  string(REGEX REPLACE "[ \t]+\n" "\n" text "${text}")
  string(STRIP "${text}" text)
  string(REPLACE "\n" "\n " text " ${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")
  string(REGEX REPLACE "\n \n" "\n .\n" text "${text}")  # a second pass for runs of blank lines
  set(${out_var} "${text}" PARENT_SCOPE)
endfunction()

file(READ ${PROJECT_SOURCE_DIR}/LICENSE dovrane_licence)
string(FIND "${dovrane_licence}" "Permission is hereby granted" dovrane_grant)
string(SUBSTRING "${dovrane_licence}" ${dovrane_grant} -1 dovrane_licence)
dovrane_copyright_body("${dovrane_licence}" DOVRANE_EXPAT_TEXT)
file(READ ${PROJECT_SOURCE_DIR}/assets/OFL.txt dovrane_font_licence)
dovrane_copyright_body("${dovrane_font_licence}" DOVRANE_OFL_TEXT)

set(DOVRANE_DESKTOP_EXEC ${DOVRANE_SYSTEM_PREFIX}/${DOVRANE_INSTALL_GAMESDIR}/dovrane)
set(dovrane_staging ${PROJECT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/copyright.in ${dovrane_staging}/copyright @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.dovrane.Dovrane.desktop.in
               ${dovrane_staging}/org.dovrane.Dovrane.desktop @ONLY)
# The tarball's copy names the program by its bare name; install-menu-entry writes the folder's
# real path in its place.
set(DOVRANE_DESKTOP_EXEC dovrane)
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.dovrane.Dovrane.desktop.in
               ${dovrane_staging}/archive/org.dovrane.Dovrane.desktop @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/org.dovrane.Dovrane.metainfo.xml.in
               ${dovrane_staging}/org.dovrane.Dovrane.metainfo.xml @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/dovrane.6.in ${dovrane_staging}/man/dovrane.6 @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog ${dovrane_staging}/doc/changelog COPYONLY)
if(DOVRANE_PORTABLE_LIBRARIES)
  set(DOVRANE_ARCHIVE_NEEDS "It runs on any current Linux desktop whose C library is glibc 2.34 or newer.
It brings its own SDL2 and SDL2_ttf (with FreeType) in lib/.")
  set(DOVRANE_ARCHIVE_LICENCES "

SDL2 and SDL2_ttf are under the zlib licence, FreeType under the FreeType
License; their texts are in licenses/. Portions of this software are
copyright (C) 2022 The FreeType Project (https://freetype.org). All rights
reserved.")
else()
  set(DOVRANE_ARCHIVE_NEEDS "It needs SDL2 and SDL2_ttf on the system (on Debian, libsdl2-2.0-0 and
libsdl2-ttf-2.0-0).")
  set(DOVRANE_ARCHIVE_LICENCES "")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/archive-readme.txt.in ${dovrane_staging}/README.txt @ONLY)

# Debian wants manual pages and changelogs compressed at the highest level, without a name or
# timestamp in the header, so identical sources give identical packages.
find_program(DOVRANE_GZIP gzip REQUIRED)
set(dovrane_compressed)
foreach(plain IN ITEMS man/dovrane.6 doc/changelog)
  add_custom_command(OUTPUT ${dovrane_staging}/${plain}.gz
                     COMMAND ${DOVRANE_GZIP} -9 -n -k -f ${dovrane_staging}/${plain}
                     DEPENDS ${dovrane_staging}/${plain}
                     COMMENT "Compressing ${plain}" VERBATIM)
  list(APPEND dovrane_compressed ${dovrane_staging}/${plain}.gz)
endforeach()
add_custom_target(dovrane_package_files ALL DEPENDS ${dovrane_compressed})

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# In both packages: the program, its font and its manual page.
install(TARGETS dovrane RUNTIME DESTINATION ${DOVRANE_INSTALL_GAMESDIR} COMPONENT game)
install(FILES ${PROJECT_SOURCE_DIR}/assets/NanumGothicCoding-Bold.ttf
        DESTINATION ${DOVRANE_INSTALL_DATADIR}/assets COMPONENT game)
install(FILES ${dovrane_staging}/man/dovrane.6.gz DESTINATION share/man/man6 COMPONENT game)

# In both packages: the icons, in the folders of the icon theme that every desktop has.
install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/org.dovrane.Dovrane.svg
        DESTINATION share/icons/hicolor/scalable/apps COMPONENT icons)
foreach(size IN ITEMS 48 128 256)
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/icons/org.dovrane.Dovrane-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME org.dovrane.Dovrane.png COMPONENT icons)
endforeach()

# Only in the .deb: the desktop entry and the software-centre metadata, which name the installed
# program by its system path, and Debian's copyright file and changelog.
install(FILES ${dovrane_staging}/org.dovrane.Dovrane.desktop DESTINATION share/applications COMPONENT desktop)
install(FILES ${dovrane_staging}/org.dovrane.Dovrane.metainfo.xml DESTINATION share/metainfo COMPONENT desktop)
install(FILES ${dovrane_staging}/copyright ${dovrane_staging}/doc/changelog.gz
        DESTINATION ${DOVRANE_INSTALL_DOCDIR} COMPONENT debian)

# Only in the tarball: the licences and a note on how to start the game, at the top of its folder.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/assets/OFL.txt ${dovrane_staging}/README.txt
        DESTINATION . COMPONENT archive)
# And its own desktop entry, which the script beside the note writes into the player's menu.
install(FILES ${dovrane_staging}/archive/org.dovrane.Dovrane.desktop DESTINATION share/applications COMPONENT archive)
install(PROGRAMS ${CMAKE_CURRENT_LIST_DIR}/install-menu-entry DESTINATION . COMPONENT archive)

# The portable tarball: its SDL2 and SDL2_ttf in lib/, each under the name the loader asks for,
# with their licences; the C++ runtime inside the program. The unwinder (libgcc_s) comes from the
# system, which has it wherever it has glibc: glibc loads it itself to cancel threads, and it is
# built against the system's own glibc, where a copy of Debian 12's would need glibc 2.35.
if(DOVRANE_PORTABLE_LIBRARIES)
  # Of the C++ runtime, only the sections the game reaches: half the program's size.
  target_link_options(dovrane PRIVATE -static-libstdc++ -Wl,--gc-sections)
  target_sources(dovrane PRIVATE ${CMAKE_CURRENT_LIST_DIR}/older-glibc.cpp)
  # Linked with its final run path at once: the build ID covers it, and the cache folder that the
  # libraries were linked from differs from one machine to the next.
  set_target_properties(dovrane PROPERTIES INSTALL_RPATH "$ORIGIN/../lib" BUILD_WITH_INSTALL_RPATH ON)
  foreach(library IN ITEMS SDL2::SDL2 SDL2_ttf::SDL2_ttf)
    get_target_property(soname ${library} IMPORTED_SONAME_RELEASE)
    get_target_property(location ${library} IMPORTED_LOCATION_RELEASE)
    cmake_path(IS_PREFIX DOVRANE_PORTABLE_LIBRARIES "${location}" ours)
    if(NOT soname OR NOT ours)
      message(FATAL_ERROR "${library} is not a shared library from ${DOVRANE_PORTABLE_LIBRARIES}: ${location}")
    endif()
    install(FILES ${location} DESTINATION lib RENAME ${soname} COMPONENT archive)
  endforeach()
  install(DIRECTORY ${DOVRANE_PORTABLE_LIBRARIES}/share/licenses/ DESTINATION licenses COMPONENT archive)
endif()

set(CPACK_GENERATOR ${DOVRANE_PACKAGES})
set(CPACK_PACKAGE_NAME dovrane)
set(CPACK_PACKAGE_VENDOR "The Dovrane developers")
set(CPACK_PACKAGE_CONTACT "${DOVRANE_CONTACT}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "arcade game: steer a growing snake around the board")
set(CPACK_PACKAGE_DESCRIPTION "Steer the snake around the board with the arrow keys. It grows by one
segment for each orange square of food it reaches, and speeds up as it
grows. Running into the edge of the board or into its own body freezes the
game for a second; then a fresh, short snake starts again from the middle.
A status line shows the snake's length and its current speed.")
set(CPACK_PACKAGE_FILE_NAME dovrane-${PROJECT_VERSION}-linux-${DOVRANE_ARCHIVE_ARCH})
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)
# One package per generator, each with its own share of the components (see the per-generator
# settings file).
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL game icons desktop debian archive)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack-per-generator.cmake)

set(CPACK_DEBIAN_PACKAGE_NAME dovrane)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${DOVRANE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${DOVRANE_DEB_ARCH})
# The dependencies are read off the program's shared libraries by dpkg-shlibdeps, for the
# package's own architecture (see the per-generator settings file).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)

include(CPack)
