# What every build of this code shares, the programs' and tests' (the top
# CMakeLists.txt) and the fuzzers' (fuzz/CMakeLists.txt): the language
# standard, the warnings, and the functions below that make the libraries
# and programs of the tree's folders.

# The tree's root, whichever project includes this file.
get_filename_component(ZK_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

set(CMAKE_CXX_STANDARD 20)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_EXTENSIONS OFF)

option(ZK_WERROR "Treat compiler warnings as errors (CI turns this on)" OFF)
add_compile_options(-Wall -Wextra -Wpedantic)
if(ZK_WERROR)
  add_compile_options(-Werror)
endif()

# zk_include_root(target folder scope): the target's headers are reached as
# "<folder>/name.h" from the target itself and from what links it, and from
# nothing else. Each target has an include root of its own in the build tree
# that holds only a link to its folder, so an include across the arrows of
# the link graph does not compile.
function(zk_include_root target folder scope)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${ZK_ROOT}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${root})
endfunction()

# zk_library(target folder [OBJECT]): a static library of every .cpp in
# folder; with OBJECT, a set of objects that each program linking it takes
# whole (for definitions that the link chooses between, which a static
# library would only supply once something before it asked for them).
function(zk_library target folder)
  set(kind STATIC)
  if(ARGV2)
    set(kind ${ARGV2})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${ZK_ROOT}/${folder}/*.cpp)
  add_library(${target} ${kind} ${srcs})
  zk_include_root(${target} ${folder} PUBLIC)
endfunction()

# zk_program(name folder core): the program `name` of the sources in folder.
# Every .cpp there but main.cpp is the static library `core`, which tests
# drive in process; main.cpp makes the program of it, with the platform's
# calls as the programs have them (platform_shipped), and is installed.
function(zk_program name folder core)
  file(GLOB srcs CONFIGURE_DEPENDS ${ZK_ROOT}/${folder}/*.cpp)
  list(REMOVE_ITEM srcs ${ZK_ROOT}/${folder}/main.cpp)
  add_library(${core} STATIC ${srcs})
  zk_include_root(${core} ${folder} PUBLIC)
  target_link_libraries(${core} PUBLIC about filelib conlib platform_runtime)
  add_executable(${name} ${ZK_ROOT}/${folder}/main.cpp)
  target_link_libraries(${name} PRIVATE ${core} platform_shipped)
  target_link_options(${name} PRIVATE ${ZK_PROGRAM_LINK_OPTIONS})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
