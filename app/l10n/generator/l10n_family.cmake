# vellora_l10n_family(<family>): generates the message family <family> from
# app/l10n/catalogs/<family> into the current binary folder and adds its sources to app_lib.
# The generator checks the catalogs and fails the build on any fault, a missing translation
# included: every language has the text of every message.
# Included once per family folder: the variables below are directory-scoped.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(VELLORA_L10N_GENERATOR ${CMAKE_CURRENT_LIST_DIR}/l10n_gen.py)
get_filename_component(VELLORA_L10N_CATALOGS ${CMAKE_CURRENT_LIST_DIR}/../catalogs ABSOLUTE)

function(vellora_l10n_family family)
  execute_process(
    COMMAND ${Python3_EXECUTABLE} ${VELLORA_L10N_GENERATOR} --family ${family} --list-outputs
    OUTPUT_VARIABLE names OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  list(TRANSFORM names PREPEND ${out}/)
  file(GLOB_RECURSE catalogs CONFIGURE_DEPENDS ${VELLORA_L10N_CATALOGS}/${family}/*.json)
  add_custom_command(
    OUTPUT ${names}
    BYPRODUCTS ${out}/l10n_report_${family}.txt
    COMMAND ${Python3_EXECUTABLE} ${VELLORA_L10N_GENERATOR} --family ${family}
            --catalogs ${VELLORA_L10N_CATALOGS}/${family} --out ${out} --require-complete
    DEPENDS ${VELLORA_L10N_GENERATOR} ${catalogs}
    COMMENT "Generating the ${family} message family"
    VERBATIM)
  add_custom_target(l10n_${family}_sources DEPENDS ${names})
  add_dependencies(app_lib l10n_${family}_sources)
  target_sources(app_lib PRIVATE ${names})
endfunction()
