# kaleidos_folder(<target> <folder> <deps>...): a static library of every source
# below <folder>, so adding a file never needs an edit here.
function(kaleidos_folder target folder)
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_SOURCE_DIR}/${folder}/*.cpp ${CMAKE_SOURCE_DIR}/${folder}/*.c)
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_link_libraries(${target} PUBLIC ${ARGN})
  else()
    add_library(${target} INTERFACE)
    target_link_libraries(${target} INTERFACE ${ARGN})
  endif()
  if(srcs)
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
  else()
    target_include_directories(${target} INTERFACE ${CMAKE_SOURCE_DIR})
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
