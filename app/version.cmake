# Writes version.h with the project version and the commit the build was made
# from. Run at every build (not only at configure time), so a build after a
# pull names its own commit; configure_file leaves the header untouched when
# nothing changed, so nothing is recompiled for it.
execute_process(
  COMMAND git -C "${SOURCE_DIR}" describe --always --dirty --abbrev=12
  OUTPUT_VARIABLE TAVREN_COMMIT
  OUTPUT_STRIP_TRAILING_WHITESPACE
  ERROR_QUIET
  RESULT_VARIABLE git_result)
if(NOT git_result EQUAL 0 OR TAVREN_COMMIT STREQUAL "")
  # A source tarball or an installed package build: no repository to ask.
  set(TAVREN_COMMIT "unknown")
endif()
configure_file("${INPUT}" "${OUTPUT}" @ONLY)
