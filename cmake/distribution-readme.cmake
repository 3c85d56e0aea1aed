# A distribution's README: TEMPLATE configured with the build's values, and
# then the main README's table of exit statuses put in as it holds for
# SYSTEM (dos or windows), so that the table is written once.
function(distribution_readme template system output)
  set(configured ${output}.configured)
  configure_file(${template} ${configured} @ONLY)
  set(script ${PROJECT_SOURCE_DIR}/packaging/exit_statuses.py)
  add_custom_command(
    OUTPUT ${output}
    COMMAND Python3::Interpreter ${script} ${PROJECT_SOURCE_DIR}/README.md ${system}
            ${configured} ${output}
    DEPENDS ${script} ${PROJECT_SOURCE_DIR}/README.md ${configured}
    VERBATIM)
endfunction()
