# roamlens_library(<name> [DEPS <targets...>] [PRIVATE_DEPS <targets...>])
#   A static library of every .cpp in the calling folder; the folder is its public include path.
function(roamlens_library name)
  cmake_parse_arguments(A "" "" "DEPS;PRIVATE_DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB hdrs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  if(NOT srcs)
    # A folder whose code is still to come: an empty library keeps its dependents linking.
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${name} STATIC ${srcs} ${hdrs})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS} PRIVATE ${A_PRIVATE_DEPS})
endfunction()

# roamlens_test(<name> [DEPS <targets...>] [NETNS] [LABELS <labels...>])
#   A GoogleTest executable of every .cpp in the calling folder. NETNS runs each of its tests
#   inside a private network namespace (loopback up, multicast routed to it), so that
#   nothing it sends can leave the machine.
function(roamlens_test name)
  cmake_parse_arguments(A "NETNS" "" "DEPS;LABELS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    return()  # a suite whose tests are still to come
  endif()
  # The registry guard: a test program run by hand keeps to a store in the test output too.
  add_executable(${name} ${srcs} ${CMAKE_SOURCE_DIR}/tests/support/UTestRegistryLocation.cpp)
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  # Fixtures shared by several suites.
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
  target_compile_definitions(${name} PRIVATE
    ROAMLENS_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    ROAMLENS_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}"
    ROAMLENS_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output")
  if(A_NETNS)
    set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/scripts/netns-run)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    # A test that forgets to point the registry elsewhere still never writes the host's own.
    PROPERTIES TIMEOUT 300 ENVIRONMENT "ROAMLENS_REGISTRY=${CMAKE_BINARY_DIR}/test-output/${name}/registry.db"
    LABELS "${A_LABELS}"
    TEST_PREFIX "${name}.")
endfunction()

# roamlens_check_unique_headers(<roots...>)
#   Every library folder is on one include path, so two headers of the same file name would make
#   an include pick whichever folder comes first. Refuse to configure such a tree.
function(roamlens_check_unique_headers)
  set(seen "")
  foreach(root IN LISTS ARGN)
    file(GLOB_RECURSE headers ${CMAKE_SOURCE_DIR}/${root}/*.h)
    foreach(h IN LISTS headers)
      get_filename_component(name ${h} NAME)
      string(MAKE_C_IDENTIFIER "${name}" key)
      if(DEFINED _roamlens_header_${key})
        message(FATAL_ERROR "Two headers named ${name}: ${_roamlens_header_${key}} and ${h}")
      endif()
      set(_roamlens_header_${key} ${h})
    endforeach()
  endforeach()
endfunction()
