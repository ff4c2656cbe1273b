# The kit's icons come from npm packages that the set-up installs (package.json at the root);
# assets/icons/manifest.tsv names, for every member of QfIcons, the file the kit reads and the
# drawing it is copied from. The build copies them, with the packages' licence texts, into
# assets/icons beside the binaries. Nothing is fetched at run time.
set(icon_manifest ${PROJECT_SOURCE_DIR}/assets/icons/manifest.tsv)
set(icon_modules ${PROJECT_SOURCE_DIR}/node_modules)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${icon_manifest})

if(NOT EXISTS ${icon_modules}/@tabler/icons/package.json
   OR NOT EXISTS ${icon_modules}/simple-icons/package.json)
  find_program(NPM_PROGRAM npm)
  if(NPM_PROGRAM AND EXISTS ${PROJECT_SOURCE_DIR}/package-lock.json)
    message(STATUS "Installing the icon packages (npm ci)")
    execute_process(COMMAND ${NPM_PROGRAM} ci --no-audit --no-fund
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR})
  endif()
endif()

set(icon_out ${CMAKE_BINARY_DIR}/bin/assets/icons)
set(icon_outputs)
set(icon_seen)
file(STRINGS ${icon_manifest} icon_rows ENCODING UTF-8)
foreach(row IN LISTS icon_rows)
  if(row MATCHES "^#" OR row MATCHES "^member\t" OR row STREQUAL "")
    continue()
  endif()
  string(REPLACE "\t" ";" cells "${row}")
  list(LENGTH cells cell_count)
  if(NOT cell_count EQUAL 5)
    message(FATAL_ERROR "icon manifest: a row needs five cells: ${row}")
  endif()
  list(GET cells 1 file)
  list(GET cells 2 package)
  list(GET cells 3 source)
  if(package STREQUAL "@tabler/icons")
    set(src ${icon_modules}/@tabler/icons/icons/${source}.svg)
  elseif(package STREQUAL "simple-icons")
    set(src ${icon_modules}/simple-icons/icons/${source}.svg)
  else()
    message(FATAL_ERROR "icon manifest: unknown package ${package} in: ${row}")
  endif()
  # Members that share a drawing list the same file and source; it is copied once.
  if(file IN_LIST icon_seen)
    continue()
  endif()
  list(APPEND icon_seen ${file})
  add_custom_command(OUTPUT ${icon_out}/${file} DEPENDS ${src}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${src} ${icon_out}/${file}
                     VERBATIM)
  list(APPEND icon_outputs ${icon_out}/${file})
endforeach()

foreach(licence @tabler/icons/LICENSE:LICENSE-tabler-icons.txt
                simple-icons/LICENSE.md:LICENSE-simple-icons.md
                simple-icons/DISCLAIMER.md:DISCLAIMER-simple-icons.md)
  string(REPLACE ":" ";" parts ${licence})
  list(GET parts 0 from)
  list(GET parts 1 to)
  add_custom_command(OUTPUT ${icon_out}/${to} DEPENDS ${icon_modules}/${from}
                     COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icon_modules}/${from}
                             ${icon_out}/${to} VERBATIM)
  list(APPEND icon_outputs ${icon_out}/${to})
endforeach()
add_custom_command(OUTPUT ${icon_out}/manifest.tsv DEPENDS ${icon_manifest}
                   COMMAND ${CMAKE_COMMAND} -E copy_if_different ${icon_manifest}
                           ${icon_out}/manifest.tsv VERBATIM)
list(APPEND icon_outputs ${icon_out}/manifest.tsv)

add_custom_target(vellora_icons ALL DEPENDS ${icon_outputs})
add_dependencies(app_lib vellora_icons)
