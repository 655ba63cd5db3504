# Read by cpack as it packs (CPACK_PROJECT_CONFIG_FILE). The package's times, of its
# files, its archives and its gzip headers, are the last commit's unless the caller
# set SOURCE_DATE_EPOCH, so one commit packs to the same bytes however often it is
# packed. Outside a git checkout they stay the packing's own.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(
    COMMAND git -C "${CPACK_NELUP_SOURCE_DIR}" log -1 --format=%ct
    OUTPUT_VARIABLE commit_time
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE git_failed
    ERROR_QUIET)
  if(NOT git_failed AND commit_time MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${commit_time}")
  endif()
endif()
