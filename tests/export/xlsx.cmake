# Spreadsheet export tests. The written workbooks are read back with an independent reader,
# openpyxl (Debian python3-openpyxl), run as a child process.
execute_process(COMMAND ${QUELMORO_PYTHON3} -c "import openpyxl" RESULT_VARIABLE openpyxl_missing OUTPUT_QUIET ERROR_QUIET)
if(openpyxl_missing)
    message(FATAL_ERROR "${QUELMORO_PYTHON3} has no openpyxl (Debian python3-openpyxl): the spreadsheet tests cannot read workbooks back")
endif()

quelmoro_add_gtest(xlsx_tests
    ${CMAKE_CURRENT_LIST_DIR}/SpreadsheetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpreadsheetFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExcelExportTest.cpp)
target_compile_definitions(xlsx_tests PRIVATE
    QUELMORO_XLSX_DUMP="${CMAKE_CURRENT_LIST_DIR}/SpreadsheetDump.py")

# The module that renders workbooks, as the built tool finds it or fails to.
quelmoro_add_gtest(xlsx_module_tests ${CMAKE_CURRENT_LIST_DIR}/WorkbookModuleTest.cpp)
add_dependencies(xlsx_module_tests quelmoro-cli)
add_library(xlsx_other_version_module MODULE ${CMAKE_CURRENT_LIST_DIR}/OtherVersionModule.cpp)
target_include_directories(xlsx_other_version_module PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(xlsx_other_version_module PRIVATE Qt6::Core)
add_dependencies(xlsx_module_tests xlsx_other_version_module)
target_compile_definitions(xlsx_module_tests PRIVATE
    QUELMORO_OTHER_VERSION_MODULE="$<TARGET_FILE:xlsx_other_version_module>")
