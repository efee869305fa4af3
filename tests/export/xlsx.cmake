# Spreadsheet export tests. The written workbooks are read back with an independent reader,
# openpyxl (Debian python3-openpyxl), run as a child process.
set(xlsx_python "")
find_program(xlsx_python_on_path NAMES python3)
foreach(candidate ${xlsx_python_on_path} /usr/bin/python3)
    if(NOT xlsx_python AND EXISTS ${candidate})
        execute_process(COMMAND ${candidate} -c "import openpyxl"
                        RESULT_VARIABLE xlsx_python_result OUTPUT_QUIET ERROR_QUIET)
        if(xlsx_python_result EQUAL 0)
            set(xlsx_python ${candidate})
        endif()
    endif()
endforeach()
if(NOT xlsx_python)
    message(FATAL_ERROR "No python3 with openpyxl (Debian python3-openpyxl): the spreadsheet tests cannot read workbooks back")
endif()

quelmoro_add_gtest(xlsx_tests
    ${CMAKE_CURRENT_LIST_DIR}/SpreadsheetTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SpreadsheetFileTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ExcelExportTest.cpp)
target_compile_definitions(xlsx_tests PRIVATE
    QUELMORO_XLSX_PYTHON="${xlsx_python}"
    QUELMORO_XLSX_DUMP="${CMAKE_CURRENT_LIST_DIR}/SpreadsheetDump.py")

# The window's two buttons, headless.
quelmoro_add_gtest(xlsx_window_tests ${CMAKE_CURRENT_LIST_DIR}/ExcelExportWindowTest.cpp GUI LIBRARIES quelmoro_windows Qt6::Test)
target_compile_definitions(xlsx_window_tests PRIVATE
    QUELMORO_XLSX_PYTHON="${xlsx_python}"
    QUELMORO_XLSX_DUMP="${CMAKE_CURRENT_LIST_DIR}/SpreadsheetDump.py")

# quelmoro-cli's --xlsx, run as a child process.
quelmoro_add_gtest(xlsx_cli_tests ${CMAKE_CURRENT_LIST_DIR}/ExcelExportCliTest.cpp)
add_dependencies(xlsx_cli_tests quelmoro-cli)
target_compile_definitions(xlsx_cli_tests PRIVATE
    QUELMORO_XLSX_PYTHON="${xlsx_python}"
    QUELMORO_XLSX_DUMP="${CMAKE_CURRENT_LIST_DIR}/SpreadsheetDump.py")
