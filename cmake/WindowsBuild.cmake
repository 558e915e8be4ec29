# The Windows build (cross-compiled with MinGW-w64, see cmake/mingw-w64-x86_64.cmake).
enable_language(C)

# Boost is header-only here (Boost.JSON compiled in marvolt/settings/BoostJson.cpp): Debian's
# headers, seen through a folder of their own so that no other host header is found.
set(MARVOLT_BOOST_INCLUDE /usr/include/boost CACHE PATH "Boost's headers (Debian's libboost1.81-dev)")
if(NOT EXISTS ${MARVOLT_BOOST_INCLUDE}/version.hpp)
  message(FATAL_ERROR "no Boost headers at ${MARVOLT_BOOST_INCLUDE}")
endif()
set(boost_root ${CMAKE_BINARY_DIR}/boost-headers)
file(MAKE_DIRECTORY ${boost_root})
file(CREATE_LINK ${MARVOLT_BOOST_INCLUDE} ${boost_root}/boost SYMBOLIC)
add_library(Boost::headers INTERFACE IMPORTED)
set_target_properties(Boost::headers PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${boost_root})
# Windows 10 and later; Asio needs the version named.
target_compile_definitions(Boost::headers INTERFACE _WIN32_WINNT=0x0A00 WINVER=0x0A00 BOOST_ALL_NO_LIB)
target_link_libraries(Boost::headers INTERFACE ws2_32 mswsock)

find_package(Threads REQUIRED)

# Third-party code, vendored with its licence; see third_party/README.md.
# Each compiled file by file, as its makers do, also when Marvolt's folders are compiled as
# one unit each; only FLTK's core is compiled in batches (see its CMakeLists.txt).
set(marvolt_unity_build ${CMAKE_UNITY_BUILD})
set(CMAKE_UNITY_BUILD OFF)
add_subdirectory(third_party/date)
add_subdirectory(third_party/liblo)
add_subdirectory(third_party/fltk)
add_subdirectory(third_party/libsodium)
set(CMAKE_UNITY_BUILD ${marvolt_unity_build})
