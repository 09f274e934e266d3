# The browser build: the game as a page (.html, .js, .wasm) with the font in the page's file
# system (.data), built with emscripten against libraries from packaging/third-party/build-web-libs.
# Included by the top-level CMakeLists.txt when the toolchain is emscripten's.

# Exceptions carry the game's failure reports; without -fexceptions they end as a bare number.
# Asyncify lets the frame clock and the crash pause block as on the desktop: the game's stack is
# put aside while the browser runs, and taken up again when the sleep ends.
target_compile_options(dovrane_core PUBLIC -fexceptions)

# The page's shell, with the game's icon drawn for the tab and put into it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(DOVRANE_WEB_SHELL ${CMAKE_CURRENT_BINARY_DIR}/shell.html)
set(DOVRANE_ICON_SCRIPT ${PROJECT_SOURCE_DIR}/packaging/icons/make-icons.py)
add_custom_command(OUTPUT ${DOVRANE_WEB_SHELL}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/make-shell.py ${CMAKE_CURRENT_LIST_DIR}/shell.html
          ${DOVRANE_ICON_SCRIPT} ${DOVRANE_WEB_SHELL}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make-shell.py ${CMAKE_CURRENT_LIST_DIR}/shell.html ${DOVRANE_ICON_SCRIPT}
  VERBATIM)
add_custom_target(dovrane_web_shell DEPENDS ${DOVRANE_WEB_SHELL})

target_link_options(dovrane_core INTERFACE -fexceptions -sASYNCIFY -sALLOW_MEMORY_GROWTH=1
  --shell-file ${DOVRANE_WEB_SHELL}
  -sMINIFY_HTML=0)  # Debian's HTML minifier fails on the page, which is small anyway

set(DOVRANE_WEB_FONT ${PROJECT_SOURCE_DIR}/assets/NanumGothicCoding-Bold.ttf)
set_target_properties(dovrane PROPERTIES SUFFIX ".html" LINK_DEPENDS "${DOVRANE_WEB_SHELL};${DOVRANE_WEB_FONT}")
add_dependencies(dovrane dovrane_web_shell)
# The working directory of the page's file system is /, so the game's own rule finds the font at
# /assets/NanumGothicCoding-Bold.ttf.
target_link_options(dovrane PRIVATE --preload-file ${DOVRANE_WEB_FONT}@/assets/NanumGothicCoding-Bold.ttf)
# The file packager names each build of dovrane.data at random; the name is made from the
# package's contents instead, so that the page builds to the same bytes every time.
add_custom_command(TARGET dovrane POST_BUILD
  COMMAND python3 ${CMAKE_CURRENT_LIST_DIR}/content-package-id
          $<TARGET_FILE_DIR:dovrane>/dovrane.js $<TARGET_FILE_DIR:dovrane>/dovrane.data
  VERBATIM)

# The same page with no font in its file system, for the test of the report that then takes the
# board's place. Built only when asked for.
add_executable(dovrane_without_font EXCLUDE_FROM_ALL game/main.cpp)
target_link_libraries(dovrane_without_font PRIVATE dovrane_core)
set_target_properties(dovrane_without_font PROPERTIES SUFFIX ".html" OUTPUT_NAME "dovrane-without-font"
  LINK_DEPENDS "${DOVRANE_WEB_SHELL}")
add_dependencies(dovrane_without_font dovrane_web_shell)

# The benchmark's floor page (bench/web-cpu): the same page, emscripten and flags as the game,
# with a frame that costs next to nothing to draw but the game's font work. Built only when asked
# for.
add_executable(dovrane_web_floor EXCLUDE_FROM_ALL bench/web_floor.cpp)
target_link_libraries(dovrane_web_floor PRIVATE dovrane_core)
set_target_properties(dovrane_web_floor PROPERTIES SUFFIX ".html" OUTPUT_NAME "floor"
  LINK_DEPENDS "${DOVRANE_WEB_SHELL}")
add_dependencies(dovrane_web_floor dovrane_web_shell)
# The floor does the game's font work on every frame, from the font where the game's page has it.
target_link_options(dovrane_web_floor PRIVATE --preload-file ${DOVRANE_WEB_FONT}@/assets/NanumGothicCoding-Bold.ttf)
