# kaleidos_folder(<target> <folder> [SHARED] <deps>...): a static library (or,
# with SHARED, a shared one) of every source below <folder>, so adding a file
# never needs an edit here.
function(kaleidos_folder target folder)
  set(kind STATIC)
  set(deps ${ARGN})
  if(deps)
    list(GET deps 0 first)
    if(first STREQUAL "SHARED")
      set(kind SHARED)
      list(REMOVE_AT deps 0)
    endif()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  if(srcs)
    add_library(${target} ${kind} ${srcs})
    # A shared library keeps what it links to itself.
    if(kind STREQUAL "SHARED")
      target_link_libraries(${target} PRIVATE ${deps})
    else()
      target_link_libraries(${target} PUBLIC ${deps})
    endif()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${deps})
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${CMAKE_SOURCE_DIR}>)
  endif()
endfunction()

# kaleidos_tests(<name> <folder> <deps>...): one GoogleTest program per test folder.
function(kaleidos_tests name folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  # Each test program gets its own empty registry so runs never touch the user's.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "KALEIDOS_REGISTRY_DIR=${CMAKE_CURRENT_BINARY_DIR}/registry-${name}")
endfunction()

# kaleidos_no_undefined(<target>): a shared library resolves every symbol it
# uses from what it links. Clang's sanitizer and fuzzer runtimes live in the
# executable, so the fuzzing build leaves the check out.
function(kaleidos_no_undefined target)
  if(NOT KALEIDOS_FUZZ)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
endfunction()
