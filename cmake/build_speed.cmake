# What a clean build spends besides compiling our code (linking, debug information) and how the code is batched.
#
# Linking: lld links the large test programs and the app library with full debug information in a
# fraction of the time GNU ld takes. It comes from scripts/install-deps.sh; without it, GNU ld.
include(CheckLinkerFlag)
option(VEXO_LLD "Link with lld where it is installed" ON)
if(VEXO_LLD)
    check_linker_flag(CXX -fuse-ld=lld VEXO_HAVE_LLD)
    if(VEXO_HAVE_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

# Debug information: "full" (-g) for debugging locally, "lines" (-g1: functions and line tables,
# so backtraces, sanitizer reports and profiles still name file and line) where nobody steps
# through the code. Tracking variables and emitting the types of every Qt template used is a
# large share of an optimised compile; scripts/test.sh configures a fresh build with "lines".
set(VEXO_DEBUG_INFO full CACHE STRING "Debug information in builds with -g: full or lines")
set_property(CACHE VEXO_DEBUG_INFO PROPERTY STRINGS full lines)
if(VEXO_DEBUG_INFO STREQUAL "lines")
    foreach(lang CXX C)
        foreach(config RELWITHDEBINFO DEBUG)
            string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" flags "${CMAKE_${lang}_FLAGS_${config}}")
            set(CMAKE_${lang}_FLAGS_${config} "${flags}")
        endforeach()
    endforeach()
elseif(NOT VEXO_DEBUG_INFO STREQUAL "full")
    message(FATAL_ERROR "VEXO_DEBUG_INFO must be full or lines, not ${VEXO_DEBUG_INFO}")
endif()

# Unity builds: each target compiles its sources in batches, so the Qt, QCoro and GoogleTest
# templates a batch shares are instantiated and optimised once, not once per file. A dozen files a
# batch keeps a one-file change from rebuilding much more than it touches. File-local names must
# therefore be distinct within a target; a file that cannot share a batch sets
# SKIP_UNITY_BUILD_INCLUSION. VEXO_UNITY=OFF compiles every file on its own.
option(VEXO_UNITY "Compile each target's sources in unity batches" ON)
set(CMAKE_UNITY_BUILD ${VEXO_UNITY})
set(CMAKE_UNITY_BUILD_BATCH_SIZE 12)
# GCC warns of file-local types (test fixtures, lambdas kept in coroutine frames) whenever the file
# holding them is included rather than compiled, which is every file of a unity batch.
if(VEXO_UNITY AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
endif()
