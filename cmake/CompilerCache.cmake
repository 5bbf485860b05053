# mergeon_compiler_cache(): sets MERGEON_CCACHE_LAUNCHER, the compiler launcher that goes through
# the compiler cache (CCACHE_PROGRAM), with MERGEON_CCACHE_SETTINGS, the cache's settings of this
# build, and MERGEON_ENV_PROGRAM, which passes them; leaves the launcher empty when there is no
# cache or it cannot write its folders.
#
# A home that cannot be written (where the cache keeps its folder unless CCACHE_DIR says
# otherwise) would fail every compile: the build then goes on without the cache, saying so and
# naming CCACHE_DIR.
#
# The cache's key holds the compiler's command line, which names the build folder (the unity
# sources and the precompiled header are generated there), so a build folder of another name
# would find nothing a filled cache holds. With the source folder as base_dir the cache keys
# paths below it relative to the folder compiled in, the build folder: any build folder inside
# the source folder, of any name, hits what another one filled. hash_dir is off because nothing
# is compiled with debug information, whose paths would be the only place the folder shows.
function(mergeon_compiler_cache)
  set(MERGEON_CCACHE_LAUNCHER "" PARENT_SCOPE)
  if(NOT CCACHE_PROGRAM)
    return()
  endif()
  set(unwritable)
  foreach(setting cache_dir temporary_dir)
    execute_process(COMMAND ${CCACHE_PROGRAM} --get-config ${setting}
      OUTPUT_VARIABLE folder OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE got ERROR_QUIET)
    if(NOT got EQUAL 0 OR folder STREQUAL "")
      continue()
    endif()
    # Made and written as the cache does, with a file of this configure's own, removed again.
    string(RANDOM LENGTH 12 probe_name)
    set(probe ${folder}/.mergeon-write-probe-${probe_name})
    execute_process(COMMAND ${CMAKE_COMMAND} -E make_directory ${folder} RESULT_VARIABLE made ERROR_QUIET OUTPUT_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} -E touch ${probe} RESULT_VARIABLE written ERROR_QUIET OUTPUT_QUIET)
    execute_process(COMMAND ${CMAKE_COMMAND} -E rm -f ${probe} ERROR_QUIET OUTPUT_QUIET)
    if(NOT made EQUAL 0 OR NOT written EQUAL 0)
      list(APPEND unwritable ${folder})
    endif()
  endforeach()
  if(unwritable)
    list(JOIN unwritable ", " folders)
    message(NOTICE "The compiler cache (${CCACHE_PROGRAM}) cannot write ${folders}: building without it. "
      "To use it, set CCACHE_DIR to a folder it can write, then remove the build folder.")
    return()
  endif()
  find_program(MERGEON_ENV_PROGRAM env REQUIRED)
  set(settings CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=true)
  set(MERGEON_CCACHE_SETTINGS ${settings} PARENT_SCOPE)
  set(MERGEON_CCACHE_LAUNCHER ${MERGEON_ENV_PROGRAM} ${settings} ${CCACHE_PROGRAM} PARENT_SCOPE)
endfunction()
