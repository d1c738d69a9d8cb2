# The text catalogue: app/i18n/messages_<locale>.json (the zh_CN file defines the key set) and
# message_keys.json compile through tools/codegen into the S getters, the key index and one table
# per locale file present, then build with the runtime below into vexo_catalogue (QtCore only).
set(vexo_i18n_dir ${CMAKE_CURRENT_LIST_DIR})
set(vexo_i18n_gen_root ${CMAKE_CURRENT_BINARY_DIR}/catalogue)
set(vexo_i18n_gen ${vexo_i18n_gen_root}/generated)

file(GLOB vexo_locale_files CONFIGURE_DEPENDS ${vexo_i18n_dir}/messages_*.json)
list(SORT vexo_locale_files)
set(vexo_i18n_outputs
    ${vexo_i18n_gen}/l10n.h ${vexo_i18n_gen}/l10n.cpp
    ${vexo_i18n_gen}/intl/message_keys.h ${vexo_i18n_gen}/intl/message_keys.cpp
    ${vexo_i18n_gen}/intl/messages_tables.cpp)
foreach(f IN LISTS vexo_locale_files)
    get_filename_component(stem ${f} NAME_WE)
    list(APPEND vexo_i18n_outputs ${vexo_i18n_gen}/intl/${stem}.cpp)
endforeach()

add_custom_command(
    OUTPUT ${vexo_i18n_outputs}
    COMMAND vexo_catalogue_gen --keys ${vexo_i18n_dir}/message_keys.json --out ${vexo_i18n_gen_root}
            ${vexo_locale_files}
    DEPENDS vexo_catalogue_gen ${vexo_i18n_dir}/message_keys.json ${vexo_locale_files}
    COMMENT "Generating the text catalogue"
    VERBATIM)

file(GLOB vexo_i18n_runtime CONFIGURE_DEPENDS ${vexo_i18n_dir}/*.cpp ${vexo_i18n_dir}/*.h)
add_library(vexo_catalogue STATIC ${vexo_i18n_runtime} ${vexo_i18n_outputs})
target_include_directories(vexo_catalogue PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${vexo_i18n_gen_root})
target_link_libraries(vexo_catalogue PUBLIC Qt6::Core)
set_target_properties(vexo_catalogue PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
# Each locale's table uses the same file-local names, and the tables are large anyway.
set_source_files_properties(${vexo_i18n_outputs} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
