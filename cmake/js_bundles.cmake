# The JavaScript renderers of chat replies, from the npm packages pinned in third_party/js
# (installed there by scripts/install-deps.sh with `npm ci`):
# - tex_svg.js: MathJax's TeX input and SVG output in one script for QJSEngine, bundled by esbuild;
# - mermaid.min.js: Mermaid's own browser build, with the page that runs it in a hidden web page.
# Without node or the installed packages the build still succeeds and the renderers are off: the
# app then shows formulas and diagrams as their source text.
set(VEXO_JS_DIR ${CMAKE_SOURCE_DIR}/third_party/js)
set(VEXO_JS_OUT ${CMAKE_BINARY_DIR}/js)
find_program(VEXO_NODE NAMES node nodejs)
set(vexo_js_modules ${VEXO_JS_DIR}/node_modules)

set(VEXO_TEX_BUNDLE "")
if(NOT VEXO_NODE)
    message(STATUS "Chat formulas: off (node not found; run scripts/install-deps.sh)")
elseif(NOT EXISTS ${vexo_js_modules}/esbuild/bin/esbuild OR NOT EXISTS ${vexo_js_modules}/mathjax-full/package.json)
    message(STATUS "Chat formulas: off (esbuild or mathjax-full missing in ${vexo_js_modules}; run scripts/install-deps.sh)")
else()
    set(VEXO_TEX_BUNDLE ${VEXO_JS_OUT}/tex_svg.js)
    # esbuild's install step may swap its node launcher for the native binary, which runs alone.
    set(vexo_esbuild ${vexo_js_modules}/esbuild/bin/esbuild)
    file(READ ${vexo_esbuild} vexo_esbuild_head LIMIT 2)
    if(vexo_esbuild_head STREQUAL "#!")
        set(vexo_esbuild_command ${VEXO_NODE} ${vexo_esbuild})
    else()
        set(vexo_esbuild_command ${vexo_esbuild})
    endif()
    file(GLOB vexo_tex_sources CONFIGURE_DEPENDS ${VEXO_JS_DIR}/src/*.js)
    # Qt's JavaScript engine (6.4) runs ES2016 with generators: esbuild lowers the rest. Whitespace
    # stays, as the engine compiles very long lines many times slower.
    add_custom_command(OUTPUT ${VEXO_TEX_BUNDLE}
        COMMAND ${vexo_esbuild_command} ${VEXO_JS_DIR}/src/tex_svg.js
            --bundle --format=iife --target=es2016 --minify-identifiers --minify-syntax
            --legal-comments=none --log-level=error --outfile=${VEXO_TEX_BUNDLE}
        DEPENDS ${vexo_tex_sources} ${VEXO_JS_DIR}/package-lock.json
        WORKING_DIRECTORY ${VEXO_JS_DIR}
        COMMENT "Bundling MathJax for chat formulas"
        VERBATIM)
    message(STATUS "Chat formulas: on (MathJax bundled by esbuild)")
endif()

set(VEXO_MERMAID_BUNDLE "")
if(EXISTS ${vexo_js_modules}/mermaid/dist/mermaid.min.js)
    set(VEXO_MERMAID_BUNDLE ${VEXO_JS_OUT}/mermaid.min.js)
    add_custom_command(OUTPUT ${VEXO_MERMAID_BUNDLE}
        COMMAND ${CMAKE_COMMAND} -E copy ${vexo_js_modules}/mermaid/dist/mermaid.min.js ${VEXO_MERMAID_BUNDLE}
        DEPENDS ${vexo_js_modules}/mermaid/dist/mermaid.min.js ${VEXO_JS_DIR}/package-lock.json
        COMMENT "Copying Mermaid for chat diagrams"
        VERBATIM)
    message(STATUS "Chat diagrams: on (Mermaid)")
else()
    message(STATUS "Chat diagrams: off (mermaid missing in ${vexo_js_modules}; run scripts/install-deps.sh)")
endif()

# The bundles are made here, at the top level; targets elsewhere embed them.
add_custom_target(vexo_js_bundles DEPENDS ${VEXO_TEX_BUNDLE} ${VEXO_MERMAID_BUNDLE})

# vexo_add_js_bundle(<target> <bundle>): embeds the bundle (when there is one) as
# ":/vexo/js/<file name>"; the renderers look for it there and stay off when it is absent.
function(vexo_add_js_bundle target bundle)
    if(NOT bundle)
        return()
    endif()
    get_filename_component(name ${bundle} NAME_WE)
    set_source_files_properties(${bundle} PROPERTIES GENERATED TRUE)
    qt_add_resources(${target} vexo_js_${name} PREFIX /vexo/js BASE ${VEXO_JS_OUT} BIG_RESOURCES FILES ${bundle})
    add_dependencies(${target} vexo_js_bundles)
endfunction()

# vexo_source_uses(<target> <Qt module target> <source>...): those sources alone see the module's
# headers, so the rest of the target keeps its flags (and its compiler cache) unchanged. They
# compile on their own, outside the unity batches and the precompiled headers.
function(vexo_source_uses target module)
    set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES
        # Without the compiler's own /usr/include, which ahead of the C++ headers breaks them.
        INCLUDE_DIRECTORIES "$<FILTER:$<TARGET_PROPERTY:${module},INTERFACE_INCLUDE_DIRECTORIES>,EXCLUDE,^/usr/include/?$>"
        SKIP_UNITY_BUILD_INCLUSION ON
        SKIP_PRECOMPILE_HEADERS ON)
    target_link_libraries(${target} PRIVATE $<LINK_ONLY:${module}>)
endfunction()
