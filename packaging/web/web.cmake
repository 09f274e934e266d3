# The browser build: the game as a page (.html, .js, .wasm) with the font in the page's file
# system (.data), built with emscripten against libraries from packaging/third-party/build-web-libs.
# Included by the top-level CMakeLists.txt when the toolchain is emscripten's.

# Exceptions carry the game's failure reports; without -fexceptions they end as a bare number.
# Asyncify lets the frame clock and the crash pause block as on the desktop: the game's stack is
# put aside while the browser runs, and taken up again when the sleep ends.
target_compile_options(dovrane_core PUBLIC -fexceptions)
target_link_options(dovrane_core INTERFACE -fexceptions -sASYNCIFY -sALLOW_MEMORY_GROWTH=1
  --shell-file ${CMAKE_CURRENT_LIST_DIR}/shell.html
  -sMINIFY_HTML=0)  # Debian's HTML minifier fails on the page, which is small anyway

set(DOVRANE_WEB_FONT ${PROJECT_SOURCE_DIR}/assets/NanumGothicCoding-Bold.ttf)
set_target_properties(dovrane PROPERTIES SUFFIX ".html"
  LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/shell.html;${DOVRANE_WEB_FONT}")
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
  LINK_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/shell.html")
