# Run by cpack when it builds the package, so that it sees the commit of that moment.
# A package built from a commit other than the release's tag (v0.1.0) gets the commit's
# time and name after the version, 0.1.0+git20261217174800.9755900: apt compares
# versions, and one built later installs over one built earlier instead of being taken
# for the same package.
if(CPACK_GENERATOR STREQUAL "DEB" AND CPACK_ZDVOJKY_SOURCE_DIR)
  find_package(Git QUIET)
  if(GIT_FOUND)
    set(git ${GIT_EXECUTABLE} -C ${CPACK_ZDVOJKY_SOURCE_DIR})
    execute_process(COMMAND ${git} describe --tags --exact-match HEAD
                    OUTPUT_VARIABLE tag OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                            ${git} log -1 --date=format-local:%Y%m%d%H%M%S --format=%cd.%h
                    OUTPUT_VARIABLE stamp OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed ERROR_QUIET)
    if(NOT failed AND stamp AND NOT tag STREQUAL "v${CPACK_PACKAGE_VERSION}")
      set(CPACK_DEBIAN_PACKAGE_VERSION "${CPACK_PACKAGE_VERSION}+git${stamp}")
    endif()
  endif()
endif()
