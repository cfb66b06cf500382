if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  message(FATAL_ERROR
    "Ovra needs Clang 19 or later, not ${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION}. GCC 12 double-frees a "
    "capturing lambda or an aggregate temporary inside a co_await expression. "
    "Configure with a preset, or with -DCMAKE_CXX_COMPILER=clang++-19.")
endif()
