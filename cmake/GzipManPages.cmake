# Runs in CPack after the staging install: compresses the manual pages the
# way Debian packages ship them (gzip -9n leaves out the name and time, so
# the package builds the same every time).
file(GLOB pages "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/share/man/man*/*.[1-9]")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9nf "${page}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
