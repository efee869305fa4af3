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
