# Fails when a program that must stay engine-free links SDL, Box2D or an engine
# layer of ours, by what CMake links into it or by what it loads at run time.
#   cmake -DLINKS=<links file> -DPROGRAMS=a;b -DCONTROL=c -P link_check.cmake
# CONTROL links SDL: a check that cannot see it there is broken, and says so.
include(${LINKS})
set(engine "(SDL2|box2d|qelvar_platform_(scene|physics|anim|render|input|audio|widgets)$|qelvar_(util|ui|app|battle)$)")

function(engine_parts program out)
  set(parts "")
  foreach(link IN LISTS ${program}_links)
    if(link MATCHES "${engine}")
      list(APPEND parts "${link}")
    endif()
  endforeach()
  execute_process(COMMAND ldd ${${program}_file} OUTPUT_VARIABLE loaded RESULT_VARIABLE ldd_failed)
  if(ldd_failed)
    message(FATAL_ERROR "ldd failed on ${${program}_file}")
  endif()
  string(REGEX MATCHALL "lib(SDL2|box2d)[^ ]*\\.so[^ ]*" libraries "${loaded}")
  list(APPEND parts ${libraries})
  set(${out} "${parts}" PARENT_SCOPE)
endfunction()

engine_parts(${CONTROL} control)
if(NOT control MATCHES "SDL2::SDL2" OR NOT control MATCHES "libSDL2")
  message(FATAL_ERROR "the check sees no SDL in ${CONTROL}, which links it: the check is broken")
endif()

foreach(program IN LISTS PROGRAMS)
  engine_parts(${program} found)
  if(found)
    list(JOIN found ", " found)
    message(SEND_ERROR "${program} links the engine: ${found}")
  else()
    message(STATUS "${program}: no SDL, no Box2D, no engine layer")
  endif()
endforeach()
