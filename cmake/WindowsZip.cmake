# Writes the Windows zip: run with cmake -P and -D PROGRAM=<the one-file program> SOURCE=<repository>
# ZIP=<file>. Inside "Marvolt/": marvolt.exe, which carries its page, and licences/.
set(stage ${ZIP}.stage)
set(top ${stage}/Marvolt)
file(REMOVE_RECURSE ${stage})
file(MAKE_DIRECTORY ${top}/licences)
configure_file(${PROGRAM} ${top}/marvolt.exe COPYONLY)
foreach(pair
    "fltk.txt=${SOURCE}/third_party/fltk/COPYING"
    "libpng.txt=${SOURCE}/third_party/fltk/png/LICENSE"
    "zlib.txt=${SOURCE}/third_party/fltk/zlib/README"
    "date.txt=${SOURCE}/third_party/date/LICENSE.txt"
    "liblo.txt=${SOURCE}/third_party/liblo/COPYING"
    "libsodium.txt=${SOURCE}/third_party/libsodium/LICENSE"
    "boost.txt=/usr/share/doc/libboost1.81-dev/copyright"
    "mingw-w64-runtime.txt=/usr/share/doc/mingw-w64-x86-64-dev/copyright"
    "gcc-runtime.txt=/usr/share/doc/gcc-mingw-w64-x86-64-posix/copyright")
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 name)
  list(GET pair 1 file)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "licence file missing: ${file}")
  endif()
  configure_file(${file} ${top}/licences/${name} COPYONLY)
endforeach()
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip Marvolt
                WORKING_DIRECTORY ${stage} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot write ${ZIP}")
endif()
file(REMOVE_RECURSE ${stage})
