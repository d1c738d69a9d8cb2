# Shared build helpers.

# vexo_glob_sources(<out-var> <dir>...): every .cpp/.h below the given folders, re-globbed on build.
function(vexo_glob_sources out)
    set(result)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${dir})
            file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h ${dir}/*.qrc)
            list(APPEND result ${found})
        endif()
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

# vexo_add_library(<name> DIRS <dir>... [DEPS <target>...] [PRIVATE_DEPS <target>...]): a static library of
# every source below DIRS. PRIVATE_DEPS are linked but never reach the compile flags of dependants.
# While a folder holds no sources yet the target is an interface library, so dependants still link.
function(vexo_add_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS;PRIVATE_DEPS;INCLUDES" ${ARGN})
    vexo_glob_sources(srcs ${ARG_DIRS})
    set(has_cpp FALSE)
    foreach(s IN LISTS srcs)
        if(s MATCHES "\\.cpp$")
            set(has_cpp TRUE)
        endif()
    endforeach()
    if(has_cpp)
        add_library(${name} STATIC ${srcs})
        target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
        target_include_directories(${name} PUBLIC ${ARG_INCLUDES})
    else()
        add_library(${name} INTERFACE)
        target_link_libraries(${name} INTERFACE ${ARG_DEPS})
        target_include_directories(${name} INTERFACE ${ARG_INCLUDES})
    endif()
endfunction()
