# vorlin_soname(<pkg-config module> <variable>): the runtime name (SONAME) of the module's library, for
# a library the program opens on first use instead of linking it; <variable>_INCLUDE_DIRS gets its
# header folders.
function(vorlin_soname module variable)
    pkg_check_modules(vorlin_soname_${module} REQUIRED ${module})
    list(GET vorlin_soname_${module}_LINK_LIBRARIES 0 file)
    execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${file} OUTPUT_VARIABLE dump)
    if(NOT dump MATCHES "SONAME +([^ \n]+)")
        message(FATAL_ERROR "no SONAME in ${file}")
    endif()
    set(${variable} ${CMAKE_MATCH_1} PARENT_SCOPE)
    set(${variable}_INCLUDE_DIRS ${vorlin_soname_${module}_INCLUDE_DIRS} PARENT_SCOPE)
endfunction()
