# Puts the admin tool's synopsis, as its command table gives it, into its
# manual page: cmake -DTOOL=... -DIN=... -DOUT=... -P FillSynopsis.cmake
execute_process(COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 QT_QPA_PLATFORM=offscreen
                        ${TOOL} --man-uebersicht
                OUTPUT_VARIABLE synopsis RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "lieferanten-admin --man-uebersicht: ${failed}")
endif()
file(READ ${IN} page)
string(REPLACE "@ADMIN_SYNOPSIS@\n" "${synopsis}" page "${page}")
file(WRITE ${OUT} "${page}")
