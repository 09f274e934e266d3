# The game's Windows package: what goes into the .zip that packaging/build-windows makes from a
# build cross-compiled with MinGW-w64 and configured with -DDOVRANE_PACKAGED=ON.
#
# Everything lies in the one folder the zip unpacks into: dovrane.exe, the DLLs it loads, the
# font under assets/, the licences and a note. The packaged game takes the folder that holds
# dovrane.exe for its package directory, wherever the zip was unpacked; a development build (the
# default) reads its font from the working directory, as on Linux.

# Every Windows build of the game carries its icon, version and manifest.
include(${CMAKE_CURRENT_LIST_DIR}/resources.cmake)

if(NOT DOVRANE_PACKAGED)
  return()
endif()

set_property(SOURCE game/asset_path.cpp APPEND PROPERTY COMPILE_DEFINITIONS
             DOVRANE_PACKAGED DOVRANE_DATA_FROM_EXECUTABLE=".")

# The libraries' prefix (packaging/third-party/build-windows-libs) keeps their licences.
cmake_path(SET dovrane_library_licences NORMALIZE "${SDL2_DIR}/../../../share/licenses")
foreach(licence IN ITEMS SDL2/LICENSE.txt SDL2_ttf/LICENSE.txt FreeType/LICENSE.txt debian-sources.txt)
  if(NOT EXISTS ${dovrane_library_licences}/${licence})
    message(FATAL_ERROR "${dovrane_library_licences}/${licence} is missing: build the libraries with "
                        "packaging/third-party/build-windows-libs")
  endif()
endforeach()

# Reproducible: no link time in the program's header (nor in the checksum that covers it), and no
# trace of the folders it was built in. The linker stamps the header with SOURCE_DATE_EPOCH when
# it is set, as packaging/build-windows sets it; without it, this leaves the stamp at zero.
target_link_options(dovrane PRIVATE -Wl,--no-insert-timestamp)
foreach(target IN ITEMS dovrane_core dovrane)
  target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
                                           -ffile-prefix-map=${PROJECT_BINARY_DIR}=build)
endforeach()

set(dovrane_staging ${PROJECT_BINARY_DIR}/packaging)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README.txt.in ${dovrane_staging}/README.txt @ONLY NEWLINE_STYLE CRLF)

install(TARGETS dovrane RUNTIME DESTINATION .)
install(IMPORTED_RUNTIME_ARTIFACTS SDL2::SDL2 SDL2_ttf::SDL2_ttf RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/assets/NanumGothicCoding-Bold.ttf DESTINATION assets)
# Every text file named .txt, which Windows opens with a double click; the licence has no
# extension in the source tree.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
install(FILES ${PROJECT_SOURCE_DIR}/assets/OFL.txt ${dovrane_staging}/README.txt DESTINATION .)
install(FILES ${dovrane_library_licences}/SDL2/LICENSE.txt DESTINATION licenses RENAME SDL2.txt)
install(FILES ${dovrane_library_licences}/SDL2_ttf/LICENSE.txt DESTINATION licenses RENAME SDL2_ttf.txt)
install(FILES ${dovrane_library_licences}/FreeType/LICENSE.txt DESTINATION licenses RENAME FreeType.txt)
install(FILES ${dovrane_library_licences}/debian-sources.txt DESTINATION licenses)
