# Read by cpack before it packs (CPACK_PROJECT_CONFIG_FILE): its DEB and ZIP
# generators date every member with SOURCE_DATE_EPOCH. Without one in the
# environment, the time of the commit the source was configured from.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  execute_process(COMMAND git -C "${CPACK_LUTING_SOURCE_DIR}" log -1 --format=%ct
                  OUTPUT_VARIABLE _luting_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _luting_failed ERROR_QUIET)
  if(NOT _luting_failed AND _luting_epoch MATCHES "^[0-9]+$")
    set(ENV{SOURCE_DATE_EPOCH} "${_luting_epoch}")
  endif()
endif()
# A zip records its members' times as local times: UTC's, wherever it is made.
set(ENV{TZ} UTC)
