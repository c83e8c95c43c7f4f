# Pictures from our own drawings in art/*.svg, rendered to PNG at build time with
# rsvg-convert: both programs, the installed icons and the packages show the same artwork.
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

# keyvane_render_pngs(<out-var> <name> <size>...): art/<name>.svg as
# ${CMAKE_BINARY_DIR}/art/<name>-<size>.png, one square picture per size. The list of the
# files goes to <out-var>; targets of the calling folder may depend on them.
function(keyvane_render_pngs var name)
  set(svg ${PROJECT_SOURCE_DIR}/art/${name}.svg)
  set(pngs)
  foreach(size IN LISTS ARGN)
    set(png ${CMAKE_BINARY_DIR}/art/${name}-${size}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/art
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
      DEPENDS ${svg}
      COMMENT "Drawing ${name}-${size}.png"
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()
  set(${var} ${pngs} PARENT_SCOPE)
endfunction()

# The sizes every build draws. The program icon: the shell's, the tray's and the windows'
# sizes from 100 % to 200 % scaling (and the desktop icon theme's 22, 96, 128, 256). The
# toolbar pictures: 24 pixels at 100 %, 125 %, 150 %, 200 %; the tray menu's exit: 16.
set(KEYVANE_PROGRAM_ICON_SIZES 16 20 22 24 32 40 48 64 96 128 256)
set(KEYVANE_TOOLBAR_PICTURES add edit delete options about)
set(KEYVANE_TOOLBAR_SIZES 24 30 36 48)
set(KEYVANE_EXIT_SIZES 16 20 24 32)
