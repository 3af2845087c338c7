# Run by CPack on the package's staged files before it packs them: strips the program as Debian's dh_strip does.
find_program(strip_program strip REQUIRED)
file(GLOB_RECURSE programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/*")
if(NOT programs)
    message(FATAL_ERROR "strip.cmake: no program under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(program IN LISTS programs)
    execute_process(COMMAND ${strip_program} --remove-section=.comment --remove-section=.note --strip-unneeded
                            ${program} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
